#pragma once

#include "core/state/provider.h"

#include <QString>

#include <memory>
#include <optional>

namespace velmo {

// The signed-in user's profile.
class ClientProfile {
 public:
  // `displayName` is trimmed by whoever makes the profile; `userName` is none when the account has
  // no user name.
  explicit ClientProfile(QString displayName, std::optional<QString> userName = std::nullopt)
      : _displayName(std::move(displayName)), _userName(std::move(userName)) {}

  const QString& displayName() const { return _displayName; }
  const std::optional<QString>& userName() const { return _userName; }
  // At most two characters: the first code points of the first two words of the display name,
  // upper-cased; empty for an empty name.
  QString initials() const;

  friend bool operator==(const ClientProfile&, const ClientProfile&) = default;

 private:
  QString _displayName;
  std::optional<QString> _userName;
};

// What a new session starts with: the demonstration chats, or nothing.
enum class ClientHistory { examples, empty };

// Who is signed in on this device. Immutable; held as ClientSessionPtr and compared by identity
// (opening the same values twice gives a different session).
class ClientSession {
 public:
  ClientSession(ClientProfile profile, ClientHistory history, QString accountKey)
      : _profile(std::move(profile)), _history(history), _accountKey(std::move(accountKey)) {}
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  const ClientProfile& profile() const { return _profile; }
  ClientHistory history() const { return _history; }
  // Exactly as the sign-in flow passed it (the e-mail address signed in with).
  const QString& accountKey() const { return _accountKey; }
  // The account's identity everywhere: the account key without surrounding white space, in
  // lower case.
  QString accountId() const;

 private:
  ClientProfile _profile;
  ClientHistory _history;
  QString _accountKey;
};

using ClientSessionPtr = std::shared_ptr<const ClientSession>;

// Holds the current session, or none (null). There is no persisted session: every run starts
// signed out. Every change notifies listeners and rebuilds every provider that watches it.
class SessionController : public state::StateController<ClientSessionPtr> {
 public:
  // Replaces the state with a new session of these values (also over an open session).
  void open(ClientProfile profile, ClientHistory history, QString accountKey);
  // Signs out: the state becomes none.
  void close();

 protected:
  ClientSessionPtr build(state::Ref& ref) override;
};

// Kept for the whole run of the main window.
inline const state::StateProvider<SessionController> sessionControllerProvider{state::Lifetime::kept};

}  // namespace velmo
