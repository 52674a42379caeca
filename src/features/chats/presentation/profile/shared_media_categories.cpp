/*
 * Sorts attachments into five categories and derives names, labels, icons, links and counts from
 * them. The functions keep no state and work from their arguments alone. Entry lists and
 * attachment counts both go through sharedMediaMatches, so a category's count agrees with its list
 * for the same messages. Links take another path: they come from the entities of message texts,
 * not from attachments.
 */
#include "features/chats/presentation/profile/shared_media_categories.h"

#include "features/chats/presentation/common/chat_labels.h"
#include "l10n/app_localizations.h"

#include <QSet>

namespace velmo::chats {

QString sharedMediaCategoryName(SharedMediaCategory category) {
  switch (category) {
    case SharedMediaCategory::media:
      return QStringLiteral("media");
    case SharedMediaCategory::files:
      return QStringLiteral("files");
    case SharedMediaCategory::music:
      return QStringLiteral("music");
    case SharedMediaCategory::voice:
      return QStringLiteral("voice");
    case SharedMediaCategory::links:
      // The links case leaves the switch and shares the final return, so a value outside the enum
      // also gets an answer. The label and icon switches below are built the same way.
      break;
  }
  return QStringLiteral("links");
}

std::optional<SharedMediaCategory> sharedMediaCategoryFromName(const QString& name) {
  // Searches by the names that sharedMediaCategoryName gives, so each spelling is kept in one
  // place. The match is exact: "media" is found, while "Media" and an empty name give none.
  for (SharedMediaCategory category : kSharedMediaCategories) {
    if (sharedMediaCategoryName(category) == name) return category;
  }
  return std::nullopt;
}

QString sharedMediaCategoryLabel(SharedMediaCategory category, const l10n::AppLocalizations& catalogue) {
  switch (category) {
    case SharedMediaCategory::media:
      return catalogue.text(QStringLiteral("Media"), QStringLiteral("Медиа"));
    case SharedMediaCategory::files:
      return catalogue.text(QStringLiteral("Files"), QStringLiteral("Файлы"));
    case SharedMediaCategory::music:
      return catalogue.text(QStringLiteral("Music"), QStringLiteral("Музыка"));
    case SharedMediaCategory::voice:
      return catalogue.text(QStringLiteral("Voice messages"), QStringLiteral("Голосовые"));
    case SharedMediaCategory::links:
      break;
  }
  return catalogue.text(QStringLiteral("Links"), QStringLiteral("Ссылки"));
}

VelmoIconName sharedMediaCategoryIcon(SharedMediaCategory category) {
  switch (category) {
    case SharedMediaCategory::media:
      return VelmoIconName::image;
    case SharedMediaCategory::files:
      return VelmoIconName::file;
    case SharedMediaCategory::music:
      return VelmoIconName::play;
    case SharedMediaCategory::voice:
      return VelmoIconName::mic;
    case SharedMediaCategory::links:
      break;
  }
  return VelmoIconName::link;
}

bool sharedMediaMatches(SharedMediaCategory category, const MessageAttachment& attachment) {
  // The effective kind decides, so lists and counts follow the same reading of an attachment.
  // Media is the one category that takes two kinds, images and videos.
  const MessageAttachmentKind kind = effectiveKind(attachment);
  switch (category) {
    case SharedMediaCategory::media:
      return kind == MessageAttachmentKind::image || kind == MessageAttachmentKind::video;
    case SharedMediaCategory::files:
      return kind == MessageAttachmentKind::file;
    case SharedMediaCategory::music:
      return kind == MessageAttachmentKind::audio;
    case SharedMediaCategory::voice:
      return kind == MessageAttachmentKind::voice;
    case SharedMediaCategory::links:
      break;
  }
  return false;
}

QStringList sharedMediaLinks(const QList<ChatMessagePtr>& messages) {
  QStringList links;
  // The set only answers whether a target was met before; the list keeps the order, which a QSet
  // does not. Targets a, b, a give the list a, b.
  QSet<QString> seen;
  for (const ChatMessagePtr& message : messages) {
    if (!message) continue;
    for (const TextEntity& entity : message->formattedText().entities()) {
      // A link entity without a target is passed over here, because the next line dereferences the
      // optional.
      if (entity.type() != TextEntityType::link || !entity.url()) continue;
      const QString& url = *entity.url();
      if (seen.contains(url)) continue;
      seen.insert(url);
      links << url;
    }
  }
  return links;
}

QList<ChatMessagePtr> sharedMediaMessages(const QList<ChatMessagePtr>& messages, SharedMediaCategory category) {
  QList<ChatMessagePtr> matching;
  for (const ChatMessagePtr& message : messages) {
    // Null messages and messages without an attachment are ruled out before the dereference, so
    // callers can use the attachments of the result without testing again.
    if (message && message->attachment() && sharedMediaMatches(category, *message->attachment())) matching << message;
  }
  return matching;
}

SharedMediaCounts countSharedMedia(const QList<ChatMessagePtr>& messages) {
  // The braces set every slot to zero; the loop only increments, so it relies on that start.
  SharedMediaCounts counts{};
  for (const ChatMessagePtr& message : messages) {
    if (!message || !message->attachment()) continue;
    for (std::size_t i = 0; i < kSharedMediaCategories.size(); ++i) {
      if (sharedMediaMatches(kSharedMediaCategories[i], *message->attachment())) {
        ++counts[i];
        // The first matching category ends the search, so an attachment adds to one count at most.
        break;
      }
    }
  }
  // Links count distinct targets, not messages: one photo and two messages with the same link give
  // media 1 and links 1. This slot is found by enum value but the others by array position, so the
  // enum and kSharedMediaCategories must keep the same order.
  counts[std::size_t(SharedMediaCategory::links)] = int(sharedMediaLinks(messages).size());
  return counts;
}

QString sharedMediaCountText(int count, const SharedMediaState& state) {
  if (!state.loaded) return QStringLiteral("\u2014");
  // A zero can carry the plus too: "0+" means that the loaded pages hold nothing of the category,
  // while older ones might.
  return QString::number(count) + (state.nextBeforeId ? QStringLiteral("+") : QString());
}

QString sharedMediaCountTooltip(SharedMediaCategory category, const SharedMediaState& state,
                                const l10n::AppLocalizations& catalogue) {
  // These are the conditions under which sharedMediaCountText gives a dash or a plus; the two
  // functions have to change together.
  if (!state.loaded || state.nextBeforeId) {
    return catalogue.text(QStringLiteral("Count in the loaded history. Load more to include earlier materials."),
                          QStringLiteral("Количество в загруженной истории. Загрузите ещё, чтобы учесть более ранние материалы."));
  }
  return sharedMediaCategoryLabel(category, catalogue);
}

}  // namespace velmo::chats
