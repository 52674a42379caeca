#pragma once

#include "core/time/date_time.h"
#include "features/chats/domain/attachment_repository.h"
#include "features/chats/domain/prepared_attachment.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace velmo::chats {

namespace detail {
struct StagingAreaState;
}

// The ordered staged items of one preparation session, and the release of their stored assets.
// Items keep the very attachment object the store returned: only that object owns its assets.
//
// A handle: copies share one area, and every operation keeps what it needs alive by itself, so
// an import may still finish storing after the session that owns the area is gone. The change
// callback runs when an item is staged, moved or removed and when the file mode is set, never
// when releaseAll empties the list.
class AttachmentStagingArea {
 public:
  using StagedCallback = std::function<void(const StagedAttachment&)>;

  AttachmentStagingArea(std::shared_ptr<AttachmentRepository> repository, std::shared_ptr<const Clock> clock,
                        std::function<void()> onChange);

  // Stores the draft and stages it with a new id and the current file mode; `onStaged` gets the
  // new item. Once the area stops accepting, the stored draft is released at once instead (and
  // the release's failure is the caller's). A failed store stages nothing.
  QCoro::Task<void> storeDraft(AttachmentDraft draft, StagedCallback onStaged = nullptr) const;

  QList<StagedAttachment> items() const;
  bool fileMode() const;
  bool isAccepting() const;

  // Takes the item out at `from` and inserts it at `to` of the shortened list; equal indices do
  // nothing. ArgumentError for an index outside the list.
  void move(qsizetype from, qsizetype to) const;
  // Takes the first item with the id out of the list and releases its assets; the release's
  // failure is the caller's (the item stays remembered for releaseAll). An unknown id does nothing.
  QCoro::Task<void> remove(QString id) const;
  // Every item, and every item staged from now on, gets `asFile` = value (same id, same object).
  void setFileMode(bool value) const;
  // Drafts stored from now on are released instead of staged.
  void stopAccepting() const;
  // Stops accepting, waits for the releases in progress, then releases every item and every
  // earlier release that failed, one by one, and empties the list. Fails with
  // AttachmentImportException of kind `cleanup` when any release failed.
  QCoro::Task<void> releaseAll() const;

 private:
  std::shared_ptr<detail::StagingAreaState> _state;
};

}  // namespace velmo::chats
