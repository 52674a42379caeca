#pragma once

#include "features/chats/domain/chat_message.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace velmo::chats {

// The MIME type the leading bytes show, by our own table of magic numbers: PDF, GIF, JPEG, PNG,
// TIFF, WebP, HEIC and HEIF images; WAV, AIFF, FLAC, AAC, MP3 and Ogg audio; MP4, QuickTime and
// 3GPP by their "ftyp" brands; Matroska and WebM by the EBML header's document type; AVI. None
// when nothing matches. Reads only the first bytes (any length is fine).
std::optional<QString> sniffMimeType(QByteArrayView head);

// The MIME type that the file name's extension names in the system's MIME table (the name only;
// nothing is read). None for an unknown extension.
std::optional<QString> mimeTypeFromName(const QString& name);

// The leading bytes first, then the name, then `fallback`.
std::optional<QString> detectMimeType(const QString& name, QByteArrayView head, const std::optional<QString>& fallback);

// image/..., video/... and audio/... give their kinds (exact, case-sensitive); anything else is a
// file.
MessageAttachmentKind attachmentKindOfMimeType(const QString& mimeType);

}  // namespace velmo::chats
