#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

namespace velmo::media {

// The picture of a video engine, as a Qt Quick item draws it. The engine renders every new video
// frame itself, from the moment it exists (a file opens before any item shows it), on one of two
// paths chosen when it is made:
// - OpenGL, when Qt Quick renders with OpenGL and contexts are shared
//   (Qt::AA_ShareOpenGLContexts): into a texture of the shared context group;
// - Software otherwise (the software scene graph, offscreen tests): into an image.
// Lives on the thread that made it; takeFrame() may also be called from the scene graph's render
// thread while that thread synchronises with it (the GUI thread is blocked then).
class VideoOutput : public QObject {
  Q_OBJECT

 public:
  enum class Path { OpenGL, Software };

  // The newest complete frame. On the OpenGL path `texture` names a texture of the shared context
  // group (upright: the first row is the picture's top), valid until the next takeFrame() or until
  // released(); on the software path `image` holds the frame (premultiplied ARGB32).
  struct Frame {
    quint64 serial = 0;  // 0: no frame yet
    QSize size;
    quint32 texture = 0;
    QImage image;
  };

  using QObject::QObject;
  virtual Path path() const = 0;
  // Marks the newest frame as shown and returns it (the same frame again when none is newer).
  virtual Frame takeFrame() = 0;
  // A frame has been rendered since the output was made.
  virtual bool hasFirstFrame() const = 0;
  // The drawable exists (the texture on the OpenGL path, the image on the software path).
  virtual bool hasTexture() const = 0;

 Q_SIGNALS:
  // A new frame is ready to be taken.
  void frameReady();
  void firstFrameRendered();
  // hasTexture() turned true.
  void textureCreated();
  // The output let go of its frames for good (the engine is being disposed).
  void released();
};

}  // namespace velmo::media
