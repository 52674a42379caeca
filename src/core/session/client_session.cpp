/*
 * Publishes a newly allocated session on sign-in and null on sign-out; null is also the state it
 * is first built with.
 */
#include "core/session/client_session.h"

#include "core/text/text.h"

namespace velmo {

QString ClientProfile::initials() const { return text::initials(_displayName); }

// Computed on each call, so " Ann " and "ann" give the same id.
QString ClientSession::accountId() const { return text::trimmed(_accountKey).toLower(); }

void SessionController::open(ClientProfile profile, ClientHistory history, QString accountKey) {
  setState(std::make_shared<const ClientSession>(std::move(profile), history, std::move(accountKey)));
}

void SessionController::close() { setState(nullptr); }

ClientSessionPtr SessionController::build(state::Ref&) { return nullptr; }

}  // namespace velmo
