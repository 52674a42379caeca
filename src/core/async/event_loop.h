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

}  // namespace velmo::async::detail

namespace velmo::async {

// Runs `fn` on a later turn of the calling thread's event loop, never synchronously: work queued
// before it runs first. Nothing runs when the thread's loop is gone by then. A callback that uses
// an object checks that the object is still there (a guard or a build token) before it does.
inline void postToCurrentThread(std::function<void()> fn) { detail::postTo(detail::currentThreadContext(), std::move(fn)); }

}  // namespace velmo::async
