#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <functional>

namespace velmo::chats {

// Given the ids of every referenced attachment asset; collects the assets nobody references.
using AssetReferencesAction = std::function<QCoro::Task<void>(QSet<QString>)>;

// The written data of an account on its way to the vault. Offered only by repositories that keep
// an account's workspace there (the stored repository); callers test for it with dynamic_cast.
class WorkspaceFlushRepository {
 public:
  virtual ~WorkspaceFlushRepository() = default;
  // The workspace's pending writes, then the drafts' last queued save. Never starts a restore.
  virtual QCoro::Task<void> flush() = 0;
  // Calls the action with the attachment and thumbnail asset ids of every stored message and of
  // the messages kept by pending operations, while no write can add a reference. A workspace that
  // was never restored calls nothing: an empty set would make every stored asset look unused.
  virtual QCoro::Task<void> withAssetReferences(AssetReferencesAction action) = 0;
};

}  // namespace velmo::chats
