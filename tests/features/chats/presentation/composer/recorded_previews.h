#pragma once

// A preview opener for composer tests that only notes the names of each run's staged items, in
// order, and shows nothing (a dismissed preview).

#include "features/chats/presentation/composer/attach/composer_attachment_environment.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <memory>

namespace velmo::test {

inline chats::AttachmentPreviewOpener recordingPreviewOpener(std::shared_ptr<QList<QStringList>> previews) {
  return [previews](chats::AttachmentPreviewRequest request) -> QCoro::Task<bool> {
    QStringList names;
    for (const chats::StagedAttachment& item : request.session->items()) names << item.attachment->name();
    previews->append(names);
    co_return false;
  };
}

}  // namespace velmo::test
