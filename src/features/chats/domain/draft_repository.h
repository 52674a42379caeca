#pragma once

#include "core/collections/ordered_map.h"
#include "features/chats/domain/formatted_message_text.h"

#include <QCoroTask>
#include <QString>

namespace velmo::chats {

// Chat id → the unsent composer text of that chat, in order.
using DraftMap = OrderedMap<QString, FormattedMessageText>;

// The composer drafts of an account, kept apart from its messages. Offered only by repositories
// that store them (the stored repository of a signed-in account); the in-memory engine keeps no
// drafts. Callers test for it with dynamic_cast.
class DraftRepository {
 public:
  virtual ~DraftRepository() = default;
  // The stored drafts (saves still queued are not waited for); empty when none were stored.
  virtual QCoro::Task<DraftMap> loadDrafts() = 0;
  // Replaces the stored drafts by these, after every earlier save.
  virtual QCoro::Task<void> saveDrafts(DraftMap drafts) = 0;
};

}  // namespace velmo::chats
