#pragma once

#include "features/chats/presentation/conversation/conversation_history_model.h"
#include "features/chats/presentation/media/gallery/media_gallery_context.h"
#include "features/chats/presentation/media/gallery/media_gallery_opener.h"
#include "features/chats/presentation/media/message_attachment_view_model.h"

#include <QCoroTask>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::chats {

// Opens the media gallery from a media tile of the conversation: the pages are the pictures and
// videos of the chat's loaded messages, oldest first, starting at the tapped one; "Show in
// conversation" jumps the history to a page's message. One gallery at a time; when it closes the
// keyboard focus goes back to the tile it was opened from.
//
// Playback passes through the tiles' handles: an inline video the gallery is opened from closes
// first and the gallery continues from its position; when the gallery closes, that tile takes
// back the form it showed at the gallery's position, and the other tiles of the history pick up
// the positions of the items the gallery played.
class ConversationGallery : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velmo::chats::ConversationHistoryModel* history READ history WRITE setHistory NOTIFY historyChanged)
  Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)

 public:
  explicit ConversationGallery(QObject* parent = nullptr);
  ~ConversationGallery() override;

  ConversationHistoryModel* history() const { return _history; }
  void setHistory(ConversationHistoryModel* history);
  // From the tap until the gallery has closed (while the tile's video is handed over too).
  bool isOpen() const { return _starting || _launcher.isOpen(); }

  // The gallery over the loaded messages opened at `messageId`'s attachment (at the first page
  // when that message shows none in the gallery); no attachments when there is nothing to show.
  media::MediaGalleryOpening openingFor(const QString& messageId) const;

  // Opens the gallery from `tile` (a MessageAttachmentView) at the attachment of `messageId`,
  // once the tile's inline video has handed its position over; false when one is open already,
  // the tile is gone or the loaded messages hold nothing to show.
  Q_INVOKABLE bool open(QQuickItem* tile, const QString& messageId);

 signals:
  void historyChanged();
  void openChanged();
  // The playback positions the gallery hands back (a MediaGallerySnapshots value).
  void closed(const QVariant& snapshots);

 private:
  QCoro::Task<void> start(QPointer<QQuickItem> tile, QPointer<media::MessageAttachmentViewModel> view,
                          media::MediaGalleryOpening opening);
  void finish(const QVariant& snapshots);

  QPointer<ConversationHistoryModel> _history;
  media::MediaGalleryLauncher _launcher;
  QPointer<QQuickItem> _tile;
  // The view model of the tile the gallery was opened from.
  QPointer<media::MessageAttachmentViewModel> _view;
  bool _starting = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace velmo::chats
