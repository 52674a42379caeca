#pragma once

// The contacts page and the contact form: the rules they decide by (the search match, the id of a
// new contact, the length counters, the profile a form saves) and their view models.

#include "core/state/async_value.h"
#include "core/state/provider_scope.h"
#include "core/time/date_time.h"
#include "features/chats/domain/directory_records.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmo::chats {

struct ContactRules {
  static constexpr int nameLimit = 100;
  static constexpr int nameCounterFrom = 81;
  static constexpr int usernameLimit = 32;
  static constexpr int usernameCounterFrom = 27;

  // The field's text trimmed and lower-cased: what the search compares with.
  static QString searchQuery(const QString& text);
  // The contact's name, user name, phone and e-mail joined by single spaces (an absent value as
  // the empty text), lower-cased, contain `query` (already a searchQuery). "" matches everything.
  static bool matchesSearch(const ContactProfile& contact, const QString& query);
  // "81/100" once `length` reaches `from`, else "".
  static QString counterText(int length, int limit, int from);
  // "contact-" + `micros`, or + the next value above it that no contact in `existing` holds: the
  // directory replaces a contact of the same id, so a taken id would overwrite someone.
  static QString newContactId(qint64 micros, const QList<ContactProfilePtr>& existing);
  // The same over the clock's strictly increasing microseconds.
  static QString newContactId(const Clock& clock, const QList<ContactProfilePtr>& existing);
  // What the form saves: the name trimmed, the user name trimmed (none when empty), the phone,
  // e-mail and blocked flag of `edited` (none, none and false for a new contact).
  static ContactProfilePtr formProfile(const QString& id, const ContactProfilePtr& edited, const QString& name,
                                       const QString& username);
  // A copy of `contact` with `blocked` inverted.
  static ContactProfilePtr toggledBlocked(const ContactProfile& contact);
};

// QML needs the base type declared to read a list model's properties.
struct ContactForeignAbstractItemModel {
  Q_GADGET
  QML_FOREIGN(QAbstractItemModel)
  QML_ANONYMOUS
};

// The contacts page: the directory's contacts matching `query`, in directory order, and the
// page's commands. `status`: "loading", "failed", "empty" (no contact at all), "nothingFound" or
// "list". Roles: contactId, name, initials, username ("" for none), blocked.
class ContactListModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(QString status READ status NOTIFY statusChanged)
  Q_PROPERTY(int count READ count NOTIFY statusChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  enum Role { IdRole = Qt::UserRole + 1, NameRole, InitialsRole, UsernameRole, BlockedRole };

  explicit ContactListModel(QObject* parent = nullptr);
  ~ContactListModel() override;

  // Takes the field's text as typed.
  void setQuery(const QString& text);
  QString query() const { return _query; }
  QString status() const;
  int count() const { return int(_rows.size()); }
  bool busy() const { return _busy; }

  // Loads the directory again.
  Q_INVOKABLE void reload();
  // Opens the contact's direct chat (created when missing) and shows its route from the page of
  // `from`. Ignored while another contact's chat is being opened.
  Q_INVOKABLE void openContact(QQuickItem* from, const QString& contactId);
  Q_INVOKABLE void toggleBlocked(const QString& contactId);
  // Removes the contact (the page has asked for confirmation).
  Q_INVOKABLE void remove(const QString& contactId);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void queryChanged();
  void statusChanged();
  void busyChanged();
  // "Couldn't update the chat. Try again." (opening a chat, blocking) / "Couldn't save changes…"
  // (removing); emitted only while the page still exists and the session is the same.
  void chatUpdateFailed();
  void saveFailed();

 private:
  friend struct ContactListActions;
  void rebuild();
  void setBusy(bool busy);
  ContactProfilePtr find(const QString& contactId) const;

  state::ProviderScope* _scope = nullptr;
  state::Subscription<state::AsyncValue<QList<ContactProfilePtr>>> _directory;
  state::AsyncValue<QList<ContactProfilePtr>> _value;
  QList<ContactProfilePtr> _rows;
  QString _query;
  bool _busy = false;
};

// The contact form's decisions: its starting texts, the counters, validation and the save.
// `contactId` names the contact to edit ("" for a new one); it is looked up in the directory.
class ContactFormModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString contactId READ contactId WRITE setContactId NOTIFY contactChanged)
  Q_PROPERTY(bool editing READ editing NOTIFY contactChanged)
  Q_PROPERTY(QString initialName READ initialName NOTIFY contactChanged)
  Q_PROPERTY(QString initialUsername READ initialUsername NOTIFY contactChanged)
  Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
  Q_PROPERTY(bool nameInvalid READ nameInvalid NOTIFY stateChanged)
  Q_PROPERTY(int nameLimit READ nameLimit CONSTANT)
  Q_PROPERTY(int usernameLimit READ usernameLimit CONSTANT)

 public:
  explicit ContactFormModel(QObject* parent = nullptr);
  ~ContactFormModel() override;

  QString contactId() const { return _contactId; }
  void setContactId(const QString& id);
  bool editing() const { return _contact != nullptr; }
  QString initialName() const { return _contact ? _contact->name() : QString(); }
  QString initialUsername() const { return _contact ? _contact->username().value_or(QString()) : QString(); }
  bool saving() const { return _saving; }
  bool failed() const { return _failed; }
  bool nameInvalid() const { return _nameInvalid; }
  int nameLimit() const { return ContactRules::nameLimit; }
  int usernameLimit() const { return ContactRules::usernameLimit; }

  Q_INVOKABLE QString nameCounter(int length) const {
    return ContactRules::counterText(length, ContactRules::nameLimit, ContactRules::nameCounterFrom);
  }
  Q_INVOKABLE QString usernameCounter(int length) const {
    return ContactRules::counterText(length, ContactRules::usernameLimit, ContactRules::usernameCounterFrom);
  }
  // Validates, then saves through the directory; `saved` follows success. Ignored while saving.
  Q_INVOKABLE void save(const QString& name, const QString& username);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void contactChanged();
  void stateChanged();
  void saved();

 private:
  friend struct ContactFormActions;
  void lookUp();
  void setState(bool saving, bool failed, bool nameInvalid);

  state::ProviderScope* _scope = nullptr;
  QString _contactId;
  ContactProfilePtr _contact;
  bool _saving = false;
  bool _failed = false;
  bool _nameInvalid = false;
};

}  // namespace velmo::chats
