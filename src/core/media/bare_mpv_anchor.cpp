/*
 * Drives one libmpv client by hand: the constructor sets options, initialises the client and
 * attaches a software render context, openToFirstFrame() loads a file and polls until a picture
 * can be drawn, and render() draws into a caller's image. libmpv's update callback and the polling
 * loop meet in one atomic flag.
 */
#include "core/media/bare_mpv_anchor.h"

#include "core/media/mpv_media_player.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QElapsedTimer>

#include <atomic>

namespace velmo::media::anchor {

struct BareMpvPlayer::State {
  mpv_handle* handle = nullptr;
  mpv_render_context* render = nullptr;
  std::atomic<bool> update{false};
};

namespace {

// May run on a thread of libmpv's own, where calling back into the mpv API is not allowed, so it
// just raises the flag and leaves the work to the loop in openToFirstFrame().
void onUpdate(void* data) { static_cast<std::atomic<bool>*>(data)->store(true); }

}  // namespace

BareMpvPlayer::BareMpvPlayer() : _state(std::make_unique<State>()) {
  _state->handle = mpv_create();
  if (_state->handle == nullptr) throw PlayerError(QStringLiteral("mpv_create failed"), MPV_ERROR_NOMEM);
  QList<MediaPlayer::Option> options = MpvMediaPlayer::hardenedOptions();
  // Set in list order after the hardened options, so a name given twice ends with the value from
  // here.
  options += {{QStringLiteral("vo"), QStringLiteral("libmpv")},
              {QStringLiteral("keep-open"), QStringLiteral("yes")},
              {QStringLiteral("pause"), QStringLiteral("yes")},
              {QStringLiteral("ao"), QStringLiteral("null")}};
  for (const auto& [name, value] : options) {
    mpv_set_option_string(_state->handle, name.toUtf8().constData(), value.toUtf8().constData());
  }
  // A constructor that throws never reaches the destructor, so both failures from here on end the
  // client themselves.
  if (const int error = mpv_initialize(_state->handle); error < 0) {
    mpv_terminate_destroy(_state->handle);
    throw PlayerError(QStringLiteral("mpv_initialize failed"), error);
  }
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  if (const int error = mpv_render_context_create(&_state->render, _state->handle, params); error < 0) {
    mpv_terminate_destroy(_state->handle);
    throw PlayerError(QStringLiteral("mpv_render_context_create failed"), error);
  }
  mpv_render_context_set_update_callback(_state->render, onUpdate, &_state->update);
}

BareMpvPlayer::~BareMpvPlayer() {
  // libmpv requires the render context to be freed before its client is destroyed.
  mpv_render_context_free(_state->render);
  mpv_terminate_destroy(_state->handle);
}

bool BareMpvPlayer::openToFirstFrame(const QString& path, int limitMs) {
  const QByteArray file = path.toUtf8();
  const char* command[] = {"loadfile", file.constData(), nullptr};
  if (mpv_command(_state->handle, command) < 0) return false;
  QElapsedTimer timer;
  timer.start();
  QImage frame;
  while (timer.elapsed() < limitMs) {
    mpv_wait_event(_state->handle, 0.005);
    // Cleared before the update is asked for: a callback that comes in between raises it again for
    // the next turn.
    if (!_state->update.exchange(false)) continue;
    if ((mpv_render_context_update(_state->render) & MPV_RENDER_UPDATE_FRAME) == 0) continue;
    int64_t width = 0;
    int64_t height = 0;
    mpv_get_property(_state->handle, "video-out-params/dw", MPV_FORMAT_INT64, &width);
    mpv_get_property(_state->handle, "video-out-params/dh", MPV_FORMAT_INT64, &height);
    if (width <= 0 || height <= 0) continue;
    frame = QImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (render(frame)) return true;
  }
  return false;
}

bool BareMpvPlayer::render(QImage& target) {
  int size[2] = {target.width(), target.height()};
  // A 1920 pixel wide 32-bit image has rows of 7680 bytes.
  size_t stride = size_t(target.bytesPerLine());
  char format[] = "bgra";
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_SW_SIZE, size},
      {MPV_RENDER_PARAM_SW_FORMAT, format},
      {MPV_RENDER_PARAM_SW_STRIDE, &stride},
      {MPV_RENDER_PARAM_SW_POINTER, target.bits()},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  return mpv_render_context_render(_state->render, params) >= 0;
}

}  // namespace velmo::media::anchor
