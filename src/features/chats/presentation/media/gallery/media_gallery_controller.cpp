/*
 * Drives a media gallery from the list of attachments it is opened with to the playback positions
 * it gives back on closing. QML sets the opening once, which builds the playback session, and then
 * reports page changes, zoom and focus through the invokable methods. Page-dependent getters go
 * through `attachmentAt()` or `currentContext()`, so they follow `_index` and tolerate an unset
 * opening. Closing a video is asynchronous: coroutines wait for the session's capture and then
 * check `_alive` and, for paging, `_generation` before touching the controller. `finish()`
 * completes the result once, from QML or from the destructor.
 */
#include "features/chats/presentation/media/gallery/media_gallery_controller.h"

#include "core/errors/errors.h"
#include "core/platform/platform_providers.h"
#include "core/platform/time_zone.h"
#include "core/services/qml_scope.h"
#include "features/chats/presentation/media/gallery/media_gallery_caption_layout.h"
#include "features/chats/presentation/media/media_refs.h"
#include "features/chats/presentation/media/rules/media_labels.h"
#include "l10n/date_labels.h"

#include <QQmlEngine>
#include <QRectF>

namespace velmo::chats::media {

using velmo::media::MediaPlaybackSnapshot;

MediaGalleryController::MediaGalleryController(QObject* parent) : QObject(parent) {
  // The caption's height depends on the viewport and on the page shown, so either signal has to
  // refresh it.
  connect(this, &MediaGalleryController::geometryChanged, this, &MediaGalleryController::captionHeightChanged);
  connect(this, &MediaGalleryController::changed, this, &MediaGalleryController::captionHeightChanged);
}

// `_alive` is cleared first, so a coroutine that resumes later returns before it reads a member.
// The capture started by `finish()` can outlast this object, because `complete()` is static and
// owns its session and promise.
MediaGalleryController::~MediaGalleryController() {
  *_alive = false;
  // Closed without finish() (its window went): the video is still captured and the result given.
  finish();
}

void MediaGalleryController::componentComplete() {
  state::ProviderScope* scope = services::providerScopeOrWarn(this, "MediaGalleryController");
  if (!scope) return;
  // The subscription reports later account changes; the value read right after it is the baseline
  // that `replaceAccount()` compares with.
  _accounts = scope->subscribe(mediaFileAccessProvider,
                               [this](const std::shared_ptr<MediaFileAccess>& files) { replaceAccount(files); });
  _files = _accounts.read();
}

void MediaGalleryController::setOpening(const QVariant& opening) {
  // The first usable opening wins. An empty or null one is dropped again below, so a later
  // assignment is still accepted.
  if (_opening) return;
  _opening = opening.value<MediaGalleryOpeningPtr>();
  if (!_opening || _opening->attachments.isEmpty()) {
    _opening.reset();
    return;
  }
  // The index is corrected in a copy, which leaves the caller's opening as it was. With three
  // attachments, 7 becomes 2 and -1 becomes 0. The emptiness check above has to come first:
  // `std::clamp` with an upper bound of -1 would be undefined.
  auto fixed = std::make_shared<MediaGalleryOpening>(*_opening);
  fixed->initialIndex = std::clamp(fixed->initialIndex, 0, int(fixed->attachments.size()) - 1);
  _opening = fixed;
  _session = std::make_shared<MediaGalleryPlaybackSession>(_opening->snapshots);
  _index = _opening->initialIndex;
  // The session must know whose position it records before the signals below let QML build the
  // first player.
  if (const MessageAttachmentPtr first = attachmentAt(_index)) _session->setCurrentKey(mediaGalleryKey(*first));
  emit openingChanged();
  emit changed();
}

// Runs when the provider gives other media files; the same pointer again changes nothing. In the
// code here nothing sets `_canOpenSource` back to true, so the source action stays off for the
// rest of this gallery.
void MediaGalleryController::replaceAccount(std::shared_ptr<MediaFileAccess> files) {
  if (files == _files) return;
  // Another account: the video stays inactive until the next page, and the conversation is not
  // the new account's to show.
  _files = std::move(files);
  ++_mediaRetryGeneration;
  emit mediaRetryGenerationChanged();
  _videoActive = false;
  _canOpenSource = false;
  // Makes a page change that is still waiting for its capture stop there, since it would otherwise
  // switch the video on again for the new account.
  ++_generation;
  emit changed();
  if (_session) _session->captureAndClose();
}

// The one bounds check for page lookups: a negative index, one past the end or an unset opening
// gives null, which callers turn into an empty value.
MessageAttachmentPtr MediaGalleryController::attachmentAt(int i) const {
  if (!_opening || i < 0 || i >= _opening->attachments.size()) return nullptr;
  return _opening->attachments.at(i);
}

QVariantList MediaGalleryController::attachments() const {
  QVariantList list;
  if (!_opening) return list;
  for (const MessageAttachmentPtr& attachment : _opening->attachments) list.push_back(QVariant::fromValue(attachment));
  return list;
}

QVariant MediaGalleryController::currentAttachment() const {
  const MessageAttachmentPtr attachment = attachmentAt(_index);
  return attachment ? QVariant::fromValue(attachment) : QVariant();
}

QString MediaGalleryController::fileName() const {
  const MessageAttachmentPtr attachment = attachmentAt(_index);
  return attachment ? attachment->name() : QString();
}

QString MediaGalleryController::positionText() const {
  return QString::number(_index + 1) + QStringLiteral(" / ") + QString::number(count());
}

MediaGalleryContextPtr MediaGalleryController::currentContext() const {
  const MessageAttachmentPtr attachment = attachmentAt(_index);
  // A non-null attachment implies that `_opening` is set, so it needs no check of its own.
  return attachment ? _opening->contextOf(*attachment) : nullptr;
}

bool MediaGalleryController::canOpenSource() const {
  const MediaGalleryContextPtr context = currentContext();
  return _canOpenSource && context && bool(context->openInConversation);
}

bool MediaGalleryController::hasCaption() const {
  const MediaGalleryContextPtr context = currentContext();
  return context && context->hasCaption();
}

QString MediaGalleryController::caption() const {
  const MediaGalleryContextPtr context = currentContext();
  return context ? context->caption : QString();
}

QString MediaGalleryController::authorName() const {
  const MediaGalleryContextPtr context = currentContext();
  return context && context->authorName ? *context->authorName : QString();
}

bool MediaGalleryController::hasAuthor() const {
  const MediaGalleryContextPtr context = currentContext();
  return context && context->authorName.has_value();
}

int MediaGalleryController::captionLineCount() const { return mediaGalleryCaptionLineCount(_viewportHeight); }

qreal MediaGalleryController::captionHeight() const {
  const MediaGalleryContextPtr context = currentContext();
  MediaGalleryCaptionMetrics metrics;
  metrics.screenWidth = _viewportWidth;
  metrics.screenHeight = _viewportHeight;
  metrics.textScale = _textScale;
  metrics.bottomInset = _bottomInset;
  metrics.direction = _rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
  // The context may be null here; the raw pointer is lent for this call while the local shared
  // pointer keeps it alive.
  return mediaGalleryCaptionHeight(context.get(), metrics);
}

bool MediaGalleryController::isVideoAt(int i) const {
  const MessageAttachmentPtr attachment = attachmentAt(i);
  return attachment && attachment->kind() == MessageAttachmentKind::video && !attachment->asFile();
}

// The result always holds a `MediaPlaybackSnapshot`, a default one when the page or its record is
// missing, so QML needs no null case.
QVariant MediaGalleryController::snapshotAt(int i) const {
  const MessageAttachmentPtr attachment = attachmentAt(i);
  std::optional<MediaPlaybackSnapshot> snapshot;
  if (attachment && _session) snapshot = _session->snapshotFor(mediaGalleryKey(*attachment));
  return QVariant::fromValue(snapshot.value_or(MediaPlaybackSnapshot{}));
}

bool MediaGalleryController::autoplayAt(int i) const {
  const MessageAttachmentPtr attachment = attachmentAt(i);
  if (!attachment || !_session || i != initialIndex()) return false;
  // A recorded position, whether it came with the opening or from leaving the page, turns autoplay
  // off, so paging back does not restart the video.
  return !_session->snapshotFor(mediaGalleryKey(*attachment)).has_value();
}

// Does not touch `_index` itself: the view scrolls on `pageRequested` and reports back through
// `changePage()`. On page 2 of three (counted from 0), a delta of 1 gives target 3 and is refused.
bool MediaGalleryController::move(int delta) {
  const int target = _index + delta;
  if (target < 0 || target >= count() || _zoomed) return false;
  emit pageRequested(target);
  return true;
}

int MediaGalleryController::zoomStepForKey(int key, int modifiers) {
  // Shift is allowed because many layouts type + with it, and Qt sets the keypad modifier by
  // itself for keypad keys. One modifier outside this mask is enough to refuse the key.
  const Qt::KeyboardModifiers allowed = Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier | Qt::KeypadModifier;
  if (Qt::KeyboardModifiers(modifiers) & ~allowed) return 0;
  switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: return 1;
    case Qt::Key_Minus:
    case Qt::Key_0: return -1;
    default: return 0;
  }
}

bool MediaGalleryController::zoomByKey(int key, int modifiers) {
  const int step = zoomStepForKey(key, modifiers);
  if (step == 0) return false;
  emit zoomRequested(_index, step);
  return true;
}

void MediaGalleryController::changePage(int i) {
  // A repeated report of the current page must stop here, or it would close the video that is
  // playing.
  if (i == _index || i < 0 || i >= count() || !_session) return;
  // The number identifies this page change. Paging quickly from 0 to 1 to 2 starts two coroutines,
  // numbered say 1 and 2; when the first resumes it finds 2 and gives up, so page 2 alone gets a
  // player.
  const int generation = ++_generation;
  pageChanged(i, generation);
}

QCoro::Task<void> MediaGalleryController::pageChanged(int i, int generation) {
  // Copies held by the coroutine: after the wait the controller may be gone, and `*alive` is then
  // all that may be consulted.
  const std::shared_ptr<bool> alive = _alive;
  const std::shared_ptr<MediaGalleryPlaybackSession> session = _session;
  // The capture starts before `changed` is emitted, while the views have not yet been told to
  // leave the old page.
  const async::SharedFuture<void> capture = session->captureAndClose();
  // Index and controls change at once, so title and caption follow the swipe without waiting for
  // the capture. `_videoActive` stays false meanwhile, which keeps `playsVideoAt()` false for the
  // new page.
  _index = i;
  _videoActive = false;
  _zoomed = false;
  _controlsVisible = true;
  _interacting = false;
  emit changed();
  co_await capture;
  if (!*alive || generation != _generation) co_return;
  // The previous video is closed and its position kept: the new page may build its player.
  if (const MessageAttachmentPtr attachment = attachmentAt(i)) session->setCurrentKey(mediaGalleryKey(*attachment));
  // The order matters: the key of the new page is set, the handle reopened, and only then does
  // `_videoActive` let QML build a player on it.
  session->handle()->reopen();
  _videoActive = true;
  emit changed();
}

void MediaGalleryController::setZoom(int i, qreal scale) {
  // Pages other than the current one may still report a scale, and must not block paging here.
  if (i != _index) return;
  // The small margin absorbs a scale that does not settle exactly at 1: 1.01 still counts as
  // unzoomed, 1.05 as zoomed.
  const bool zoomed = scale > 1.02;
  if (zoomed == _zoomed) return;
  _zoomed = zoomed;
  emit changed();
}

void MediaGalleryController::toggleControls() { setControlsVisible(!_controlsVisible); }

void MediaGalleryController::setControlsVisible(bool visible) {
  if (!visible && keepControlsVisible()) return;
  if (visible == _controlsVisible) return;
  _controlsVisible = visible;
  emit changed();
}

void MediaGalleryController::setMenuOpen(bool open) {
  // Shown before the menu counts as open; closing the menu leaves the controls visible.
  if (open) setControlsVisible(true);
  if (open == _menuOpen) return;
  _menuOpen = open;
  emit changed();
}

void MediaGalleryController::setControlsInteraction(bool active) {
  if (active != _interacting) {
    _interacting = active;
    emit changed();
  }
  // Outside the change check on purpose of effect: a repeated active report still brings back
  // controls hidden in between.
  if (active) setControlsVisible(true);
}

void MediaGalleryController::setChromeFocus(const QString& name, bool focused) {
  // Panels are kept by name, so one panel losing the focus does not release the controls while
  // another still holds it, and a repeated report emits nothing.
  const bool had = _focusedChrome.contains(name);
  if (focused == had) return;
  if (focused) {
    _focusedChrome.insert(name);
  } else {
    _focusedChrome.remove(name);
  }
  emit changed();
  if (focused) setControlsVisible(true);
}

void MediaGalleryController::selectAction(const QString& value) {
  if (value == QLatin1String("source")) {
    openSource();
  } else if (value == QLatin1String("details")) {
    emit detailsRequested();
  }
}

QCoro::Task<void> MediaGalleryController::openSource() {
  const MediaGalleryContextPtr context = currentContext();
  // Taken before the wait, so the action belongs to the page it was chosen on, and it can still be
  // called if closing destroys the controller.
  const std::function<void()> action = context ? context->openInConversation : nullptr;
  const std::shared_ptr<bool> alive = _alive;
  if (_session) {
    const async::SharedFuture<void> capture = _session->captureAndClose();
    co_await capture;
  }
  // Checked after the wait, because the account may have been replaced while the video was being
  // captured.
  if (!*alive || !_canOpenSource) co_return;
  emit closeRequested();
  if (action) action();
}

void MediaGalleryController::retryMedia() {
  ++_mediaRetryGeneration;
  emit mediaRetryGenerationChanged();
}

void MediaGalleryController::finish() {
  // QML and the destructor both call this, and the promise may be set only once.
  if (_finished) return;
  _finished = true;
  // Late page changes are dropped.
  ++_generation;
  if (!_session) {
    _result.setValue(MediaGallerySnapshots{});
    return;
  }
  complete(_session, _result);
}

QCoro::Task<void> MediaGalleryController::complete(std::shared_ptr<MediaGalleryPlaybackSession> session,
                                                   async::SharedPromise<MediaGallerySnapshots> promise) {
  // A failed capture is reported and swallowed, so whoever waits for `result()` still gets an
  // answer.
  try {
    const async::SharedFuture<void> capture = session->captureAndClose();
    co_await capture;
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("gallery close"));
  }
  // Read after the capture, so the position of the video just closed is included.
  promise.setValue(session->snapshots());
}

QString MediaGalleryController::detailsSize() const {
  const MessageAttachmentPtr attachment = attachmentAt(_index);
  if (!attachment) return {};
  return mediaSizeLabel(attachment->sizeBytes().value_or(0));
}

QString MediaGalleryController::detailsDimensions() const {
  const MessageAttachmentPtr attachment = attachmentAt(_index);
  // Both sides must be known; a single one gives an empty line.
  if (!attachment || !attachment->width() || !attachment->height()) return {};
  return QString::number(*attachment->width()) + QStringLiteral(" × ") + QString::number(*attachment->height());
}

QString MediaGalleryController::detailsDuration() const {
  const MessageAttachmentPtr attachment = attachmentAt(_index);
  if (!attachment || !attachment->durationSeconds()) return {};
  return mediaDurationLabel(*attachment->durationSeconds());
}

QString MediaGalleryController::detailsDate(const QString& localeName) const {
  const MediaGalleryContextPtr context = currentContext();
  if (!context || !context->sentAt) return {};
  // The system zone is the fallback for a controller without an engine or a provider scope.
  QTimeZone zone = QTimeZone::systemTimeZone();
  if (QQmlEngine* engine = qmlEngine(this)) {
    if (state::ProviderScope* scope = services::providerScopeOf(engine)) zone = scope->read(platform::timeZoneProvider)->zone();
  }
  // The instant is held in UTC and the zone is handed over separately, as it decides the day:
  // 23:30 UTC on 1 May is already 2 May at UTC+2.
  const QDateTime instant = QDateTime::fromMSecsSinceEpoch(context->sentAt->millisecondsSinceEpoch(),
                                                           QTimeZone::utc());
  return l10n::formatSkeleton(QStringLiteral("yMMMMEEEEd"), localeName, instant, zone);
}

}  // namespace velmo::chats::media

#include "moc_media_gallery_controller.cpp"
