#pragma once

// What one message tile shows and does: built from the row's message and album (a MessageTileRef)
// and the row's busy flag; the tile's commands (retry, reactions) go to the chat's timeline.

#include "core/async/lifetime.h"
#include "features/chats/presentation/message_text/message_tile_data.h"
#include "l10n/app_localizations.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmo::state {
class ProviderScope;
}
namespace velmo::l10n {
class Localization;
}

namespace velmo::chats {

class MessageContentModel;

class MessageTileModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_MOC_INCLUDE("features/chats/presentation/message_views/message_content_model.h")
  // A MessageTileRef.
  Q_PROPERTY(QVariant message READ message WRITE setMessage NOTIFY changed)
  Q_PROPERTY(QString messageId READ messageId NOTIFY changed)
  Q_PROPERTY(QString chatId READ chatId NOTIFY changed)
  Q_PROPERTY(bool outgoing READ outgoing NOTIFY changed)
  Q_PROPERTY(QString senderName READ senderName NOTIFY changed)
  // The plain text of the tile message (the bubble measures it for inline metadata).
  Q_PROPERTY(QString text READ text NOTIFY changed)
  // A FormattedTextRef of the tile message's text.
  Q_PROPERTY(QVariant formattedText READ formattedText NOTIFY changed)
  Q_PROPERTY(bool hasText READ hasText NOTIFY changed)
  Q_PROPERTY(bool edited READ edited NOTIFY changed)
  // The aggregate delivery status: its name, icon and label.
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QString statusIcon READ statusIcon NOTIFY changed)
  Q_PROPERTY(velmo::l10n::LocalizedText statusLabel READ statusLabel NOTIFY changed)
  Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
  Q_PROPERTY(bool canReact READ canReact NOTIFY changed)
  Q_PROPERTY(bool canReply READ canReply NOTIFY changed)
  Q_PROPERTY(bool canCopy READ canCopy NOTIFY changed)
  // {emoji, mine, count} in stored order.
  Q_PROPERTY(QVariantList reactions READ reactions NOTIFY changed)
  Q_PROPERTY(bool hasContextHeader READ hasContextHeader NOTIFY changed)
  Q_PROPERTY(QString forwardAuthor READ forwardAuthor NOTIFY changed)
  Q_PROPERTY(QString replyAuthor READ replyAuthor NOTIFY changed)
  // The quote with spoilers masked.
  Q_PROPERTY(QString replyText READ replyText NOTIFY changed)
  Q_PROPERTY(bool hasForward READ hasForward NOTIFY changed)
  Q_PROPERTY(bool hasReply READ hasReply NOTIFY changed)
  // {name, size, kind, visual, attachment} per attachment: one for a message with an attachment, one per album item.
  Q_PROPERTY(QVariantList attachments READ attachments NOTIFY changed)
  Q_PROPERTY(bool fillWidth READ fillWidth NOTIFY changed)
  Q_PROPERTY(bool inlineMetadataAllowed READ inlineMetadataAllowed NOTIFY changed)
  // The text view sits 8 px under an attachment part.
  Q_PROPERTY(bool gapAboveText READ gapAboveText NOTIFY changed)
  // The row's time and the text view's model, for the accessible name.
  Q_PROPERTY(QString time READ time WRITE setTime NOTIFY timeChanged)
  Q_PROPERTY(velmo::chats::MessageContentModel* content READ content WRITE setContent NOTIFY contentChanged)
  // What a screen reader hears for the tile, in the engine's language: who wrote it (own messages
  // too, so a direct chat reads who said what), the forward origin, the reply quote, the
  // attachments' names, the text as `content` shows it (masks and dates as shown; else the
  // message's own), the time, "edited" and an outgoing message's status. Built here and not in a
  // binding: a history binds many rows one after another, and a script built its parts anew for
  // each of them.
  Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY accessibleNameChanged)

 public:
  explicit MessageTileModel(QObject* parent = nullptr);
  ~MessageTileModel() override;

  QVariant message() const;
  void setMessage(const QVariant& value);
  void setTile(ChatMessagePtr message, QList<ChatMessagePtr> album = {});
  const std::optional<MessageTileData>& data() const { return _data; }

  QString messageId() const;
  QString chatId() const;
  bool outgoing() const;
  QString senderName() const;
  QString text() const;
  QVariant formattedText() const;
  bool hasText() const { return !text().isEmpty(); }
  bool edited() const;
  QString status() const;
  QString statusIcon() const;
  l10n::LocalizedText statusLabel() const;
  bool canRetry() const { return _capabilities.retry; }
  bool canReact() const { return _capabilities.react; }
  bool canReply() const { return _capabilities.reply; }
  bool canCopy() const { return _capabilities.copy; }
  QVariantList reactions() const;
  bool hasForward() const;
  bool hasReply() const;
  bool hasContextHeader() const { return hasForward() || hasReply(); }
  QString forwardAuthor() const;
  QString replyAuthor() const;
  QString replyText() const;
  QVariantList attachments() const;
  bool fillWidth() const;
  bool inlineMetadataAllowed() const;
  bool gapAboveText() const;
  QString time() const { return _time; }
  void setTime(const QString& time);
  MessageContentModel* content() const;
  void setContent(MessageContentModel* content);
  QString accessibleName() const { return _accessibleName; }

  // Resends the tile's failed messages.
  Q_INVOKABLE void retry();
  // Adds or removes the user's own reaction on the tile message.
  Q_INVOKABLE void toggleReaction(const QString& emoji);
  // The chat and message a header tap opens: the forward origin, or the reply's source.
  Q_INVOKABLE QVariantMap forwardSource() const;
  Q_INVOKABLE QVariantMap replySource() const;

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void changed();
  void timeChanged();
  void contentChanged();
  void accessibleNameChanged();

 private:
  // Takes the accessible name its inputs give now (signalled only when it differs).
  void _updateAccessibleName();
  QString _tr(const QString& en, const QString& ru) const;

  std::optional<MessageTileData> _data;
  QString _time;
  QPointer<MessageContentModel> _content;
  QMetaObject::Connection _contentConnection;
  QPointer<l10n::Localization> _localization;
  QString _accessibleName;
  MessageCapabilities _capabilities;
  state::ProviderScope* _scope = nullptr;
  async::LifetimeGuard _lifetime;
};


}  // namespace velmo::chats
