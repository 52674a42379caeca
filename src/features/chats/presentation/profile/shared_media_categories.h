#pragma once

// What a chat's profile shows of the things shared in the chat: five categories with their
// matching rules, the links of message texts, the counts per category and the texts of a count.
// Everything covers the messages loaded so far (SharedMediaState), never the whole history.

#include "core/controls/icon_name.h"
#include "features/chats/application/shared_media_controller.h"
#include "features/chats/domain/chat_message.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace velmo::l10n {
class AppLocalizations;
}

namespace velmo::chats {

// In the order of every list of categories.
enum class SharedMediaCategory { media, files, music, voice, links };

inline constexpr std::array<SharedMediaCategory, 5> kSharedMediaCategories = {
    SharedMediaCategory::media, SharedMediaCategory::files, SharedMediaCategory::music, SharedMediaCategory::voice,
    SharedMediaCategory::links};

// "media", "files", "music", "voice" or "links": the key of the category in objectNames and QML.
QString sharedMediaCategoryName(SharedMediaCategory category);
std::optional<SharedMediaCategory> sharedMediaCategoryFromName(const QString& name);
QString sharedMediaCategoryLabel(SharedMediaCategory category, const l10n::AppLocalizations& catalogue);
VelmoIconName sharedMediaCategoryIcon(SharedMediaCategory category);
// Whether the attachment belongs to the category. An attachment sent as a file is a file in every
// rule, so each attachment belongs to exactly one of the first four; none belongs to `links`.
bool sharedMediaMatches(SharedMediaCategory category, const MessageAttachment& attachment);

// The link targets of the messages' texts, in message and then entity order, each distinct text
// once (compared exactly, so letter case counts), in the order of first appearance.
QStringList sharedMediaLinks(const QList<ChatMessagePtr>& messages);

// The loaded messages whose attachment belongs to the category, in message order. The messages
// stay with their attachments: the gallery tells where an item was sent, and by whom, from them.
QList<ChatMessagePtr> sharedMediaMessages(const QList<ChatMessagePtr>& messages, SharedMediaCategory category);

// The number of loaded entries per category, indexed like kSharedMediaCategories.
using SharedMediaCounts = std::array<int, kSharedMediaCategories.size()>;
SharedMediaCounts countSharedMedia(const QList<ChatMessagePtr>& messages);

// The count as shown: "—" before the first successful load, then the number, with "+" while
// older messages may still hold more.
QString sharedMediaCountText(int count, const SharedMediaState& state);
// The tooltip of that count: a note on the loaded history while the count is "—" or ends in "+",
// the category's label once it is complete.
QString sharedMediaCountTooltip(SharedMediaCategory category, const SharedMediaState& state,
                                const l10n::AppLocalizations& catalogue);

}  // namespace velmo::chats
