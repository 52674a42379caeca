#pragma once

#include "features/chats/domain/chat_records.h"

#include <functional>
#include <map>
#include <memory>

namespace velmo::chats {

// A broadcast stream of committed message changes. Listeners are called synchronously on the
// publishing thread, in subscription order. A listener may cancel itself or others, or subscribe
// new ones, while it runs; listeners added during a publish only see later changes.
class MessageChangeStream {
 public:
  using Listener = std::function<void(const ChatMessageChange&)>;

  // Ends its listener's subscription when cancelled or destroyed. It may outlive the stream.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel();
    bool isActive() const;

   private:
    friend class MessageChangeStream;
    struct State;
    Subscription(std::weak_ptr<State> state, quint64 id) : _state(std::move(state)), _id(id) {}
    std::weak_ptr<State> _state;
    quint64 _id = 0;
  };

  MessageChangeStream();

  [[nodiscard]] Subscription listen(Listener listener);
  void publish(const ChatMessageChange& change);
  bool hasListeners() const;

 private:
  std::shared_ptr<Subscription::State> _state;
};

struct MessageChangeStream::Subscription::State {
  std::map<quint64, std::shared_ptr<Listener>> listeners;
  quint64 nextId = 1;
};

}  // namespace velmo::chats
