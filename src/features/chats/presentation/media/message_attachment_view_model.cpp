/*
 * Holds what a view of one message attachment shows: its kind, labels and shape, and the state of
 * its inline player. A video can play inline, be handed over to the gallery with its position, and
 * be taken back later. Each reset raises `_generation`, and work that waited compares the number
 * it started with, so a late result for a former attachment is dropped. Coroutines also hold the
 * shared `_alive` flag, which the destructor clears, and look at it before they touch the object.
 */
#include "features/chats/presentation/media/message_attachment_view_model.h"

#include "core/errors/errors.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/media/media_attachment_providers.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/presentation/media/gallery/media_gallery_playback_session.h"
#include "features/chats/presentation/media/media_refs.h"
#include "features/chats/presentation/media/rules/media_labels.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace velmo::chats::media {

AttachmentPresentation attachmentPresentation(const MessageAttachment& attachment) {
  // Comes before the kind: an image sent as a file is shown as a file.
  if (attachment.asFile()) return AttachmentPresentation::file;
  switch (attachment.kind()) {
    case MessageAttachmentKind::image:
      return AttachmentPresentation::image;
    case MessageAttachmentKind::video:
      return AttachmentPresentation::video;
    case MessageAttachmentKind::audio:
    case MessageAttachmentKind::voice:
      return AttachmentPresentation::audio;
    case MessageAttachmentKind::file:
      break;
  }
  return AttachmentPresentation::file;
}

double attachmentAspectRatio(const MessageAttachment& attachment) {
  const int width = attachment.width().value_or(0);
  const int height = attachment.height().value_or(0);
  if (width < 1 || height < 1) return 4.0 / 3.0;
  // Keeps very tall or wide pictures within bounds: 1920 by 1080 stays at about 1.78, 1000 by 3000
  // (0.33) becomes 0.6 and 3000 by 1000 becomes 2. A missing or zero side gives 4:3 above.
  return std::clamp(double(width) / double(height), 0.6, 2.0);
}

namespace {

// A task that is already done, for handOverToGallery, which is itself a plain function and not a
// coroutine.
QCoro::Task<std::optional<MediaGallerySnapshots>> nothingHandedOver() { co_return std::nullopt; }

// What makes a view show another thing: a caption or a size change alone keeps its player.
auto attachmentViewIdentity(const MessageAttachmentPtr& attachment) {
  // The leading flag keeps an attachment with empty values apart from no attachment at all.
  return attachment ? std::make_tuple(true, attachment->localId(), attachment->thumbnailId(),
                                      attachmentPresentation(*attachment), attachment->width(),
                                      attachment->height(), attachment->name())
                    : std::make_tuple(false, std::optional<QString>(), std::optional<QString>(),
                                      AttachmentPresentation::file, std::optional<int>(), std::optional<int>(),
                                      QString());
}

}  // namespace

MessageAttachmentViewModel::MessageAttachmentViewModel(QObject* parent) : QObject(parent) {}

MessageAttachmentViewModel::~MessageAttachmentViewModel() {
  *_alive = false;
}

void MessageAttachmentViewModel::componentComplete() {
  state::ProviderScope* scope = services::providerScopeOrWarn(this, "MessageAttachmentViewModel");
  if (!scope) return;
  _cacheSubscription = scope->subscribe(mediaFileAccessProvider, [this](const std::shared_ptr<MediaFileAccess>& access) {
    setFileAccess(access);
  });
  // A file access set before completion is kept; the same holds for the repository below.
  if (!_access) setFileAccess(_cacheSubscription.read());
  _repositorySubscription = scope->subscribe(
      mediaAttachmentStoreProvider,
      [this](const std::shared_ptr<AttachmentRepository>& repository) { setRepository(repository); });
  if (!_repository) _repository = _repositorySubscription.read();
}

void MessageAttachmentViewModel::setRepository(std::shared_ptr<AttachmentRepository> repository) {
  if (repository == _repository) return;
  // The first store only fills the gap and resets nothing.
  const bool hadOne = _repository != nullptr;
  _repository = std::move(repository);
  // Another account's store: whatever this view showed or played belongs to the old one.
  if (hadOne) reset();
}

void MessageAttachmentViewModel::setAttachment(const QVariant& attachment) {
  MessageAttachmentPtr next = attachmentFrom(attachment);
  // Both comparisons need the old `_attachment`, so they come before the move. A new object with
  // the same identity emits attachmentChanged but leaves the player alone.
  const bool other = attachmentViewIdentity(next) != attachmentViewIdentity(_attachment);
  const bool changed = next != _attachment;
  _attachmentValue = attachment;
  _attachment = std::move(next);
  // Runs once the new attachment is stored, so that listeners of stateChanged read the new one.
  if (other) reset();
  if (changed) emit attachmentChanged();
}

void MessageAttachmentViewModel::setCompact(bool compact) {
  if (compact == _compact) return;
  _compact = compact;
  reset();
  emit compactChanged();
}

MessageAttachmentViewModel::Presentation MessageAttachmentViewModel::presentation() const {
  if (!_attachment) return File;
  switch (attachmentPresentation(*_attachment)) {
    case AttachmentPresentation::image:
      return Image;
    case AttachmentPresentation::video:
      return Video;
    case AttachmentPresentation::audio:
      return Audio;
    case AttachmentPresentation::file:
      break;
  }
  return File;
}

double MessageAttachmentViewModel::aspectRatio() const {
  return _attachment ? attachmentAspectRatio(*_attachment) : 4.0 / 3.0;
}

QString MessageAttachmentViewModel::name() const { return _attachment ? _attachment->name() : QString(); }

bool MessageAttachmentViewModel::voice() const {
  return _attachment && _attachment->kind() == MessageAttachmentKind::voice;
}

QString MessageAttachmentViewModel::sizeLabel() const {
  return mediaSizeLabel(_attachment ? _attachment->sizeBytes().value_or(0) : 0);
}

QString MessageAttachmentViewModel::durationLabel() const {
  return mediaDurationLabel(_attachment ? _attachment->durationSeconds().value_or(0) : 0);
}

QList<double> MessageAttachmentViewModel::waveform() const {
  if (!_attachment || _attachment->kind() != MessageAttachmentKind::voice || !_attachment->waveform()) return {};
  return _attachment->waveform()->samples();
}

QVariant MessageAttachmentViewModel::snapshot() const {
  return QVariant::fromValue(_snapshot.value_or(velmo::media::MediaPlaybackSnapshot{}));
}

void MessageAttachmentViewModel::playInline() {
  if (presentation() != Video || _inlinePlaying) return;
  // The player may have been closed by a reset or a hand-over.
  _playback.reopen();
  // A snapshot kept from earlier is reused and only marked as playing; without one a default
  // snapshot is.
  _snapshot = _snapshot.value_or(velmo::media::MediaPlaybackSnapshot{}).withPlaying(true);
  _inlinePlaying = true;
  emit stateChanged();
}

QCoro::Task<std::optional<MediaGallerySnapshots>> MessageAttachmentViewModel::handOverToGallery() {
  if (!_attachment) return nothingHandedOver();
  // A hand-over that was never taken back (its gallery went) still remembers the inline form.
  const bool wasPlaying =
      _inlinePlaying || (_handOver && _handOver->generation == _generation && _handOver->wasPlaying);
  // Stamped with the generation, so that a reset in the meantime can be told when the gallery
  // gives the item back.
  _handOver = HandOver{_generation, wasPlaying, std::nullopt};
  std::optional<async::SharedFuture<velmo::media::MediaPlaybackSnapshot>> closing = _playback.takeSnapshotAndClose();
  if (_inlinePlaying) {
    _inlinePlaying = false;
    emit stateChanged();
  }
  // The key is taken now, since `_attachment` may be another one by the time the player has
  // closed.
  return capture(_alive, this, _generation, mediaGalleryKey(*_attachment), std::move(closing));
}

QCoro::Task<std::optional<MediaGallerySnapshots>> MessageAttachmentViewModel::capture(
    std::shared_ptr<bool> alive, MessageAttachmentViewModel* self, int generation, MediaGalleryKey key,
    std::optional<async::SharedFuture<velmo::media::MediaPlaybackSnapshot>> closing) {
  // A player that fails while closing hands nothing over: the gallery starts from the beginning.
  const QString where = QStringLiteral("inline video hand-over");
  const std::optional<velmo::media::MediaPlaybackSnapshot> snapshot = co_await closedPlayerSnapshot(std::move(closing), where);
  // `self` may be gone after the wait, so the flag is read before any member.
  if (!*alive) co_return std::nullopt;
  // Either a reset ran during the wait, or the gallery has already given the item back.
  if (self->_generation != generation || !self->_handOver) {
    self->_handOver.reset();
    co_return std::nullopt;
  }
  self->_handOver->captured = snapshot;
  MediaGallerySnapshots snapshots;
  // Without a snapshot the map stays empty, which differs from nullopt: the hand-over itself still
  // stands.
  if (snapshot) snapshots[key] = *snapshot;
  co_return snapshots;
}

void MessageAttachmentViewModel::takeBackFromGallery(const MediaGallerySnapshots& snapshots) {
  std::optional<velmo::media::MediaPlaybackSnapshot> returned;
  if (_attachment) {
    const auto found = snapshots.find(mediaGalleryKey(*_attachment));
    if (found != snapshots.end()) returned = found->second;
  }
  if (!_handOver) {
    // Another view of an item the gallery played: a running inline player keeps its own position.
    if (!returned || _inlinePlaying) return;
    _snapshot = returned;
    emit stateChanged();
    return;
  }
  // Emptied as it is read, so one hand-over is taken back only once.
  const HandOver handOver = *std::exchange(_handOver, std::nullopt);
  // A reset while the gallery showed (another attachment, another account) keeps its poster.
  if (handOver.generation != _generation) return;
  // The gallery's position is newer and wins over the one captured at the hand-over. With neither,
  // `_snapshot` stays as it was.
  if (returned) {
    _snapshot = returned;
  } else if (handOver.captured) {
    _snapshot = handOver.captured;
  }
  // The hand-over closed the player; it is opened again before the inline form returns.
  _playback.reopen();
  _inlinePlaying = handOver.wasPlaying;
  emit stateChanged();
}

void MessageAttachmentViewModel::reset() {
  _inlinePlaying = false;
  _fileError = false;
  _snapshot.reset();
  // Makes a hand-over or file opening that is still under way stale.
  ++_generation;
  if (!_playback.isClosed()) _playback.close();
  emit stateChanged();
}

void MessageAttachmentViewModel::resetForReuse() {
  // A view already in its initial state is left alone, which spares a stateChanged and a new
  // generation.
  if (_inlinePlaying || _fileError || _snapshot || !_playback.isClosed()) reset();
}

void MessageAttachmentViewModel::openFile() {
  if (!_attachment) return;
  runOpenFile(_access, _attachment, _generation);
}

QCoro::Task<void> MessageAttachmentViewModel::runOpenFile(std::shared_ptr<MediaFileAccess> access,
                                                          MessageAttachmentPtr attachment, int generation) {
  // A copy in the coroutine's own frame, because `_alive` itself cannot be read once the object is
  // gone.
  const std::shared_ptr<bool> alive = _alive;
  // Without a file access nothing can be opened, and that counts as a failure too.
  bool failed = !access;
  if (access) {
    try {
      co_await access->open(std::move(attachment));
    } catch (...) {
      failed = true;
      ErrorReporter::report(std::current_exception(), QStringLiteral("open attachment file"));
    }
  }
  // The flag is tested first, as `_generation` is a member. A failure is reported above even when
  // the view has moved on, but only the attachment it belongs to shows the error.
  if (!*alive || !failed || generation != _generation) co_return;
  _fileError = true;
  emit stateChanged();
}

}  // namespace velmo::chats::media

#include "moc_message_attachment_view_model.cpp"
