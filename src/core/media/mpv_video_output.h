#pragma once

#include "core/media/mpv_media_player.h"
#include "core/media/video_output.h"

#include <memory>

namespace velmo::media {

// The path a new video output takes: OpenGL when Qt Quick renders with OpenGL and a valid shared
// context exists (Qt::AA_ShareOpenGLContexts before the application object), software otherwise
// (QT_QUICK_BACKEND=software, the offscreen platform, another graphics API).
VideoOutput::Path preferredVideoPath();

namespace detail {
class VideoRenderer;
struct RenderUpdateTarget;
struct RenderUpdateDelivery;
}  // namespace detail

// The video output of one player through libmpv's render API (the player must use vo=libmpv). It
// creates its render context at once, before any file is loaded (libmpv's video output fails
// otherwise), renders each new frame on its own thread's event loop at the video's display size
// (video-out-params/dw and dh), and the current frame again after each playback restart (libmpv
// gives up on a frame that is not rendered soon), and keeps the newest complete frame for takeFrame():
// - OpenGL: its own context, shared with Qt Quick's, current on an offscreen surface only while it
//   renders (whatever context was current before is made current again), into framebuffers whose
//   textures rotate so that the one shown is never drawn into;
// - software: the "bgra" format into a premultiplied ARGB32 image (with "rgb0" the padding byte
//   would be zero alpha and the picture invisible on the software scene graph).
// release() frees the render context; it must come before the player terminates.
class MpvVideoOutput final : public VideoOutput {
  Q_OBJECT

 public:
  // Throws PlayerError when libmpv or OpenGL refuses the render context.
  MpvVideoOutput(MpvMediaPlayer& player, Path path);
  ~MpvVideoOutput() override;

  Path path() const override { return _path; }
  Frame takeFrame() override;
  bool hasFirstFrame() const override { return _hasFirstFrame; }
  bool hasTexture() const override { return _hasTexture; }

  // Frees the render context and the frames (idempotent) and emits released().
  void release();
  // Handles a pending update at once instead of on the next turn of the event loop; true when a
  // new frame was rendered.
  bool renderPending();
  // Renders the current frame again, new or not; true when it did (benchmarks).
  bool renderFrame();

 private:
  friend struct detail::RenderUpdateDelivery;
  void onUpdate();
  QSize targetSize() const;

  MpvMediaPlayer* _player;
  Path _path;
  std::unique_ptr<detail::VideoRenderer> _renderer;
  std::shared_ptr<detail::RenderUpdateTarget> _update;
  bool _hasFirstFrame = false;
  bool _hasTexture = false;
};

}  // namespace velmo::media
