#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmo::media {
class VideoOutput;
}

namespace velmo::chats::media {

// MediaVideoView: the picture of a video engine, fitted inside the item (letterboxed) on black,
// centred, with linear filtering. `output` is the engine's VideoOutput (MediaPlaybackController's
// videoOutput); each new frame schedules a repaint. On the OpenGL path the frame is the output's
// texture, wrapped without a copy; on the software path its image.
class MediaVideoView : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* output READ output WRITE setOutput NOTIFY outputChanged)
  // The serial of the frame last handed to the scene graph (0: none yet); tests wait on it.
  Q_PROPERTY(quint64 shownFrame READ shownFrame NOTIFY frameShown)

 public:
  explicit MediaVideoView(QQuickItem* parent = nullptr);

  QObject* output() const;
  void setOutput(QObject* output);
  quint64 shownFrame() const { return _shownFrame; }

 signals:
  void outputChanged();
  void frameShown();

 protected:
  QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

 private:
  QPointer<velmo::media::VideoOutput> _output;
  quint64 _shownFrame = 0;
  bool _released = false;
};

}  // namespace velmo::chats::media
