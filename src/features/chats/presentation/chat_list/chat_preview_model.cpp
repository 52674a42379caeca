/*
 * Feeds a QML preview with one chat's messages from a provider. Nothing is subscribed until QML
 * has completed the object and a scope was found; from then on a new chat id replaces the
 * subscription. Results land in _page, and status() and messages() derive their values from it on
 * demand, with pageChanged telling QML to read them again.
 */
#include "features/chats/presentation/chat_list/chat_preview_model.h"

#include "core/errors/errors.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/domain/formatted_message_text.h"
#include "features/chats/presentation/common/chat_date_texts.h"
#include "features/chats/presentation/message_views/message_refs.h"

#include <algorithm>

namespace velmo::chats {

double chatPreviewCardHeight(double availableHeight) { return std::clamp(availableHeight * 52 / 100, 260.0, 420.0); }

ChatPreviewModel::ChatPreviewModel(QObject* parent) : QObject(parent) {}

void ChatPreviewModel::setChatId(const QString& chatId) {
  if (chatId == _chatId) return;
  _chatId = chatId;
  emit chatIdChanged();
  subscribe();
}

// messages() reads _group for the sender names, so a change must also announce the page, though no
// new page is fetched.
void ChatPreviewModel::setGroup(bool group) {
  if (group == _group) return;
  _group = group;
  emit groupChanged();
  emit pageChanged();
}

void ChatPreviewModel::componentComplete() {
  _complete = true;
  _scope = services::providerScopeOrWarn(this, "ChatPreviewModel");
  subscribe();
}

// Calls made while QML still sets the initial properties return at the first check;
// componentComplete() then subscribes with the final id.
void ChatPreviewModel::subscribe() {
  if (!_complete || !_scope) return;
  _subscription = {};
  // Reset first, so an empty id or a throw leaves no messages of the previous chat.
  _page = {};
  if (!_chatId.isEmpty()) {
    try {
      _subscription = _scope->subscribe(chatPreviewProvider(_chatId), [this](const auto&, const auto& next) {
        _page = next;
        emit pageChanged();
      });
      _page = _subscription.read();
    } catch (const std::exception& error) {
      ErrorReporter::report(error, QStringLiteral("chat preview"));
    }
  }
  emit pageChanged();
}

QString ChatPreviewModel::status() const {
  if (_page.isData()) return QStringLiteral("data");
  if (_page.hasError()) return QStringLiteral("error");
  return QStringLiteral("loading");
}

QVariantList ChatPreviewModel::messages() const {
  QVariantList list;
  if (!_page.isData()) return list;
  const ChatDateTexts texts = ChatDateTexts::forObject(this);
  const QList<ChatMessagePtr>& page = _page.value().messages;
  for (const ChatMessagePtr& message : page) {
    const bool named = _group && !message->outgoing();
    list << QVariantMap{{QStringLiteral("id"), message->id()},
                        {QStringLiteral("text"), QVariant::fromValue(FormattedTextRef{message->formattedText()})},
                        {QStringLiteral("plain"), maskSpoilers(message->formattedText())},
                        {QStringLiteral("time"), texts.messageTime(message->createdAt())},
                        {QStringLiteral("outgoing"), message->outgoing()},
                        {QStringLiteral("senderName"), named ? message->senderName().value_or(QString()) : QString()}};
  }
  return list;
}

void ChatPreviewModel::retry() {
  if (!_scope || _chatId.isEmpty()) return;
  // Leaves _page and _subscription alone; a fresh page arrives through the callback set in
  // subscribe().
  _scope->invalidate(chatPreviewProvider(_chatId));
}

}  // namespace velmo::chats

#include "moc_chat_preview_model.cpp"
