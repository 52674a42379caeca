#include "core/media/mpv_video_output.h"

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QQuickWindow>

#include <array>
#include <atomic>

namespace velmo::media {

VideoOutput::Path preferredVideoPath() {
  QString backend = QQuickWindow::sceneGraphBackend();
  if (backend.isEmpty()) backend = qEnvironmentVariable("QT_QUICK_BACKEND");
  if (backend.isEmpty()) backend = qEnvironmentVariable("QMLSCENE_DEVICE");
  if (backend == QLatin1String("software")) return VideoOutput::Path::Software;
  if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL) return VideoOutput::Path::Software;
  const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
  return shared != nullptr && shared->isValid() ? VideoOutput::Path::OpenGL : VideoOutput::Path::Software;
}

namespace detail {

// What libmpv's update callback reaches from its own threads; cleared under the mutex before the
// render context is freed (after which libmpv calls nothing any more).
struct RenderUpdateTarget {
  QMutex mutex;
  QPointer<MpvVideoOutput> output;
  std::atomic<bool> posted{false};
};

// One render path: owns the render context and the frames.
class VideoRenderer {
 public:
  virtual ~VideoRenderer() = default;
  mpv_render_context* context() const { return _context; }
  // Renders the current video frame into a buffer that is not shown; true when it did.
  virtual bool render(QSize size) = 0;
  virtual VideoOutput::Frame take() = 0;
  // Frees the render context and every frame.
  virtual void free() = 0;

 protected:
  mpv_render_context* _context = nullptr;
};

}  // namespace detail

namespace {

using detail::RenderUpdateTarget;
using detail::VideoRenderer;

[[noreturn]] void refuse(const QString& what, int error) {
  throw PlayerError(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(mpv_error_string(error))), error);
}

void* procAddress(void*, const char* name) {
  QOpenGLContext* current = QOpenGLContext::currentContext();
  return current != nullptr ? reinterpret_cast<void*>(current->getProcAddress(name)) : nullptr;
}

// Makes a context current for a scope and then restores whatever was current on this thread.
class CurrentContext {
 public:
  CurrentContext(QOpenGLContext& context, QSurface& surface)
      : _context(context), _previous(QOpenGLContext::currentContext()),
        _previousSurface(_previous != nullptr ? _previous->surface() : nullptr) {
    _ok = context.makeCurrent(&surface);
  }
  ~CurrentContext() {
    if (_previous == &_context) return;
    if (_previous != nullptr) {
      _previous->makeCurrent(_previousSurface);
    } else {
      _context.doneCurrent();
    }
  }
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;
  bool ok() const { return _ok; }

 private:
  QOpenGLContext& _context;
  QOpenGLContext* _previous;
  QSurface* _previousSurface;
  bool _ok = false;
};

// Three framebuffers: the one the scene graph shows, the newest complete one, and one to draw
// into. Qt Quick samples the shown texture on its own context (the same share group).
class GlRenderer final : public VideoRenderer {
 public:
  explicit GlRenderer(mpv_handle* handle) {
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (shared == nullptr || !shared->isValid()) refuse(QStringLiteral("No shared OpenGL context"), MPV_ERROR_UNSUPPORTED);
    _gl.setShareContext(shared);
    _gl.setFormat(shared->format());
    if (!_gl.create()) refuse(QStringLiteral("OpenGL context"), MPV_ERROR_UNSUPPORTED);
    _surface.setFormat(_gl.format());
    _surface.create();
    const CurrentContext current(_gl, _surface);
    if (!current.ok()) refuse(QStringLiteral("OpenGL context"), MPV_ERROR_UNSUPPORTED);
    mpv_opengl_init_params init{procAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (const int error = mpv_render_context_create(&_context, handle, params); error < 0) {
      _context = nullptr;
      refuse(QStringLiteral("Video render context"), error);
    }
  }
  ~GlRenderer() override { free(); }

  bool render(QSize size) override {
    const CurrentContext current(_gl, _surface);
    if (!current.ok()) return false;
    QOpenGLFunctions* gl = _gl.functions();
    int index = 0;
    {
      const QMutexLocker lock(&_mutex);
      while (index == _shown || index == _newest) ++index;
    }
    Buffer& buffer = _buffers[size_t(index)];
    if (buffer.size != size && !allocate(gl, buffer, size)) return false;
    mpv_opengl_fbo target{int(buffer.framebuffer), size.width(), size.height(), 0};
    int flip = 0;  // the first row of the picture stays the first row of the texture
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(_context, params) < 0) return false;
    // Complete before another context samples it.
    gl->glFinish();
    const QMutexLocker lock(&_mutex);
    _newest = index;
    buffer.serial = ++_serial;
    return true;
  }

  VideoOutput::Frame take() override {
    const QMutexLocker lock(&_mutex);
    if (_newest >= 0) {
      _shown = _newest;
      _newest = -1;
    }
    if (_shown < 0) return {};
    const Buffer& buffer = _buffers[size_t(_shown)];
    return {buffer.serial, buffer.size, buffer.texture, {}};
  }

  void free() override {
    if (_context == nullptr) return;
    const CurrentContext current(_gl, _surface);
    mpv_render_context_free(_context);
    _context = nullptr;
    if (current.ok()) {
      QOpenGLFunctions* gl = _gl.functions();
      for (Buffer& buffer : _buffers) discard(gl, buffer);
    }
    const QMutexLocker lock(&_mutex);
    _shown = -1;
    _newest = -1;
  }

 private:
  struct Buffer {
    GLuint framebuffer = 0;
    GLuint texture = 0;
    QSize size;
    quint64 serial = 0;
  };

  bool allocate(QOpenGLFunctions* gl, Buffer& buffer, QSize size) {
    discard(gl, buffer);
    gl->glGenTextures(1, &buffer.texture);
    gl->glBindTexture(GL_TEXTURE_2D, buffer.texture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLint format = _gl.isOpenGLES() ? GL_RGBA : 0x8058;  // GL_RGBA8 on desktop OpenGL
    gl->glTexImage2D(GL_TEXTURE_2D, 0, format, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glGenFramebuffers(1, &buffer.framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, buffer.framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, buffer.texture, 0);
    const bool complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl->glBindFramebuffer(GL_FRAMEBUFFER, _gl.defaultFramebufferObject());
    if (!complete) {
      discard(gl, buffer);
      return false;
    }
    buffer.size = size;
    return true;
  }

  static void discard(QOpenGLFunctions* gl, Buffer& buffer) {
    if (buffer.framebuffer != 0) gl->glDeleteFramebuffers(1, &buffer.framebuffer);
    if (buffer.texture != 0) gl->glDeleteTextures(1, &buffer.texture);
    buffer = {};
  }

  QOpenGLContext _gl;
  QOffscreenSurface _surface;
  std::array<Buffer, 3> _buffers;
  QMutex _mutex;
  int _shown = -1;
  int _newest = -1;
  quint64 _serial = 0;
};

// Two images: the newest complete frame, which the scene graph may still hold a copy of, and one
// to draw into (a fresh one while the scene graph still shares the old).
class SoftwareRenderer final : public VideoRenderer {
 public:
  explicit SoftwareRenderer(mpv_handle* handle) {
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (const int error = mpv_render_context_create(&_context, handle, params); error < 0) {
      _context = nullptr;
      refuse(QStringLiteral("Video render context"), error);
    }
  }
  ~SoftwareRenderer() override { free(); }

  bool render(QSize size) override {
    if (_back.size() != size || !_back.isDetached()) _back = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (_back.isNull()) return false;
    int pixels[2] = {size.width(), size.height()};
    size_t stride = size_t(_back.bytesPerLine());
    char format[] = "bgra";
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, pixels},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, _back.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(_context, params) < 0) return false;
    const QMutexLocker lock(&_mutex);
    std::swap(_front, _back);
    ++_serial;
    return true;
  }

  VideoOutput::Frame take() override {
    const QMutexLocker lock(&_mutex);
    if (_serial == 0) return {};
    return {_serial, _front.size(), 0, _front};
  }

  void free() override {
    if (_context == nullptr) return;
    mpv_render_context_free(_context);
    _context = nullptr;
    const QMutexLocker lock(&_mutex);
    _front = QImage();
    _back = QImage();
    _serial = 0;
  }

 private:
  QMutex _mutex;
  QImage _front;
  QImage _back;
  quint64 _serial = 0;
};

}  // namespace

namespace detail {
struct RenderUpdateDelivery {
  static void deliver(MpvVideoOutput* output) { output->onUpdate(); }
};
}  // namespace detail

namespace {

void onRenderUpdate(void* data) {
  auto* target = static_cast<RenderUpdateTarget*>(data);
  const QMutexLocker lock(&target->mutex);
  MpvVideoOutput* output = target->output.data();
  if (output == nullptr || target->posted.exchange(true)) return;
  QMetaObject::invokeMethod(
      output, [output] { detail::RenderUpdateDelivery::deliver(output); }, Qt::QueuedConnection);
}

}  // namespace

MpvVideoOutput::MpvVideoOutput(MpvMediaPlayer& player, Path path)
    : _player(&player), _path(path), _update(std::make_shared<RenderUpdateTarget>()) {
  if (player.handle() == nullptr) throw StateError(QStringLiteral("Media player disposed"));
  player.observe(QStringLiteral("video-out-params"));
  if (path == Path::OpenGL) {
    _renderer = std::make_unique<GlRenderer>(player.handle());
  } else {
    _renderer = std::make_unique<SoftwareRenderer>(player.handle());
  }
  _update->output = this;
  mpv_render_context_set_update_callback(_renderer->context(), onRenderUpdate, _update.get());
  // libmpv waits only a short while (0.2 s in 0.35) for a new frame to be rendered, then counts it
  // as shown, and a paused player sends no other: when this thread was busy for longer (a loaded
  // machine, a long turn of the event loop), the frame that a file opens or a seek lands on would
  // never be drawn. A restart is reported only after its frame was shown or given up, so the
  // current frame is drawn again then.
  connect(&player, &MediaPlayer::playbackRestarted, this, [this] { renderFrame(); });
}

MpvVideoOutput::~MpvVideoOutput() { release(); }

VideoOutput::Frame MpvVideoOutput::takeFrame() { return _renderer ? _renderer->take() : Frame{}; }

void MpvVideoOutput::release() {
  if (!_renderer) return;
  {
    const QMutexLocker lock(&_update->mutex);
    _update->output = nullptr;
  }
  mpv_render_context_set_update_callback(_renderer->context(), nullptr, nullptr);
  _renderer->free();
  _renderer.reset();
  emit released();
}

void MpvVideoOutput::onUpdate() {
  _update->posted = false;
  renderPending();
}

bool MpvVideoOutput::renderPending() {
  if (!_renderer) return false;
  const uint64_t flags = mpv_render_context_update(_renderer->context());
  if ((flags & MPV_RENDER_UPDATE_FRAME) == 0) return false;
  return renderFrame();
}

bool MpvVideoOutput::renderFrame() {
  if (!_renderer) return false;
  const QSize size = targetSize();
  if (size.isEmpty() || !_renderer->render(size)) return false;
  if (!_hasFirstFrame) {
    _hasFirstFrame = true;
    emit firstFrameRendered();
  }
  if (!_hasTexture) {
    _hasTexture = true;
    emit textureCreated();
  }
  emit frameReady();
  return true;
}

QSize MpvVideoOutput::targetSize() const {
  const QVariantMap params = _player->observedValue(QStringLiteral("video-out-params")).toMap();
  qint64 width = params.value(QStringLiteral("dw")).toLongLong();
  qint64 height = params.value(QStringLiteral("dh")).toLongLong();
  // The first frame may come before the parameters' change event is handled.
  mpv_handle* handle = _player->handle();
  if ((width <= 0 || height <= 0) && handle != nullptr) {
    mpv_get_property(handle, "video-out-params/dw", MPV_FORMAT_INT64, &width);
    mpv_get_property(handle, "video-out-params/dh", MPV_FORMAT_INT64, &height);
  }
  if (width <= 0 || height <= 0) return {};
  return QSize(int(qMin<qint64>(width, 16384)), int(qMin<qint64>(height, 16384)));
}

}  // namespace velmo::media

#include "moc_mpv_video_output.cpp"
