#pragma once

// Draws one decoded frame as an item's scene graph content: fitted into the item's box (contain or
// cover, centred) and, with a radius, cut to a rounded rectangle that is drawn into the texture
// itself (the software scene graph clips to rectangles only). Used on the render side of an item
// (updatePaintNode), where it also keeps what the node shows now.

#include "features/chats/application/media/media_image_request.h"

#include <QImage>
#include <QRectF>
#include <QSize>

class QQuickWindow;
class QSGNode;

namespace velmo::chats::media {

class MediaFramePainter {
 public:
  // The node that shows `frame` in a box of `box` logical pixels, made from or replacing `oldNode`;
  // null (and the old node deleted) without a frame or a box.
  QSGNode* update(QSGNode* oldNode, QQuickWindow* window, const QImage& frame, QSizeF box, MediaBoxFit fit,
                  qreal radius);

 private:
  // What the node's texture holds.
  struct Painted {
    qint64 imageKey = 0;
    QSize pixels;      // rounded only: the texture's size
    qreal radius = 0;  // in pixels
    QRectF source;     // rounded only: the frame's part drawn into the texture
    bool operator==(const Painted&) const = default;
  };
  Painted _painted;
};

}  // namespace velmo::chats::media
