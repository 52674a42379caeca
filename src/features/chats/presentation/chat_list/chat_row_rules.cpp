/*
 * Decides what a chat row shows, offers and says, as functions of the chat summary and a few
 * display inputs that keep no state of their own. Unread state for the action label and icon is
 * judged in one place, isChatUnread(), so the two agree. The row mark picks a single state by
 * priority, while the spoken label lists the states that apply side by side. Row height is
 * computed from text metrics and does not depend on the chat.
 */
#include "features/chats/presentation/chat_list/chat_row_rules.h"

#include "core/theme/typography.h"
#include "features/chats/presentation/common/chat_date_texts.h"
#include "features/chats/presentation/common/chat_labels.h"
#include "features/chats/presentation/common/spoken_text.h"
#include "features/chats/presentation/message_text/message_tile_data.h"

#include <cmath>

namespace velmo::chats {

namespace {

using l10n::LocalizedText;

// Whole pixels up, without letting the float noise of a product such as 11 × 16/11 add a pixel.
int ceilPixels(double value) { return int(std::ceil(value - 1e-6)); }

}  // namespace

QList<ChatAction> chatMenuActions() {
  return {ChatAction::profile, ChatAction::copy,    ChatAction::unread, ChatAction::pin,
          ChatAction::mute,    ChatAction::archive, ChatAction::delete_};
}

QList<ChatAction> chatRowActions() {
  return {ChatAction::unread, ChatAction::pin, ChatAction::mute, ChatAction::archive, ChatAction::delete_};
}

// The swipe row passes these strings to QML and matches the ones it gets back against them, so
// they must stay distinct and agree with the view's.
QString chatActionName(ChatAction action) {
  switch (action) {
    case ChatAction::open: return QStringLiteral("open");
    case ChatAction::profile: return QStringLiteral("profile");
    case ChatAction::copy: return QStringLiteral("copy");
    case ChatAction::unread: return QStringLiteral("unread");
    case ChatAction::pin: return QStringLiteral("pin");
    case ChatAction::mute: return QStringLiteral("mute");
    case ChatAction::archive: return QStringLiteral("archive");
    case ChatAction::delete_: return QStringLiteral("delete");
  }
  return {};
}

QList<MessageAttachmentPtr> chatRowMiniatures(const ChatSummary& summary) {
  // A non-empty album wins outright: when it holds no picture or video the result is empty, and
  // the single attachment is not tried.
  const QList<MessageAttachmentPtr> candidates =
      !summary.previewAttachments().isEmpty() ? summary.previewAttachments()
      : summary.previewAttachment()           ? QList<MessageAttachmentPtr>{summary.previewAttachment()}
                                              : QList<MessageAttachmentPtr>{};
  QList<MessageAttachmentPtr> shown;
  for (const MessageAttachmentPtr& attachment : candidates) {
    // Counts accepted attachments, not candidates: a null, an image, a video and another image
    // give the first image and the video.
    if (shown.size() == 2) break;
    if (!attachment) continue;
    const MessageAttachmentKind kind = effectiveKind(*attachment);
    if (kind == MessageAttachmentKind::image || kind == MessageAttachmentKind::video) shown << attachment;
  }
  return shown;
}

bool isChatUnread(const ChatSummary& summary) { return summary.unread() > 0 || summary.markedUnread(); }

// Toggles are named for what the action will do, not for the current state: a muted chat gets
// "Unmute notifications".
LocalizedText ChatActionPresentation::label(ChatAction action, const ChatSummary& summary) {
  switch (action) {
    case ChatAction::open: return {QStringLiteral("Open chat"), QStringLiteral("Открыть чат")};
    case ChatAction::profile: return {QStringLiteral("Open profile"), QStringLiteral("Открыть профиль")};
    case ChatAction::copy: return {QStringLiteral("Copy name"), QStringLiteral("Скопировать имя")};
    case ChatAction::unread:
      return isChatUnread(summary) ? LocalizedText{QStringLiteral("Mark as read"), QStringLiteral("Отметить прочитанным")}
                                   : LocalizedText{QStringLiteral("Mark as unread"), QStringLiteral("Отметить непрочитанным")};
    case ChatAction::pin:
      return summary.pinned() ? LocalizedText{QStringLiteral("Unpin chat"), QStringLiteral("Открепить чат")}
                              : LocalizedText{QStringLiteral("Pin chat"), QStringLiteral("Закрепить чат")};
    case ChatAction::mute:
      return summary.muted()
                 ? LocalizedText{QStringLiteral("Unmute notifications"), QStringLiteral("Включить уведомления")}
                 : LocalizedText{QStringLiteral("Mute notifications"), QStringLiteral("Отключить уведомления")};
    case ChatAction::archive:
      return summary.archived() ? LocalizedText{QStringLiteral("Unarchive chat"), QStringLiteral("Вернуть из архива")}
                                : LocalizedText{QStringLiteral("Archive chat"), QStringLiteral("Архивировать чат")};
    case ChatAction::delete_: return {QStringLiteral("Delete chat"), QStringLiteral("Удалить чат")};
  }
  return {};
}

VelmoIconName ChatActionPresentation::icon(ChatAction action, const ChatSummary& summary) {
  switch (action) {
    case ChatAction::open: return VelmoIconName::chat;
    case ChatAction::profile: return VelmoIconName::user;
    case ChatAction::copy: return VelmoIconName::copy;
    // Uses the same test as the label, so a chat with only the user's own mark also gets the
    // check.
    case ChatAction::unread: return isChatUnread(summary) ? VelmoIconName::check : VelmoIconName::mail;
    case ChatAction::pin: return VelmoIconName::pin;
    case ChatAction::mute: return summary.muted() ? VelmoIconName::bell : VelmoIconName::bellOff;
    case ChatAction::archive: return summary.archived() ? VelmoIconName::back : VelmoIconName::archive;
    case ChatAction::delete_: return VelmoIconName::delete_;
  }
  return VelmoIconName::chat;
}

// Adds the title line, the taller of preview and meta, and 28 pixels of fixed space, then applies
// a floor of 80 on desktop or 84 on mobile. Each line is rounded up before the sum, so the total
// covers whole-pixel lines. With the default label on desktop, scale 1 gives 19 + 20 + 28 = 67, so
// 80; scale 2 gives 38 + 36 + 28 = 102.
int chatRowExtent(bool desktop, double textScale, std::optional<double> labelSize,
                  std::optional<double> labelLineMultiple) {
  const int title = ceilPixels((desktop ? 15 : 16) * textScale * 1.25);
  const int preview = ceilPixels((desktop ? 13 : 14) * textScale * 1.3);
  const int meta = ceilPixels(labelSize.value_or(11) * textScale * labelLineMultiple.value_or(1.42)) + 4;
  const int content = title + std::max(preview, meta) + 4 + 24;
  return std::max(desktop ? 80 : 84, content);
}

int chatRowExtent(bool desktop, double textScale) {
  const auto& label = theme::VelmoTypography::style(theme::VelmoTextRole::labelMedium);
  return chatRowExtent(desktop, textScale, label.size, label.lineMultiple);
}

// A muted chat with three unread messages shows the badge, and a muted, pinned one shows the muted
// mark. The states hidden this way are still spoken by chatRowAccessibleLabel().
ChatRowIndicator chatRowIndicator(const ChatSummary& summary) {
  if (summary.unread() > 0) return ChatRowIndicator::badge;
  if (summary.markedUnread()) return ChatRowIndicator::unreadDot;
  if (summary.muted()) return ChatRowIndicator::muted;
  if (summary.pinned()) return ChatRowIndicator::pinned;
  return ChatRowIndicator::none;
}

QString chatRowDraftText(const QString& draft, const l10n::AppLocalizations& catalogue) {
  if (draft.isEmpty()) return {};
  return catalogue.text(QStringLiteral("Draft: "), QStringLiteral("Черновик: ")) + draft;
}

QString chatRowAccessibleLabel(const ChatSummary& summary, const QString& draft, const QString& rowTime,
                               const l10n::AppLocalizations& catalogue) {
  QStringList parts;
  // Empty parts are dropped here, so a missing time or preview adds no blank sentence.
  const auto add = [&parts](const QString& part) {
    if (!part.isEmpty()) parts << part;
  };
  add(ChatLabels::displayName(summary, catalogue));
  add(draft.isEmpty() ? ChatLabels::displayPreviewSemantics(summary, catalogue) : chatRowDraftText(draft, catalogue));
  add(rowTime);
  // Both values may be absent. An unknown direction counts as not outgoing, and then no delivery
  // status is spoken.
  if (summary.latestMessageOutgoing().value_or(false) && summary.latestMessageStatus()) {
    const auto status = messageStatusLabelTexts(*summary.latestMessageStatus());
    add(catalogue.text(status.en, status.ru));
  }
  if (summary.unread() > 0) add(catalogue.unreadMessages(summary.unread()));
  // The mark is spoken only at a count of zero, since a count already says that the chat is
  // unread.
  if (summary.markedUnread() && summary.unread() == 0) {
    add(catalogue.text(QStringLiteral("Marked as unread"), QStringLiteral("Отмечен непрочитанным")));
  }
  if (summary.muted()) add(catalogue.text(QStringLiteral("Notifications muted"), QStringLiteral("Уведомления выключены")));
  if (summary.pinned()) add(catalogue.text(QStringLiteral("Pinned"), QStringLiteral("Закреплён")));
  return joinSpokenSentences(parts);
}

QString chatRowAccessibleLabel(const ChatSummary& summary, const QString& draft, const ChatDateTexts& texts,
                               const l10n::AppLocalizations& catalogue) {
  return chatRowAccessibleLabel(summary, draft, ChatLabels::displayTime(summary, texts), catalogue);
}

l10n::LocalizedText chatRowSwipeHint() {
  return {QStringLiteral("Swipe inside a row for actions. Swipe from an edge or over the tabs to switch folders."),
          QStringLiteral("Свайп внутри строки открывает действия. Свайп от края или по вкладкам переключает папки.")};
}

}  // namespace velmo::chats
