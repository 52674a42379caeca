#pragma once

// Decoding encoded bytes into a lease on a worker thread: the last step of every stored image
// decode, and all of it for images that exist only in memory (a file chosen for sending).

#include "features/chats/application/media/media_image_cancellation.h"
#include "features/chats/application/media/media_image_lease.h"
#include "features/chats/application/media/media_image_request.h"

#include <QByteArray>
#include <QCoroTask>

namespace velmo::chats::media {

// A lease on the first frame of `bytes` at the request's size for them (with the next frames for
// an animated image). Fails with MediaImageCancelled once `activity` ends, with
// MediaImageAnimationLimit or with FormatError "Image could not be decoded".
QCoro::Task<MediaImageLeasePtr> decodeImageBytes(QByteArray bytes, MediaImageDecodeRequest request,
                                                 MediaImageActivity activity);

}  // namespace velmo::chats::media
