/*
 * Turns a row's message and album into the values one tile shows, and passes its retry and
 * reaction commands to the chat's timeline controller. setTile is the single place that replaces
 * the tile data: it rebuilds the data, caches the capabilities and then emits changed, after which
 * the getters compute their answers from that data. The accessible name is instead stored, and
 * rebuilt whenever the tile, the time, the content blocks or the language change. The commands
 * need the provider scope taken in componentComplete, so they do nothing before it.
 */
#include "features/chats/presentation/message_views/message_tile_model.h"

#include "core/errors/errors.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_timeline_controller.h"
#include "features/chats/presentation/media/media_refs.h"
#include "features/chats/presentation/media/message_attachment_view_model.h"
#include "features/chats/presentation/media/rules/media_labels.h"
#include "features/chats/presentation/message_views/message_content_model.h"
#include "features/chats/presentation/message_views/message_refs.h"
#include "l10n/localization.h"

#include <QQmlEngine>

#include <QCoroTask>

namespace velmo::chats {
namespace {

// Takes its arguments by value: the coroutine outlives the call that started it, and the shared
// pointer keeps the controller alive across each wait even if the tile is gone by then. The ids
// are sent one after another, in tile order.
QCoro::Task<void> retryMessages(std::shared_ptr<ChatTimelineController> timeline, QStringList ids) {
  for (QString id : ids) {
    // The try sits inside the loop, so a message that fails again is reported and the next one
    // still gets its turn.
    try {
      co_await timeline->retry(std::move(id));
    } catch (const std::exception& error) {
      ErrorReporter::report(error, QStringLiteral("message retry"));
    }
  }
}

// Owns the controller and both strings for the same reason as retryMessages; an error ends here in
// the report, since no caller awaits the task.
QCoro::Task<void> toggle(std::shared_ptr<ChatTimelineController> timeline, QString id, QString emoji) {
  try {
    co_await timeline->toggleReaction(std::move(id), std::move(emoji));
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("message reaction"));
  }
}

}  // namespace

MessageTileModel::MessageTileModel(QObject* parent) : QObject(parent) {
  // Covers every input that comes from the tile data; the time, the content and the language have
  // signals of their own and trigger the update separately.
  connect(this, &MessageTileModel::changed, this, &MessageTileModel::_updateAccessibleName);
}

MessageTileModel::~MessageTileModel() { _lifetime.invalidate(); }

// The engine and the scope are looked up only now, after the initial QML properties were set.
// Names built by those earlier setters used the English texts, hence the update at the end even
// when no property changed.
void MessageTileModel::componentComplete() {
  _scope = services::providerScopeOrWarn(this, "MessageTileModel");
  if (QQmlEngine* engine = qmlEngine(this)) {
    _localization = l10n::Localization::of(engine);
    if (_localization)
      connect(_localization, &l10n::Localization::languageChanged, this, &MessageTileModel::_updateAccessibleName);
  }
  _updateAccessibleName();
}

// The time is not part of the tile data, so changed does not fire for it and the name has to be
// refreshed here.
void MessageTileModel::setTime(const QString& time) {
  if (time == _time) return;
  _time = time;
  emit timeChanged();
  _updateAccessibleName();
}

MessageContentModel* MessageTileModel::content() const { return _content; }

void MessageTileModel::setContent(MessageContentModel* content) {
  if (content == _content) return;
  // Drops the link to the former content first; otherwise its block changes would go on triggering
  // updates for a tile that no longer shows it.
  QObject::disconnect(_contentConnection);
  _content = content;
  if (_content)
    _contentConnection =
        connect(_content, &MessageContentModel::blocksChanged, this, &MessageTileModel::_updateAccessibleName);
  emit contentChanged();
  _updateAccessibleName();
}

QString MessageTileModel::_tr(const QString& en, const QString& ru) const {
  return _localization ? _localization->text(en, ru) : en;
}

// Joins the parts in reading order. An edited own message "Hi" at 12:30, without header or
// attachment, gives "You, Hi, 12:30, edited, " and then the status label.
void MessageTileModel::_updateAccessibleName() {
  QStringList parts;
  // An incoming message without a sender name adds no part, so the name then starts with whatever
  // comes next.
  if (outgoing()) parts << _tr(QStringLiteral("You"), QStringLiteral("Вы"));
  else if (const QString sender = senderName(); !sender.isEmpty()) parts << sender;
  if (hasForward()) parts << _tr(QStringLiteral("Forwarded from "), QStringLiteral("Переслано от: ")) + forwardAuthor();
  if (hasReply())
    parts << _tr(QStringLiteral("Reply to "), QStringLiteral("Ответ: ")) + replyAuthor() + QStringLiteral(": ") +
                 replyText();
  if (_data) {
    // Only two or more messages count as an album; otherwise the list is built from the tile
    // message alone. attachments() uses the same rule, so the names heard match the entries shown.
    const QList<ChatMessagePtr> items =
        _data->messages().size() >= 2 ? _data->messages() : QList<ChatMessagePtr>{_data->message()};
    for (const ChatMessagePtr& item : items) {
      if (item->attachment()) parts << item->attachment()->name();
    }
  }
  // The content model is asked only when the message has text. If it is missing, already destroyed
  // or still empty, the message's plain text stands in.
  QString shown = hasText() && _content ? _content->plainText() : QString();
  if (shown.isEmpty()) shown = text();
  if (!shown.isEmpty()) parts << shown;
  parts << _time;
  if (edited()) parts << _tr(QStringLiteral("edited"), QStringLiteral("изменено"));
  if (outgoing()) {
    const l10n::LocalizedText label = statusLabel();
    parts << _tr(label.en, label.ru);
  }
  QString name = parts.join(QStringLiteral(", "));
  // Several triggers can arrive for one visible change, and many leave the name as it was;
  // comparing first keeps the signal for real differences.
  if (name == _accessibleName) return;
  _accessibleName = std::move(name);
  emit accessibleNameChanged();
}

// Writing this value back changes nothing: the album may hold just the single message, and setTile
// treats a list shorter than two as no album.
QVariant MessageTileModel::message() const {
  if (!_data) return {};
  return QVariant::fromValue(MessageTileRef{_data->message(), _data->messages()});
}

// A value of another type, or a reference without a message, is ignored and the tile keeps what it
// showed. Past this point the message is not null.
void MessageTileModel::setMessage(const QVariant& value) {
  if (!value.canConvert<MessageTileRef>()) return;
  const MessageTileRef ref = value.value<MessageTileRef>();
  if (!ref.message) return;
  setTile(ref.message, ref.album);
}

void MessageTileModel::setTile(ChatMessagePtr message, QList<ChatMessagePtr> album) {
  // The row hands the same objects again when other rows change: nothing to do then.
  if (_data) {
    // Both sides are normalised before comparing, so an empty album and a list of one mean the
    // same. With [] passed in and [m] stored, both become empty and the message pointers decide;
    // for real albums the member lists decide.
    const QList<ChatMessagePtr> shown = album.size() >= 2 ? album : QList<ChatMessagePtr>{};
    const QList<ChatMessagePtr> current =
        _data->messages().size() >= 2 ? _data->messages() : QList<ChatMessagePtr>{};
    if (shown.isEmpty() && current.isEmpty() && _data->messages().first() == message) return;
    if (!shown.isEmpty() && shown == current) return;
  }
  // Data and capabilities are both replaced before the signal, so a handler never sees a new
  // message with the former message's permissions. The capabilities come from actionMessage(), the
  // other getters mostly from message() or contextMessage().
  _data.emplace(std::move(message), std::move(album));
  _capabilities = MessageCapabilities::of(*_data->actionMessage());
  emit changed();
}

QString MessageTileModel::messageId() const { return _data ? _data->message()->id() : QString(); }
QString MessageTileModel::chatId() const { return _data ? _data->message()->chatId() : QString(); }
bool MessageTileModel::outgoing() const { return _data && _data->message()->outgoing(); }
QString MessageTileModel::senderName() const {
  return _data ? _data->message()->senderName().value_or(QString()) : QString();
}
QString MessageTileModel::text() const { return _data ? _data->message()->text() : QString(); }
QVariant MessageTileModel::formattedText() const {
  return QVariant::fromValue(FormattedTextRef{_data ? _data->message()->formattedText() : FormattedMessageText()});
}
bool MessageTileModel::edited() const { return _data && _data->message()->editedAt().has_value(); }
// Name, icon and label all start from the status of the whole tile; the entries of attachments()
// carry each item's own status instead.
QString MessageTileModel::status() const { return _data ? enumName(_data->status()) : QString(); }
QString MessageTileModel::statusIcon() const { return _data ? messageStatusIcon(_data->status()) : QString(); }
l10n::LocalizedText MessageTileModel::statusLabel() const {
  if (!_data) return {};
  const MessageStatusLabel label = messageStatusLabelTexts(_data->status());
  return {label.en, label.ru};
}

QVariantList MessageTileModel::reactions() const {
  QVariantList list;
  if (!_data) return list;
  for (const MessageReaction& reaction : _data->message()->reactions()) {
    list.append(QVariantMap{{QStringLiteral("emoji"), reaction.emoji},
                            {QStringLiteral("mine"), reaction.mine},
                            {QStringLiteral("count"), reaction.count}});
  }
  return list;
}

// Every header value is read from contextMessage(), and the getters below test hasForward() or
// hasReply() before they dereference the optional.
bool MessageTileModel::hasForward() const { return _data && _data->contextMessage()->forwardedFrom().has_value(); }
bool MessageTileModel::hasReply() const { return _data && _data->contextMessage()->replyTo().has_value(); }
QString MessageTileModel::forwardAuthor() const {
  return hasForward() ? _data->contextMessage()->forwardedFrom()->author : QString();
}
QString MessageTileModel::replyAuthor() const { return hasReply() ? _data->contextMessage()->replyTo()->author() : QString(); }
QString MessageTileModel::replyText() const {
  return hasReply() ? maskSpoilers(_data->contextMessage()->replyTo()->formattedText()) : QString();
}

QVariantMap MessageTileModel::forwardSource() const {
  if (!hasForward()) return {};
  const MessageOrigin& origin = *_data->contextMessage()->forwardedFrom();
  return {{QStringLiteral("chatId"), origin.chatId}, {QStringLiteral("messageId"), origin.messageId}};
}

// A reply is looked up in the context message's own chat, while a forward carries the chat id of
// its origin.
QVariantMap MessageTileModel::replySource() const {
  if (!hasReply()) return {};
  return {{QStringLiteral("chatId"), _data->contextMessage()->chatId()},
          {QStringLiteral("messageId"), _data->contextMessage()->replyTo()->sourceMessageId()}};
}

// Items without an attachment are skipped, so an index in this list need not be an index in the
// album. Use the entry's messageId to find the message.
QVariantList MessageTileModel::attachments() const {
  QVariantList list;
  if (!_data) return list;
  const QList<ChatMessagePtr> items =
      _data->messages().size() >= 2 ? _data->messages() : QList<ChatMessagePtr>{_data->message()};
  for (const ChatMessagePtr& item : items) {
    const MessageAttachmentPtr& attachment = item->attachment();
    if (!attachment) continue;
    // An unknown size is labelled like zero bytes. An image or video sent as a file is not visual,
    // so the view can list it as a document.
    list.append(QVariantMap{{QStringLiteral("name"), attachment->name()},
                            {QStringLiteral("size"), media::mediaSizeLabel(attachment->sizeBytes().value_or(0))},
                            {QStringLiteral("kind"), enumName(attachment->kind())},
                            {QStringLiteral("visual"), !attachment->asFile() &&
                                                           (attachment->kind() == MessageAttachmentKind::image ||
                                                            attachment->kind() == MessageAttachmentKind::video)},
                            {QStringLiteral("aspectRatio"), media::attachmentAspectRatio(*attachment)},
                            {QStringLiteral("attachment"), QVariant::fromValue(attachment)},
                            {QStringLiteral("messageId"), item->id()},
                            // What an album member shows of its own: its action button (from the
                            // member alone) and its delivery status.
                            {QStringLiteral("member"), QVariant::fromValue(MessageTileRef{item, {}})},
                            {QStringLiteral("outgoing"), item->outgoing()},
                            {QStringLiteral("statusIcon"), messageStatusIcon(item->status())},
                            {QStringLiteral("statusEn"), messageStatusLabelTexts(item->status()).en},
                            {QStringLiteral("statusRu"), messageStatusLabelTexts(item->status()).ru}});
  }
  return list;
}

// An album fills the width whatever its members are. A single attachment does so unless it was
// sent as a file or is of the file kind, which makes this wider than the visual flag: other kinds
// pass too.
bool MessageTileModel::fillWidth() const {
  if (!_data) return false;
  if (_data->messages().size() >= 2) return true;
  const MessageAttachmentPtr& attachment = _data->message()->attachment();
  return attachment && !attachment->asFile() && attachment->kind() != MessageAttachmentKind::file;
}

// Only a lone message of unformatted text qualifies. A plain "Hi" passes; the same text with one
// entity, a quote, a forward header or an attachment does not.
bool MessageTileModel::inlineMetadataAllowed() const {
  if (!_data || _data->messages().size() != 1) return false;
  const ChatMessage& message = *_data->message();
  return !message.attachment() && message.formattedText().entities().isEmpty() && !message.replyTo() &&
         !message.forwardedFrom();
}

bool MessageTileModel::gapAboveText() const {
  return _data && (_data->message()->attachment() || _data->messages().size() >= 2);
}

void MessageTileModel::retry() {
  if (!_data || !_scope || !_capabilities.retry) return;
  QStringList failed;
  // The capability speaks for the tile, the status for each message: in an album of three with one
  // failed item, only that item's id is sent again.
  for (const ChatMessagePtr& item : _data->messages()) {
    if (item->status() == ChatMessageStatus::failed) failed << item->id();
  }
  // The ids are collected before the coroutine starts, so later changes to the tile do not affect
  // a running retry. The task is not awaited; QCoro starts it at once and dropping it does not
  // cancel it.
  retryMessages(_scope->read(chatTimelineProvider(chatId()).controller()), failed);
}

void MessageTileModel::toggleReaction(const QString& emoji) {
  if (!_data || !_scope || !_capabilities.react) return;
  // The chat and message ids are read now and handed over as copies, so the reaction stays with
  // this message even if the row shows another one before the call finishes.
  toggle(_scope->read(chatTimelineProvider(chatId()).controller()), messageId(), emoji);
}

}  // namespace velmo::chats

#include "moc_message_tile_model.cpp"
