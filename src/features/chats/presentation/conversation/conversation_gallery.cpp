/*
 * Opens the media gallery on a conversation's attachments and hands playback positions back when
 * it closes. open() builds the item list from the history, and start() waits for the tapped tile's
 * view to give up its playback before it calls the launcher. The launcher's closed signal, or a
 * failed launch, leads to finish(), which returns positions to the views and focus to the tile.
 */
#include "features/chats/presentation/conversation/conversation_gallery.h"

#include <algorithm>
#include <utility>

namespace velmo::chats {

namespace {

using media::MessageAttachmentViewModel;

// Null when there is no tile or its "model" is of another type; start() then skips the handover.
MessageAttachmentViewModel* viewModelOf(QQuickItem* tile) {
  return tile ? qobject_cast<MessageAttachmentViewModel*>(tile->property("model").value<QObject*>()) : nullptr;
}

// The attachment views made under `item` (their models are the items' own children).
void collectViewModels(QQuickItem* item, QList<MessageAttachmentViewModel*>& found) {
  for (QObject* child : item->children()) {
    if (auto* model = qobject_cast<MessageAttachmentViewModel*>(child)) found.push_back(model);
  }
  for (QQuickItem* child : item->childItems()) collectViewModels(child, found);
}

}  // namespace

ConversationGallery::ConversationGallery(QObject* parent) : QObject(parent) {
  connect(&_launcher, &media::MediaGalleryLauncher::openChanged, this, &ConversationGallery::openChanged);
  connect(&_launcher, &media::MediaGalleryLauncher::closed, this, &ConversationGallery::finish);
}

// A start() still waiting holds this flag too, and learns from it that the object is gone.
ConversationGallery::~ConversationGallery() { *_alive = false; }

void ConversationGallery::setHistory(ConversationHistoryModel* history) {
  if (_history == history) return;
  _history = history;
  emit historyChanged();
}

media::MediaGalleryOpening ConversationGallery::openingFor(const QString& messageId) const {
  if (!_history) return {};
  // The window is held newest first; the gallery pages from the oldest.
  QList<ChatMessagePtr> oldestFirst = _history->timelineState().messages;
  std::reverse(oldestFirst.begin(), oldestFirst.end());
  // The callback goes out with the opening and may be called after the history is destroyed, so it
  // holds a guarded pointer.
  const QPointer<ConversationHistoryModel> history = _history;
  return media::mediaGalleryFromMessages(oldestFirst, messageId, [history](const QString& chatId, const QString& id) {
    if (history) history->openSource(chatId, id);
  });
}

// True means that opening has begun, not that the gallery shows: the handover in start() may still
// call it off.
bool ConversationGallery::open(QQuickItem* tile, const QString& messageId) {
  if (!tile || isOpen()) return false;
  media::MediaGalleryOpening opening = openingFor(messageId);
  if (opening.attachments.isEmpty()) return false;
  _starting = true;
  _tile = tile;
  emit openChanged();
  start(QPointer<QQuickItem>(tile), QPointer<MessageAttachmentViewModel>(viewModelOf(tile)), std::move(opening));
  return true;
}

QCoro::Task<void> ConversationGallery::start(QPointer<QQuickItem> tile, QPointer<MessageAttachmentViewModel> view,
                                             media::MediaGalleryOpening opening) {
  // A local copy, because after the wait no member may be touched until the flag has been checked.
  const std::shared_ptr<bool> alive = _alive;
  if (view) {
    // The inline player closes before the gallery builds its own: one item plays at a time.
    const std::optional<media::MediaGallerySnapshots> handed = co_await view->handOverToGallery();
    if (!*alive) co_return;
    if (!handed) {
      // The tile went or showed something else meanwhile: the tap is stale.
      _starting = false;
      _tile = nullptr;
      emit openChanged();
      co_return;
    }
    // A position just handed over replaces one already in the opening under the same key.
    for (const auto& [key, snapshot] : *handed) opening.snapshots[key] = snapshot;
  }
  _starting = false;
  // Remembered only once the handover is done, so that finish() gives the positions back to this
  // view.
  _view = view;
  const auto shared = std::make_shared<const media::MediaGalleryOpening>(std::move(opening));
  // A gallery that fails to open reports closed at once, with nothing played.
  if (!_launcher.open(tile, QVariant::fromValue(shared))) finish(QVariant::fromValue(media::MediaGallerySnapshots{}));
}

void ConversationGallery::finish(const QVariant& snapshots) {
  const media::MediaGallerySnapshots positions = snapshots.value<media::MediaGallerySnapshots>();
  // Cleared before the call, so a nested finish() cannot give back to the same view twice.
  const QPointer<MessageAttachmentViewModel> opener = std::exchange(_view, nullptr);
  // The opener is called even with no positions, since it gave up its playback; the other views
  // are called only when there are some.
  if (opener) opener->takeBackFromGallery(positions);
  if (!positions.empty() && _history && _history->view()) {
    QList<MessageAttachmentViewModel*> views;
    collectViewModels(_history->view(), views);
    for (MessageAttachmentViewModel* view : views) {
      if (view != opener) view->takeBackFromGallery(positions);
    }
  }
  if (_tile) _tile->forceActiveFocus(Qt::OtherFocusReason);
  // Forgotten before the signals, so a listener that opens another tile at once does not have it
  // cleared afterwards.
  _tile = nullptr;
  emit openChanged();
  emit closed(snapshots);
}

}  // namespace velmo::chats

#include "moc_conversation_gallery.cpp"
