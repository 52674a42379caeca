/*
 * Feeds the contacts page from the directory subscription and runs its commands as coroutines. A
 * new directory value or a changed query rebuilds the filtered rows, and the status text is
 * computed from the held value and those rows. A command starts in a public method, which reads
 * the controller and the current session and passes both by value to an action that waits. No
 * command edits the rows itself: they change when the directory publishes a new value.
 */
#include "features/chats/presentation/directory/contact_list_model.h"

#include "core/errors/errors.h"
#include "core/services/qml_scope.h"
#include "core/session/client_session.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/presentation/common/chat_navigation.h"
#include "features/chats/presentation/directory/contact_rules.h"

namespace velmo::chats {

namespace {

// The session an action started under, to tell afterwards whether it still counts.
ClientSessionPtr currentSession(state::ProviderScope& scope) { return scope.read(sessionControllerProvider); }

}  // namespace

// The page's waiting commands. Each keeps what it needs in its own frame and, after waiting,
// touches the model only when it still exists and the same session is signed in.
struct ContactListActions {
  // The model and the item come as weak pointers because either can be destroyed during the wait;
  // the catalog is shared, so it stays alive until the coroutine ends.
  static QCoro::Task<void> open(QPointer<ContactListModel> model, QPointer<QQuickItem> from,
                                std::shared_ptr<ChatCatalogController> catalog, state::ProviderScope* scope,
                                ClientSessionPtr session, QString contactId) {
    ChatSummaryPtr chat;
    try {
      chat = co_await catalog->openContact(contactId);
    } catch (...) {
      // Reported below as a failed open.
    }
    // The model is tested first, so a destroyed model ends the action before scope is
    // dereferenced.
    if (!model || currentSession(*scope) != session) co_return;
    // Cleared before the result is looked at, so a failed open also lets the next one start.
    model->setBusy(false);
    if (!chat) {
      emit model->chatUpdateFailed();
      co_return;
    }
    // The item can be gone while the model lives on; the chat is then open in the catalog but
    // nothing is navigated.
    if (from) ChatNavigation().goToChat(from, chat->id());
  }

  static QCoro::Task<void> save(QPointer<ContactListModel> model, std::shared_ptr<DirectoryController> directory,
                                state::ProviderScope* scope, ClientSessionPtr session, ContactProfilePtr contact) {
    bool failed = false;
    try {
      co_await directory->saveContact(contact);
    } catch (...) {
      failed = true;
    }
    if (failed && model && currentSession(*scope) == session) emit model->chatUpdateFailed();
  }

  static QCoro::Task<void> remove(QPointer<ContactListModel> model, std::shared_ptr<DirectoryController> directory,
                                  state::ProviderScope* scope, ClientSessionPtr session, QString contactId) {
    bool failed = false;
    try {
      co_await directory->removeContact(contactId);
    } catch (...) {
      failed = true;
    }
    if (failed && model && currentSession(*scope) == session) emit model->saveFailed();
  }
};

ContactListModel::ContactListModel(QObject* parent) : QAbstractListModel(parent) {}

ContactListModel::~ContactListModel() = default;

void ContactListModel::componentComplete() {
  _scope = services::providerScopeOrWarn(this, "contacts page");
  if (!_scope) return;
  _directory = _scope->subscribe(contactDirectoryProvider, [this](const state::AsyncValue<QList<ContactProfilePtr>>& next) {
    _value = next;
    rebuild();
  });
  // The callback handles later values; reading once here fills the first rows without waiting for
  // a change.
  _value = _directory.read();
  rebuild();
}

void ContactListModel::setQuery(const QString& text) {
  const QString query = ContactRules::searchQuery(text);
  // Compares the normalised text, so a trailing space or a change of case causes no reset and no
  // signal: "Ann" and "ann " both give "ann".
  if (query == _query) return;
  _query = query;
  emit queryChanged();
  rebuild();
}

QString ContactListModel::status() const {
  // Rows list the directory only while it holds loaded data.
  if (_value.isLoading()) return QStringLiteral("loading");
  if (_value.hasError()) return QStringLiteral("failed");
  // Tested before the rows, so an empty directory reads "empty" even with a query; "nothingFound"
  // needs a non-empty directory with no row left.
  if (!_value.isData() || _value.value().isEmpty()) return QStringLiteral("empty");
  return _rows.isEmpty() ? QStringLiteral("nothingFound") : QStringLiteral("list");
}

void ContactListModel::rebuild() {
  QList<ContactProfilePtr> rows;
  if (_value.isData()) {
    for (const ContactProfilePtr& contact : _value.value()) {
      if (contact && ContactRules::matchesSearch(*contact, _query)) rows << contact;
    }
  }
  beginResetModel();
  _rows = std::move(rows);
  endResetModel();
  // This is also the notify signal of count, so it goes out after every rebuild even when the
  // status text is the same.
  emit statusChanged();
}

// Searches the whole directory value, not the filtered rows, so a contact hidden by the query is
// still found.
ContactProfilePtr ContactListModel::find(const QString& contactId) const {
  if (!_value.hasValue()) return nullptr;
  for (const ContactProfilePtr& contact : _value.value()) {
    if (contact && contact->id() == contactId) return contact;
  }
  return nullptr;
}

void ContactListModel::setBusy(bool busy) {
  if (busy == _busy) return;
  _busy = busy;
  emit busyChanged();
}

void ContactListModel::reload() {
  if (_scope) _scope->invalidate(contactDirectoryProvider);
}

void ContactListModel::openContact(QQuickItem* from, const QString& contactId) {
  if (!_scope || _busy) return;
  // Set before the coroutine starts, since a QCoro task runs at once up to its first suspension
  // and may already clear the flag there.
  setBusy(true);
  ContactListActions::open(this, from, _scope->read(chatCatalogProvider.controller()), _scope, currentSession(*_scope),
                           contactId);
}

void ContactListModel::toggleBlocked(const QString& contactId) {
  const ContactProfilePtr contact = find(contactId);
  if (!_scope || !contact) return;
  ContactListActions::save(this, _scope->read(directoryControllerProvider), _scope, currentSession(*_scope),
                           ContactRules::toggledBlocked(*contact));
}

void ContactListModel::remove(const QString& contactId) {
  if (!_scope) return;
  ContactListActions::remove(this, _scope->read(directoryControllerProvider), _scope, currentSession(*_scope),
                             contactId);
}

// The list is flat: a valid parent is a row, and rows have no children.
int ContactListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _rows.size()) return {};
  const ContactProfile& contact = *_rows[index.row()];
  switch (role) {
    case IdRole:
      return contact.id();
    case NameRole:
      return contact.name();
    case InitialsRole:
      return contact.initials();
    case UsernameRole:
      return contact.username().value_or(QString());
    case BlockedRole:
      return contact.blocked();
    default:
      return {};
  }
}

QHash<int, QByteArray> ContactListModel::roleNames() const {
  return {{IdRole, "contactId"}, {NameRole, "name"}, {InitialsRole, "initials"}, {UsernameRole, "username"},
          {BlockedRole, "blocked"}};
}

}  // namespace velmo::chats

#include "moc_contact_list_model.cpp"
