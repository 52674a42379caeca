#include "core/media/mpv_media_player.h"

#include "core/async/shared_future.h"
#include "core/async/worker.h"

#include <mpv/client.h>

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <clocale>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace velmo::media {

namespace detail {

// What libmpv's wakeup callback reaches from its own thread. It outlives the handle: the
// termination job holds it until mpv_terminate_destroy has returned, after which libmpv calls
// nothing any more.
struct WakeupTarget {
  QMutex mutex;
  QPointer<MpvMediaPlayer> player;  // cleared under the mutex before the player goes
  std::atomic<bool> posted{false};
};

struct PlayerCore {
  std::shared_ptr<WakeupTarget> wakeup = std::make_shared<WakeupTarget>();
  quint64 nextRequest = 1;
  QHash<quint64, async::SharedPromise<QVariant>> pending;
  QSet<QString> observedNames;
  async::SharedFuture<void> disposal;  // valid once dispose() began

  static void drain(MpvMediaPlayer* player) { player->drainEvents(); }
};

}  // namespace detail

namespace {

using detail::PlayerCore;
using detail::WakeupTarget;

QString errorText(int code) { return QString::fromUtf8(mpv_error_string(code)); }

void onWakeup(void* data) {
  auto* target = static_cast<WakeupTarget*>(data);
  QMutexLocker lock(&target->mutex);
  MpvMediaPlayer* player = target->player.data();
  if (player == nullptr || target->posted.exchange(true)) return;
  // Delivered on the player's thread, and dropped with the player if it goes first.
  QMetaObject::invokeMethod(player, [player] { PlayerCore::drain(player); }, Qt::QueuedConnection);
}

// ---- values between QVariant and mpv_node --------------------------------------------------------

QVariant toVariant(const mpv_node& node) {
  switch (node.format) {
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING:
      return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG:
      return bool(node.u.flag);
    case MPV_FORMAT_INT64:
      return qint64(node.u.int64);
    case MPV_FORMAT_DOUBLE:
      return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
      QVariantList list;
      for (int i = 0; i < node.u.list->num; ++i) list.append(toVariant(node.u.list->values[i]));
      return list;
    }
    case MPV_FORMAT_NODE_MAP: {
      QVariantMap map;
      for (int i = 0; i < node.u.list->num; ++i) {
        map.insert(QString::fromUtf8(node.u.list->keys[i]), toVariant(node.u.list->values[i]));
      }
      return map;
    }
    case MPV_FORMAT_BYTE_ARRAY:
      return QByteArray(static_cast<const char*>(node.u.ba->data), qsizetype(node.u.ba->size));
    default:
      return {};
  }
}

// An mpv_node tree built from a QVariant; owns every string and list it points to.
class NodeTree {
 public:
  explicit NodeTree(const QVariant& value) { fill(_root, value); }
  NodeTree(const NodeTree&) = delete;
  NodeTree& operator=(const NodeTree&) = delete;
  mpv_node* root() { return &_root; }

 private:
  void fill(mpv_node& node, const QVariant& value) {
    switch (value.typeId()) {
      case QMetaType::Bool:
        node.format = MPV_FORMAT_FLAG;
        node.u.flag = value.toBool() ? 1 : 0;
        return;
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
        node.format = MPV_FORMAT_INT64;
        node.u.int64 = value.toLongLong();
        return;
      case QMetaType::Double:
      case QMetaType::Float:
        node.format = MPV_FORMAT_DOUBLE;
        node.u.double_ = value.toDouble();
        return;
      case QMetaType::QVariantList:
      case QMetaType::QStringList:
        fillList(node, value.toList(), nullptr);
        return;
      case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QStringList keys = map.keys();
        QVariantList values;
        for (const QString& key : keys) values.append(map.value(key));
        fillList(node, values, &keys);
        return;
      }
      default:
        if (!value.isValid()) {
          node.format = MPV_FORMAT_NONE;
          return;
        }
        node.format = MPV_FORMAT_STRING;
        node.u.string = text(value.toString());
        return;
    }
  }

  void fillList(mpv_node& node, const QVariantList& values, const QStringList* keys) {
    auto& list = _lists.emplace_back();
    auto& nodes = _nodeArrays.emplace_back(size_t(values.size()));
    auto& names = _keyArrays.emplace_back();
    for (qsizetype i = 0; i < values.size(); ++i) fill(nodes[size_t(i)], values[i]);
    list.num = int(values.size());
    list.values = nodes.data();
    list.keys = nullptr;
    if (keys != nullptr) {
      for (const QString& key : *keys) names.push_back(text(key));
      list.keys = names.data();
    }
    node.format = keys != nullptr ? MPV_FORMAT_NODE_MAP : MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
  }

  char* text(const QString& value) { return _texts.emplace_back(value.toUtf8()).data(); }

  mpv_node _root{};
  std::deque<QByteArray> _texts;
  std::deque<mpv_node_list> _lists;
  std::deque<std::vector<mpv_node>> _nodeArrays;
  std::deque<std::vector<char*>> _keyArrays;
};

MediaPlayer::EndReason endReason(int reason) {
  switch (reason) {
    case MPV_END_FILE_REASON_EOF:
      return MediaPlayer::EndReason::eof;
    case MPV_END_FILE_REASON_STOP:
      return MediaPlayer::EndReason::stop;
    case MPV_END_FILE_REASON_QUIT:
      return MediaPlayer::EndReason::quit;
    case MPV_END_FILE_REASON_ERROR:
      return MediaPlayer::EndReason::error;
    case MPV_END_FILE_REASON_REDIRECT:
      return MediaPlayer::EndReason::redirect;
    default:
      return MediaPlayer::EndReason::unknown;
  }
}

// Registers a request and returns its id and the future of its reply.
std::pair<quint64, async::SharedFuture<QVariant>> newRequest(PlayerCore& core) {
  const quint64 id = core.nextRequest++;
  async::SharedPromise<QVariant> promise;
  async::SharedFuture<QVariant> future = promise.future();
  core.pending.insert(id, std::move(promise));
  return {id, std::move(future)};
}

void settle(PlayerCore& core, quint64 id, int error, QVariant value) {
  auto entry = core.pending.find(id);
  if (entry == core.pending.end()) return;
  async::SharedPromise<QVariant> promise = std::move(*entry);
  core.pending.erase(entry);
  if (error < 0) {
    promise.setException(std::make_exception_ptr(PlayerError(errorText(error), error)));
  } else {
    promise.setValue(std::move(value));
  }
}

// A request that libmpv refused at once fails like one refused later.
void failNow(PlayerCore& core, quint64 id, int error) { settle(core, id, error, {}); }

// The largest video frame a player decodes: 8K UHD. A frame costs its pixels several times over
// (decoded planes, converted copies, a screenshot), so a file that claims 16000 x 16000 would take
// half a gigabyte and seconds per frame before anything could be shown.
constexpr qint64 kMaxVideoPixels = qint64(7680) * 4320;
constexpr qint64 kMaxVideoSide = 16384;
// The reply id of the hook that looks at a file's tracks before any decoder starts.
constexpr quint64 kPreloadedHook = 1;

bool isOversizedFrame(qint64 width, qint64 height) {
  return width > kMaxVideoSide || height > kMaxVideoSide || width * height > kMaxVideoPixels;
}

// Called while the player waits in its "on_preloaded" hook: the file is open and its tracks are
// known, but no decoder has started. A video track whose frames are larger than a player decodes
// is switched off for this file (audio, duration and the rest still play and report), so nothing
// of it is decoded. The decoders refuse such frames on their own too (max_pixels among the
// hardened options), for a container that gives no size or a wrong one.
void refuseOversizedVideo(mpv_handle* handle) {
  mpv_node tracks{};
  if (mpv_get_property(handle, "track-list", MPV_FORMAT_NODE, &tracks) < 0) return;
  bool oversized = false;
  if (tracks.format == MPV_FORMAT_NODE_ARRAY) {
    for (int i = 0; i < tracks.u.list->num; ++i) {
      const QVariantMap track = toVariant(tracks.u.list->values[i]).toMap();
      if (track.value(QStringLiteral("type")).toString() != QLatin1String("video")) continue;
      const qint64 width = track.value(QStringLiteral("demux-w")).toLongLong();
      const qint64 height = track.value(QStringLiteral("demux-h")).toLongLong();
      oversized = oversized || isOversizedFrame(width, height);
    }
  }
  mpv_free_node_contents(&tracks);
  if (oversized) mpv_set_property_string(handle, "file-local-options/vid", "no");
}

// Serves the "on_preloaded" hook of a player on a client handle and a thread of its own, so that
// loading a file never waits for the thread that made the player (a busy GUI thread would hold
// every load). The thread ends when the player terminates: libmpv then tells every client to shut
// down and waits until each has destroyed its handle.
void guardFrameSizes(mpv_handle* player) {
  mpv_handle* guard = mpv_create_client(player, "frame-size-guard");
  if (guard == nullptr) return;  // the decoders' own limit still holds
  if (mpv_hook_add(guard, kPreloadedHook, "on_preloaded", 0) < 0) {
    mpv_destroy(guard);
    return;
  }
  std::thread([guard] {
    for (;;) {
      mpv_event* event = mpv_wait_event(guard, -1);
      if (event->event_id == MPV_EVENT_SHUTDOWN) break;
      if (event->event_id != MPV_EVENT_HOOK) continue;
      const auto* hook = static_cast<mpv_event_hook*>(event->data);
      if (event->reply_userdata == kPreloadedHook) refuseOversizedVideo(guard);
      mpv_hook_continue(guard, hook->id);
    }
    mpv_destroy(guard);
  }).detach();
}

[[noreturn]] void throwDisposed() { throw StateError(QStringLiteral("Media player disposed")); }

void terminateLater(mpv_handle* handle, std::shared_ptr<WakeupTarget> wakeup) {
  QThreadPool::globalInstance()->start([handle, wakeup = std::move(wakeup)] { mpv_terminate_destroy(handle); });
}

QCoro::Task<void> terminate(mpv_handle* handle, std::shared_ptr<WakeupTarget> wakeup) {
  auto job = [handle, wakeup = std::move(wakeup)] { mpv_terminate_destroy(handle); };
  co_await async::runInWorker(std::move(job));
}

// Clears the wakeup target and the callback, and fails every waiting request.
void detach(mpv_handle* handle, PlayerCore& core) {
  {
    QMutexLocker lock(&core.wakeup->mutex);
    core.wakeup->player = nullptr;
  }
  mpv_set_wakeup_callback(handle, nullptr, nullptr);
  auto pending = std::exchange(core.pending, {});
  for (auto promise = pending.begin(); promise != pending.end(); ++promise) {
    promise->setException(std::make_exception_ptr(StateError(QStringLiteral("Media player disposed"))));
  }
}

}  // namespace

QList<MediaPlayer::Option> MpvMediaPlayer::hardenedOptions() {
  return {
      {QStringLiteral("config"), QStringLiteral("no")},
      {QStringLiteral("load-scripts"), QStringLiteral("no")},
      {QStringLiteral("ytdl"), QStringLiteral("no")},
      {QStringLiteral("access-references"), QStringLiteral("no")},
      {QStringLiteral("demuxer-lavf-o"), QStringLiteral("protocol_whitelist=file")},
      {QStringLiteral("sub-auto"), QStringLiteral("no")},
      {QStringLiteral("audio-file-auto"), QStringLiteral("no")},
      {QStringLiteral("cover-art-auto"), QStringLiteral("no")},
      {QStringLiteral("osc"), QStringLiteral("no")},
      {QStringLiteral("load-stats-overlay"), QStringLiteral("no")},
      {QStringLiteral("load-osd-console"), QStringLiteral("no")},
      {QStringLiteral("load-auto-profiles"), QStringLiteral("no")},
      {QStringLiteral("hwdec"), QStringLiteral("no")},
      {QStringLiteral("vd-lavc-o"), QStringLiteral("max_pixels=%1").arg(kMaxVideoPixels)},
  };
}

MpvMediaPlayer::MpvMediaPlayer(QList<Option> options, QObject* parent)
    : MediaPlayer(parent), _core(std::make_shared<PlayerCore>()) {
  const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
  if (numeric == nullptr || std::strcmp(numeric, "C") != 0) {
    throw StateError(QStringLiteral("The media player needs the \"C\" LC_NUMERIC locale"));
  }
  QSet<QString> hardened;
  for (const Option& option : hardenedOptions()) hardened.insert(option.first);
  for (const Option& option : options) {
    if (hardened.contains(option.first)) {
      throw ArgumentError(QStringLiteral("Hardened player option"), QStringLiteral("options"), option.first);
    }
  }

  mpv_handle* handle = mpv_create();
  if (handle == nullptr) throw PlayerError(QStringLiteral("Media player could not be created"), MPV_ERROR_NOMEM);
  const QList<Option> all = hardenedOptions() + options;
  for (const Option& option : all) {
    const int error =
        mpv_set_option_string(handle, option.first.toUtf8().constData(), option.second.toUtf8().constData());
    if (error < 0) {
      mpv_terminate_destroy(handle);  // not started yet: returns at once
      throw PlayerError(QStringLiteral("Media player option %1: %2").arg(option.first, errorText(error)), error);
    }
  }
  if (const int error = mpv_initialize(handle); error < 0) {
    mpv_terminate_destroy(handle);
    throw PlayerError(errorText(error), error);
  }
  guardFrameSizes(handle);
  _handle = handle;
  _core->wakeup->player = this;
  mpv_set_wakeup_callback(handle, onWakeup, _core->wakeup.get());
}

MpvMediaPlayer::~MpvMediaPlayer() {
  if (_handle == nullptr) return;
  mpv_handle* handle = std::exchange(_handle, nullptr);
  detach(handle, *_core);
  terminateLater(handle, _core->wakeup);
}

QCoro::Task<QVariant> MpvMediaPlayer::command(QVariantList arguments) {
  if (_handle == nullptr) throwDisposed();
  const std::shared_ptr<PlayerCore> core = _core;
  auto [id, reply] = newRequest(*core);
  NodeTree node{QVariant(arguments)};
  if (const int error = mpv_command_node_async(_handle, id, node.root()); error < 0) failNow(*core, id, error);
  co_return co_await reply;
}

QCoro::Task<void> MpvMediaPlayer::setProperty(QString name, QVariant value) {
  if (_handle == nullptr) throwDisposed();
  const std::shared_ptr<PlayerCore> core = _core;
  auto [id, reply] = newRequest(*core);
  NodeTree node{value};
  const int error = mpv_set_property_async(_handle, id, name.toUtf8().constData(), MPV_FORMAT_NODE, node.root());
  if (error < 0) failNow(*core, id, error);
  co_await reply;
}

QCoro::Task<QVariant> MpvMediaPlayer::property(QString name) {
  if (_handle == nullptr) throwDisposed();
  const std::shared_ptr<PlayerCore> core = _core;
  auto [id, reply] = newRequest(*core);
  const int error = mpv_get_property_async(_handle, id, name.toUtf8().constData(), MPV_FORMAT_NODE);
  if (error < 0) failNow(*core, id, error);
  co_return co_await reply;
}

void MpvMediaPlayer::observe(const QString& name) {
  if (_handle == nullptr || _core->observedNames.contains(name)) return;
  _core->observedNames.insert(name);
  mpv_observe_property(_handle, 0, name.toUtf8().constData(), MPV_FORMAT_NODE);
}

void MpvMediaPlayer::requestLogMessages(const QString& minimumLevel) {
  if (_handle == nullptr) return;
  mpv_request_log_messages(_handle, minimumLevel.toUtf8().constData());
}

QCoro::Task<QImage> MpvMediaPlayer::screenshotRaw() {
  // Named first: GCC 12 mishandles a braced list inside a co_await expression.
  QVariantList arguments{QStringLiteral("screenshot-raw"), QStringLiteral("video")};
  QCoro::Task<QVariant> shooting = command(std::move(arguments));
  const QVariantMap shot = (co_await std::move(shooting)).toMap();
  const int width = shot.value(QStringLiteral("w")).toInt();
  const int height = shot.value(QStringLiteral("h")).toInt();
  const qint64 stride = shot.value(QStringLiteral("stride")).toLongLong();
  const QString format = shot.value(QStringLiteral("format")).toString();
  const QByteArray data = shot.value(QStringLiteral("data")).toByteArray();
  QImage::Format imageFormat = QImage::Format_Invalid;
  if (format == QLatin1String("bgr0")) imageFormat = QImage::Format_RGB32;
  if (format == QLatin1String("bgra")) imageFormat = QImage::Format_ARGB32_Premultiplied;
  if (imageFormat == QImage::Format_Invalid || width <= 0 || height <= 0 || stride < qint64(width) * 4 ||
      data.size() < stride * (height - 1) + qint64(width) * 4) {
    throw PlayerError(QStringLiteral("Unusable screenshot"), MPV_ERROR_GENERIC);
  }
  QImage image(width, height, imageFormat);
  for (int y = 0; y < height; ++y) {
    std::memcpy(image.scanLine(y), data.constData() + stride * y, size_t(width) * 4);
  }
  co_return image;
}

QCoro::Task<void> MpvMediaPlayer::dispose() {
  const std::shared_ptr<PlayerCore> core = _core;
  if (!core->disposal.isValid()) {
    mpv_handle* handle = std::exchange(_handle, nullptr);
    detach(handle, *core);
    core->disposal = async::share(terminate(handle, core->wakeup));
  }
  const async::SharedFuture<void> disposal = core->disposal;
  co_await disposal;
}

void MpvMediaPlayer::drainEvents() {
  _core->wakeup->posted = false;
  const QPointer<MpvMediaPlayer> alive(this);
  while (alive && _handle != nullptr) {
    mpv_event* event = mpv_wait_event(_handle, 0);
    if (event == nullptr || event->event_id == MPV_EVENT_NONE) return;
    switch (event->event_id) {
      case MPV_EVENT_COMMAND_REPLY: {
        const auto* reply = static_cast<mpv_event_command*>(event->data);
        settle(*_core, event->reply_userdata, event->error, event->error < 0 ? QVariant() : toVariant(reply->result));
        break;
      }
      case MPV_EVENT_GET_PROPERTY_REPLY: {
        const auto* property = static_cast<mpv_event_property*>(event->data);
        QVariant value;
        if (event->error >= 0 && property->format == MPV_FORMAT_NODE) value = toVariant(*static_cast<mpv_node*>(property->data));
        settle(*_core, event->reply_userdata, event->error, std::move(value));
        break;
      }
      case MPV_EVENT_SET_PROPERTY_REPLY:
        settle(*_core, event->reply_userdata, event->error, {});
        break;
      case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<mpv_event_property*>(event->data);
        const QString name = QString::fromUtf8(property->name);
        QVariant value;
        if (property->format == MPV_FORMAT_NODE) value = toVariant(*static_cast<mpv_node*>(property->data));
        _observed.insert(name, value);
        emit propertyChanged(name, value);
        break;
      }
      case MPV_EVENT_FILE_LOADED:
        emit fileLoaded();
        break;
      case MPV_EVENT_PLAYBACK_RESTART:
        emit playbackRestarted();
        break;
      case MPV_EVENT_END_FILE: {
        const auto* ended = static_cast<mpv_event_end_file*>(event->data);
        const EndReason reason = endReason(ended->reason);
        emit fileEnded(reason, reason == EndReason::error ? errorText(ended->error) : QString());
        break;
      }
      case MPV_EVENT_SEEK:
        emit seeking();
        break;
      case MPV_EVENT_SHUTDOWN:
        emit shutdown();
        break;
      case MPV_EVENT_LOG_MESSAGE: {
        const auto* line = static_cast<mpv_event_log_message*>(event->data);
        QString text = QString::fromUtf8(line->text);
        if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
        emit logMessage(QString::fromUtf8(line->prefix), QString::fromUtf8(line->level), text);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace velmo::media

#include "moc_mpv_media_player.cpp"
