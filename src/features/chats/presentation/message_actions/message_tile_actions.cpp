/*
 * Connects one QML tile to the coordinator that runs its commands. A call from QML starts a
 * coordinator task, which comes back through QmlMessageActionTile for the tile's data, the
 * dialogs, the menu, the clipboard and the notices. That adapter and the coordinator exist only
 * after componentComplete has found a provider scope; before that the setters just store their
 * values and the command calls do nothing. Tasks run detached, and launch sends their exceptions
 * to the error reporter.
 */
#include "features/chats/presentation/message_actions/message_tile_actions.h"

#include "core/errors/errors.h"
#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"
#include "features/chats/presentation/editor/emoji/chat_emoji_overlay.h"
#include "features/chats/presentation/media/attachment_export_action.h"
#include "features/chats/presentation/message_actions/forward_destination_dialog.h"
#include "features/chats/presentation/message_actions/message_action_engine.h"
#include "features/chats/presentation/message_actions/message_menu_entries.h"
#include "features/chats/presentation/message_actions/message_popups.h"

namespace velmo::chats {

namespace {

const QUrl menuQml(QStringLiteral("qrc:/Velmo/Chats/MessageActions/MessageMenu.qml"));

}  // namespace

// The tile's side of the coordinator over the QML tile. The coordinator holds it beyond the QML
// objects, so it reaches them only through guarded pointers.
class QmlMessageActionTile final : public MessageActionTile {
 public:
  QPointer<MessageTileActions> owner;
  QPointer<QQuickItem> item;
  QPointer<MessageTileModel> model;
  QPointer<MessageContentModel> content;
  // A plain pointer, unlike the guarded ones above: the scope has to outlive every running
  // command.
  state::ProviderScope* scope = nullptr;

  // The content model is left out on purpose of the test: a tile without one is still mounted and
  // merely has no selection or display text. The order matters, since each pointer is tested
  // before it is used.
  bool isMounted() const override { return owner && item && item->window() && model && model->data(); }
  std::optional<MessageTileData> tileData() const override {
    if (!isMounted()) return std::nullopt;
    return model->data();
  }
  std::optional<ConversationSelectionSnapshot> selection() const override {
    if (!content) return std::nullopt;
    return content->selection();
  }
  std::optional<QString> displayText() const override {
    // Empty text is reported as none, so that copying falls back to the message's own text instead
    // of an empty string.
    if (!content || content->plainText().isEmpty()) return std::nullopt;
    return content->plainText();
  }
  bool canSelect() const override { return owner && owner->selectable(); }
  // The signal carries no message; its receiver has to know which tile it belongs to.
  void select(const ChatMessagePtr& message) override {
    Q_UNUSED(message);
    if (owner) emit owner->selectRequested();
  }

  QCoro::Task<bool> confirmRemoval(MessageRemovalKind kind) override { return confirmMessageRemoval(item, kind); }
  QCoro::Task<std::optional<QString>> chooseForwardDestination() override {
    return velmo::chats::chooseForwardDestination(item);
  }
  QCoro::Task<std::optional<QString>> pickEmoji() override { return showChatEmojiPicker(item); }
  QCoro::Task<std::optional<MessageMenuChoice>> openMenu(QList<MessageCommand> commands,
                                                         std::optional<QPointF> position) override {
    const QPointer<QQuickItem> host = item;
    // An item without an area gets no menu, even when a position was given.
    if (!host || host->width() <= 0 || host->height() <= 0) co_return std::nullopt;
    // The menu takes scene coordinates. Without a position, a tile of 200 by 40 opens it at the
    // scene point of its local (100, 20).
    const QPointF at = position.value_or(host->mapToScene(QPointF(host->width() / 2, host->height() / 2)));
    QVariantMap properties{
        {QStringLiteral("entries"), messageMenuEntries(commands)},
        {QStringLiteral("reactions"),
         commands.contains(MessageCommand::react) ? messageMenuReactions() : QVariantList()},
        {QStringLiteral("sceneX"), at.x()},
        {QStringLiteral("sceneY"), at.y()},
    };
    const std::optional<QVariant> answer =
        co_await openMessagePopup(host, menuQml, std::move(properties), false, QStringLiteral("message menu"));
    if (!answer) co_return std::nullopt;
    const QVariantMap choice = answer->toMap();
    // The reaction is looked at first, so an answer with both keys counts as a reaction. An
    // unknown command name ends as no choice, just like a dismissed menu.
    if (const QString emoji = choice.value(QStringLiteral("reaction")).toString(); !emoji.isEmpty())
      co_return MessageMenuChoice(emoji);
    if (const std::optional<MessageCommand> command = messageCommandFromName(choice.value(QStringLiteral("command")).toString()))
      co_return MessageMenuChoice(*command);
    co_return std::nullopt;
  }
  void copyToClipboard(const QString& text) override {
    if (scope) writeClipboardText(*scope, text);
  }
  void showSnackBar(const l10n::LocalizedText& text) override {
    if (owner) emit owner->snackBarRequested(text.en, text.ru);
  }
  void exportAttachment(const MessageAttachmentPtr& attachment, std::function<bool()> stillWanted) override {
    media::AttachmentExportAction* action = owner ? owner->exportAction() : nullptr;
    // One export at a time for each tile: a request made while another is running is dropped
    // without a notice.
    if (!action || action->exporting() || !item) return;
    // The attachment and the check that the export is still wanted are handed over before the
    // start, so the export begins with the values of this request.
    action->setAttachment(QVariant::fromValue(attachment));
    action->setStillWanted(std::move(stillWanted));
    action->exportFrom(item);
  }
};

MessageTileActions::MessageTileActions(QObject* parent) : QObject(parent) {}

// A running command may still hold the adapter after this object is gone. Its owner pointer is
// then null, isMounted turns false and the signals are no longer emitted.
MessageTileActions::~MessageTileActions() = default;

// Made on first use and then kept as a child of this object. Returns null until componentComplete
// has set up the adapter with its scope, so callers must test the result.
media::AttachmentExportAction* MessageTileActions::exportAction() {
  if (_exportAction) return _exportAction;
  if (!_tile || !_tile->scope) return nullptr;
  _exportAction = new media::AttachmentExportAction(this);
  _exportAction->attachTo(*_tile->scope);
  // The item is read when the failure arrives, so the notice goes to the tile's item of that
  // moment.
  connect(_exportAction, &media::AttachmentExportAction::failed, this, [this] {
    if (_exportAction) _exportAction->showFailureNotice(_item);
  });
  return _exportAction;
}

// The value is kept here and, once the adapter exists, copied into it, so a running command sees
// the new model at its next check. The setters for the item and the content follow the same
// pattern.
void MessageTileActions::setTile(MessageTileModel* tile) {
  if (_tileModel == tile) return;
  _tileModel = tile;
  if (_tile) _tile->model = tile;
  emit tileChanged();
}

void MessageTileActions::setItem(QQuickItem* item) {
  if (_item == item) return;
  _item = item;
  if (_tile) _tile->item = item;
  emit itemChanged();
}

void MessageTileActions::setContent(MessageContentModel* content) {
  if (_content == content) return;
  _content = content;
  if (_tile) _tile->content = content;
  emit contentChanged();
}

// Needs no copy in the adapter, because canSelect asks its owner each time.
void MessageTileActions::setSelectable(bool selectable) {
  if (_selectable == selectable) return;
  _selectable = selectable;
  emit selectableChanged();
}

// QML has assigned the initial properties by now, so they are copied into the adapter once; later
// changes arrive through the setters. Without a scope there is no coordinator, and every command
// call stays without effect.
void MessageTileActions::componentComplete() {
  state::ProviderScope* scope = services::providerScopeOrWarn(this, "MessageTileActions");
  if (!scope) return;
  _tile = std::make_shared<QmlMessageActionTile>();
  _tile->owner = this;
  _tile->item = _item;
  _tile->model = _tileModel;
  _tile->content = _content;
  _tile->scope = scope;
  _coordinator = std::make_unique<MessageActionCoordinator>(_tile, messageActionEngine(*scope));
}

void MessageTileActions::launch(QCoro::Task<void> task, const char* what) {
  // The task and the name are parameters, not captures: parameters live in the coroutine's frame,
  // while captures would be gone with the temporary lambda as soon as the task first suspends.
  [](QCoro::Task<void> running, QString where) -> QCoro::Task<void> {
    try {
      // Nobody awaits the outer task, so an exception has to be caught here to be reported at all.
      co_await std::move(running);
    } catch (const std::exception& error) {
      ErrorReporter::report(error, where);
    }
  }(std::move(task), QString::fromLatin1(what));
}

void MessageTileActions::showMenu() {
  if (_coordinator) launch(_coordinator->showMenu(), "message menu");
}

void MessageTileActions::showMenuAt(double sceneX, double sceneY) {
  if (_coordinator) launch(_coordinator->showMenu(QPointF(sceneX, sceneY)), "message menu");
}

namespace {

// Accepts only a variant of exactly this type. Converting null or another value would give a
// default snapshot, which would pass for a real selection.
std::optional<ConversationSelectionSnapshot> snapshotOf(const QVariant& value) {
  if (value.metaType() != QMetaType::fromType<ConversationSelectionSnapshot>()) return std::nullopt;
  return value.value<ConversationSelectionSnapshot>();
}

}  // namespace

void MessageTileActions::showMenuForSelection(const QVariant& selection, const QVariant& scenePosition) {
  if (!_coordinator) return;
  std::optional<QPointF> position;
  // Only a real point counts; null or any other value leaves the position empty and the menu opens
  // at the centre of the tile.
  if (scenePosition.metaType() == QMetaType::fromType<QPointF>()) position = scenePosition.toPointF();
  launch(_coordinator->showMenu(position, snapshotOf(selection)), "message menu");
}

// Copying needs no launch: the coordinator does it at once, without a task.
void MessageTileActions::copyText(const QString& text) {
  if (_coordinator) _coordinator->copyText(text);
}

void MessageTileActions::quoteSelection(const QVariant& selection) {
  if (_coordinator) launch(_coordinator->run(MessageCommand::quote, snapshotOf(selection)), "message command");
}

void MessageTileActions::copyMessage() {
  if (_coordinator) _coordinator->copyMessage();
}

void MessageTileActions::run(const QString& command) {
  const std::optional<MessageCommand> parsed = messageCommandFromName(command);
  if (!_coordinator || !parsed) return;
  // Only quoting takes the reader's selection along, read now, before the command starts. Other
  // commands are started without one, and an unknown name has already returned above.
  const std::optional<ConversationSelectionSnapshot> selection =
      *parsed == MessageCommand::quote && _content ? _content->selection() : std::nullopt;
  launch(_coordinator->run(*parsed, selection), "message command");
}

void MessageTileActions::toggleReaction(const QString& emoji) {
  if (_coordinator) launch(_coordinator->toggleReaction(emoji), "message reaction");
}

void MessageTileActions::showMemberMenu() {
  if (!_coordinator) return;
  // Built on the first request from the tile's coordinator and reused afterwards, so it must not
  // be requested before the coordinator exists.
  if (!_memberMenu) _memberMenu = std::make_unique<AlbumMemberMenu>(*_coordinator);
  launch(_memberMenu->open(), "album member menu");
}

}  // namespace velmo::chats

#include "moc_message_tile_actions.cpp"
