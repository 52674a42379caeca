#include "features/chats/presentation/common/chat_summary_variant.h"

#include "core/controls/control_rules.h"
#include "features/chats/domain/enum_names.h"

namespace velmo::chats {

QVariantMap summaryToVariant(const ChatSummaryPtr& summary) {
  if (!summary) return {};
  const QString asset = summary->imageAsset().value_or(QString());
  return {{QStringLiteral("id"), summary->id()},
          {QStringLiteral("name"), summary->name()},
          {QStringLiteral("initials"), summary->initials()},
          {QStringLiteral("kind"), enumName(summary->kind())},
          {QStringLiteral("imageAsset"), asset},
          {QStringLiteral("imageSource"), controls::assetSource(asset)},
          {QStringLiteral("pinnedMessage"), summary->pinnedMessage().value_or(QString())},
          {QStringLiteral("preview"), summary->preview()},
          {QStringLiteral("unread"), summary->unread()}};
}

}  // namespace velmo::chats
