#include "features/chats/presentation/media/media_video_view.h"

#include "core/media/video_output.h"

#include <QMetaObject>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGTexture>

#include <memory>

namespace velmo::chats::media {

namespace {

using velmo::media::VideoOutput;

// The black box and, above it, the frame. The texture lives as long as the node shows it.
class VideoNode final : public QSGNode {
 public:
  explicit VideoNode(QQuickWindow& window) : background(window.createRectangleNode()), image(window.createImageNode()) {
    background->setColor(Qt::black);
    image->setFiltering(QSGTexture::Linear);
    appendChildNode(background);
    appendChildNode(image);
  }
  ~VideoNode() override {
    delete image;
    delete background;
  }

  QSGRectangleNode* background;
  QSGImageNode* image;
  std::unique_ptr<QSGTexture> texture;
  quint64 serial = 0;
};

QRectF fitted(QSizeF picture, QSizeF box) {
  if (picture.isEmpty() || box.isEmpty()) return {};
  const QSizeF size = picture.scaled(box, Qt::KeepAspectRatio);
  return QRectF(QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size);
}

}  // namespace

MediaVideoView::MediaVideoView(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

QObject* MediaVideoView::output() const { return _output.data(); }

void MediaVideoView::setOutput(QObject* output) {
  auto* video = qobject_cast<VideoOutput*>(output);
  if (video == _output) return;
  if (_output) disconnect(_output, nullptr, this, nullptr);
  _output = video;
  _released = false;
  if (_output) {
    connect(_output, &VideoOutput::frameReady, this, &QQuickItem::update);
    connect(_output, &VideoOutput::released, this, [this] {
      _released = true;
      update();
    });
  }
  emit outputChanged();
  update();
}

QSGNode* MediaVideoView::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
  auto* node = static_cast<VideoNode*>(oldNode);
  if (width() <= 0 || height() <= 0) {
    delete node;
    return nullptr;
  }
  if (node == nullptr) node = new VideoNode(*window());
  node->background->setRect(boundingRect());

  VideoOutput::Frame frame;
  if (_output && !_released) frame = _output->takeFrame();
  if (frame.serial == 0 || frame.size.isEmpty()) {
    // No picture (yet, or any more; the old texture may be gone): one black pixel over the box.
    // The image node always has a texture: the software scene graph cannot draw one without.
    if (node->serial != 0 || !node->texture) {
      QImage black(1, 1, QImage::Format_ARGB32_Premultiplied);
      black.fill(Qt::black);
      std::unique_ptr<QSGTexture> placeholder(window()->createTextureFromImage(black));
      // The node lets go of the old texture before it is deleted.
      node->image->setTexture(placeholder.get());
      node->texture = std::move(placeholder);
      node->serial = 0;
    }
    node->image->setRect(boundingRect());
    return node;
  }
  if (frame.serial != node->serial) {
    std::unique_ptr<QSGTexture> texture;
    if (frame.texture != 0) {
      texture.reset(QNativeInterface::QSGOpenGLTexture::fromNative(frame.texture, window(), frame.size,
                                                                     QQuickWindow::TextureHasAlphaChannel));
    } else if (!frame.image.isNull()) {
      texture.reset(window()->createTextureFromImage(frame.image));
    }
    if (texture) {
      texture->setFiltering(QSGTexture::Linear);
      // The node lets go of the old texture before it is deleted.
      node->image->setTexture(texture.get());
      node->texture = std::move(texture);
      node->serial = frame.serial;
      const quint64 serial = frame.serial;
      QMetaObject::invokeMethod(
          this,
          [this, serial] {
            _shownFrame = serial;
            emit frameShown();
          },
          Qt::QueuedConnection);
    }
  }
  node->image->setRect(fitted(QSizeF(frame.size), size()));
  node->image->markDirty(QSGNode::DirtyMaterial);
  return node;
}

}  // namespace velmo::chats::media

#include "moc_media_video_view.cpp"
