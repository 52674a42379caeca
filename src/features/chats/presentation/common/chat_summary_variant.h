#pragma once

#include "features/chats/domain/chat_summary.h"

#include <QVariantMap>

namespace velmo::chats {

// The summary of a chat as the conversation views read it: id, name, initials, kind ("direct",
// "group" or "saved"), imageAsset ("" for none), imageSource (a qrc URL or ""), pinnedMessage
// ("" for none).
QVariantMap summaryToVariant(const ChatSummaryPtr& summary);

}  // namespace velmo::chats
