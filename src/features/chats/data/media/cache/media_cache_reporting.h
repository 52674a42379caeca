#pragma once

#include <QCoroTask>
#include <QString>

namespace velmo::chats {

// Runs a task nobody awaits to its end; its failure goes to the error reporter under `context`.
QCoro::Task<void> reportMediaCacheFailure(QCoro::Task<void> task, QString context);

}  // namespace velmo::chats
