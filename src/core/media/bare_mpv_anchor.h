#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

// The plainest use of libmpv that the playback engine's figures are measured against: a bare
// client with the engine's options opening a file and rendering its frames with the software
// render API, with none of the engine's streams, waits or frame hand-over. Benchmarks only.
namespace velmo::media::anchor {

class BareMpvPlayer {
 public:
  // A client with the hardened options, "vo=libmpv", "keep-open=yes", "pause=yes", "ao=null" and
  // a software render context. Throws PlayerError when libmpv refuses.
  BareMpvPlayer();
  ~BareMpvPlayer();
  BareMpvPlayer(const BareMpvPlayer&) = delete;
  BareMpvPlayer& operator=(const BareMpvPlayer&) = delete;

  // Loads `path` and waits (blocking on libmpv's events) until the first frame is rendered into
  // an image of the video's size; false after `limitMs`.
  bool openToFirstFrame(const QString& path, int limitMs);
  // mpv_render_context_render of the current frame into `target` ("bgra").
  bool render(QImage& target);

 private:
  struct State;
  std::unique_ptr<State> _state;
};

}  // namespace velmo::media::anchor
