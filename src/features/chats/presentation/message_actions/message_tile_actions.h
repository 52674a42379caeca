#pragma once

#include "features/chats/presentation/message_actions/album_member_menu.h"
#include "features/chats/presentation/message_actions/message_action_coordinator.h"
#include "features/chats/presentation/message_views/message_content_model.h"
#include "features/chats/presentation/message_views/message_tile_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::chats {

namespace media {
class AttachmentExportAction;
}

class QmlMessageActionTile;

// The QML face of one tile's commands: it implements the tile's side of the coordinator over the
// tile item (mounted while it is in a window), its MessageTileModel and its reader's
// MessageContentModel, and runs each command through a MessageActionCoordinator over the chat
// providers. The menu, the removal confirmation, the forward dialog and the reaction picker open
// over the tile's window.
class MessageTileActions : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(velmo::chats::MessageTileModel* tile READ tile WRITE setTile NOTIFY tileChanged)
  Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
  Q_PROPERTY(velmo::chats::MessageContentModel* content READ content WRITE setContent NOTIFY contentChanged)
  // The tile can enter selection mode ("Select" is offered and emits selectRequested).
  Q_PROPERTY(bool selectable READ selectable WRITE setSelectable NOTIFY selectableChanged)

 public:
  explicit MessageTileActions(QObject* parent = nullptr);
  ~MessageTileActions() override;

  MessageTileModel* tile() const { return _tileModel; }
  void setTile(MessageTileModel* tile);
  QQuickItem* item() const { return _item; }
  void setItem(QQuickItem* item);
  MessageContentModel* content() const { return _content; }
  void setContent(MessageContentModel* content);
  bool selectable() const { return _selectable; }
  void setSelectable(bool selectable);

  // The menu at the centre of the tile (Shift+F10, the Menu key), or at a point of the window
  // (a secondary click).
  Q_INVOKABLE void showMenu();
  Q_INVOKABLE void showMenuAt(double sceneX, double sceneY);
  // The menu asked for from the message's text, with the selection it had then (a value of
  // MessageContentModel::selectionSnapshot, or null): at a point of the window (a secondary click
  // in the text) or, when `scenePosition` is not a point, at the centre of the tile (the touch
  // selection toolbar's "Message actions").
  Q_INVOKABLE void showMenuForSelection(const QVariant& selection, const QVariant& scenePosition);
  // Ctrl+C: the reader's selection, else the shown text.
  Q_INVOKABLE void copyMessage();
  // Copies a text taken from the message (the selection toolbar's "Copy").
  Q_INVOKABLE void copyText(const QString& text);
  // Starts a reply quoting the selection (a value of MessageContentModel::selectionSnapshot).
  Q_INVOKABLE void quoteSelection(const QVariant& selection);
  // One command by its name ("reply", "retry", ...), as the swipe, the "Try again" button and the
  // accessibility menu start them.
  Q_INVOKABLE void run(const QString& command);
  // The reaction pills under the bubble.
  Q_INVOKABLE void toggleReaction(const QString& emoji);
  // The menu of an album member's own button, at the centre of the item; ignored while the
  // previous one, or its command, still runs.
  Q_INVOKABLE void showMemberMenu();

  // The coordinator over this tile, for tests; null before the component is complete.
  const MessageActionCoordinator* coordinator() const { return _coordinator.get(); }
  // The export the menu's "Save a copy" runs (made on first use); null without a provider scope.
  media::AttachmentExportAction* exportAction();

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void tileChanged();
  void itemChanged();
  void contentChanged();
  void selectableChanged();
  // "Select": the history enters selection mode with this tile's message.
  void selectRequested();
  // A plain snack bar that closes by itself, in both languages.
  void snackBarRequested(const QString& en, const QString& ru);

 private:
  void launch(QCoro::Task<void> task, const char* what);

  QPointer<MessageTileModel> _tileModel;
  QPointer<QQuickItem> _item;
  QPointer<MessageContentModel> _content;
  bool _selectable = false;
  std::shared_ptr<QmlMessageActionTile> _tile;
  std::unique_ptr<MessageActionCoordinator> _coordinator;
  std::unique_ptr<AlbumMemberMenu> _memberMenu;
  QPointer<media::AttachmentExportAction> _exportAction;
};

}  // namespace velmo::chats
