/*
 * Loads a contact into the form and saves it through the directory. The contact is looked up when
 * the id changes and again once the component is complete, as the scope is missing before that. A
 * save checks the name, marks the form as saving and starts a coroutine, which ends in `saved` or
 * in the failed state. Its result counts only while the form exists and the session is the one it
 * began under.
 */
#include "features/chats/presentation/directory/contact_form_model.h"

#include "core/errors/errors.h"
#include "core/services/qml_scope.h"
#include "core/session/client_session.h"
#include "core/state/pending_value.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/presentation/directory/contact_rules.h"

namespace velmo::chats {

namespace {

// The session an action started under, to tell afterwards whether it still counts.
ClientSessionPtr formSession(state::ProviderScope& scope) { return scope.read(sessionControllerProvider); }

}  // namespace

struct ContactFormActions {
  // Arguments are taken by value so they outlive the caller across the awaits; changing the form's
  // contact meanwhile does not affect a running save.
  static QCoro::Task<void> save(QPointer<ContactFormModel> form, state::ProviderScope* scope, ClientSessionPtr session,
                                std::shared_ptr<DirectoryController> directory,
                                state::PendingValue<QList<ContactProfilePtr>> contacts,
                                std::shared_ptr<const Clock> clock, ContactProfilePtr edited, QString name,
                                QString username) {
    bool failed = false;
    try {
      QString id;
      if (edited) {
        id = edited->id();
      } else {
        // A new id must not be one the directory holds already.
        const QList<ContactProfilePtr> existing = co_await contacts.get();
        id = ContactRules::newContactId(*clock, existing);
      }
      const ContactProfilePtr profile = ContactRules::formProfile(id, edited, name, username);
      co_await directory->saveContact(profile);
    } catch (...) {
      failed = true;
    }
    // The form is tested first: after the awaits it may be gone, and then the scope is not
    // touched.
    if (!form || formSession(*scope) != session) co_return;
    if (failed) {
      form->setState(false, true, false);
      co_return;
    }
    // `saving` stays true after success, so further calls to save are ignored.
    emit form->saved();
  }
};

ContactFormModel::ContactFormModel(QObject* parent) : QObject(parent) {}

ContactFormModel::~ContactFormModel() = default;

void ContactFormModel::componentComplete() {
  _scope = services::providerScopeOrWarn(this, "contact form");
  lookUp();
}

void ContactFormModel::setContactId(const QString& id) {
  if (id == _contactId) return;
  _contactId = id;
  lookUp();
}

// Without a scope, a loaded directory or a matching id the contact stays null, and the form counts
// as one for a new contact.
void ContactFormModel::lookUp() {
  _contact.reset();
  if (_scope && !_contactId.isEmpty()) {
    const auto value = _scope->read(contactDirectoryProvider);
    if (value.hasValue()) {
      for (const ContactProfilePtr& contact : value.value()) {
        if (contact && contact->id() == _contactId) _contact = contact;
      }
    }
  }
  emit contactChanged();
}

void ContactFormModel::setState(bool saving, bool failed, bool nameInvalid) {
  if (saving == _saving && failed == _failed && nameInvalid == _nameInvalid) return;
  _saving = saving;
  _failed = failed;
  _nameInvalid = nameInvalid;
  emit stateChanged();
}

void ContactFormModel::save(const QString& name, const QString& username) {
  if (_saving || !_scope) return;
  if (name.trimmed().isEmpty()) {
    // A name of spaces only ends here; an earlier failure stays shown until a valid name starts a
    // new attempt.
    setState(false, _failed, true);
    return;
  }
  setState(true, false, false);
  ContactFormActions::save(this, _scope, formSession(*_scope), _scope->read(directoryControllerProvider),
                           _scope->read(contactDirectoryProvider.future()), _scope->read(chatClockProvider), _contact,
                           name, username);
}

}  // namespace velmo::chats

#include "moc_contact_form_model.cpp"
