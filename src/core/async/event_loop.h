#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace velmo::async::detail {

// A QObject that lives in the calling thread, to which work for that thread's event loop can be
// posted: the thread's event dispatcher, or the application object when there is none.
QPointer<QObject> currentThreadContext();

// Runs `fn` on a later turn of the event loop of the context's thread. Nothing runs when the
// context is gone by then.
void postTo(const QPointer<QObject>& context, std::function<void()> fn);

inline void postToCurrentThread(std::function<void()> fn) { postTo(currentThreadContext(), std::move(fn)); }

}  // namespace velmo::async::detail
