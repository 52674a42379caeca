#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

#include "core/async/shared_future.h"
#include "core/collections/ordered_map.h"
#include "core/storage/storage_providers.h"
#include "features/chats/domain/formatted_message_text.h"

namespace velmo::chats {

// Chat id → the unsent composer text of that chat, in order.
using DraftMap = OrderedMap<QString, FormattedMessageText>;

// The composer drafts of one account: one "drafts" record in its vault, apart from the workspace
// journal. The record is a JSON object without a version: each key a chat id, each value the text
// record {"text", "entities"}; it always holds the complete set (a chat missing from it has no
// draft).
//
// Saves run one at a time in call order on the store's own chain; a failed save does not hold up
// the next. Coding runs in background workers.
class LocalDraftStore {
 public:
  static inline const QString kRecord = QStringLiteral("drafts");

  explicit LocalDraftStore(storage::PendingVault vault);
  LocalDraftStore(const LocalDraftStore&) = delete;
  LocalDraftStore& operator=(const LocalDraftStore&) = delete;

  // Replaces the record by these drafts, after every earlier save. Vault failures are raised; a
  // record that exists but cannot be opened (another key) is left as it is, and the save fails
  // with the read's error.
  QCoro::Task<void> save(DraftMap drafts);
  // What the record holds now (queued saves are not waited for); empty without a record. A record
  // that is not valid UTF-8 JSON, or whose top value or any value is not a valid text record, fails
  // as a whole.
  QCoro::Task<DraftMap> load();
  // Completes when the last save queued so far has finished, whether it succeeded or not.
  QCoro::Task<void> waitForWrites();

  // The record's bytes and back (pure, any thread).
  static QByteArray encodeDrafts(const DraftMap& drafts);
  static DraftMap decodeDrafts(QByteArrayView bytes);

 private:
  struct Core {
    storage::PendingVault vault;
    async::SharedFuture<void> tail = async::SharedFuture<void>::ready();
    // The vault under which the record was last seen to open (or to be absent): its saves need not
    // look again.
    std::weak_ptr<storage::LocalVault> opensUnder;
  };
  std::shared_ptr<Core> _core;
};

}  // namespace velmo::chats
