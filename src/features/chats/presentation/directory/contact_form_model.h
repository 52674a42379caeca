/*
 * Exposes the state of one contact form to QML and keeps the looked-up profile apart from what the
 * user types. The typed texts come in only as arguments of the save call, so the object holds no
 * draft. The starting texts derive from one profile pointer, the three save flags share one
 * signal, and the shared rules supply the limits and counter texts.
 */
#pragma once

#include "core/state/provider_scope.h"
#include "features/chats/domain/directory_records.h"
#include "features/chats/presentation/directory/contact_rules.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats {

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
  // Follows the profile pointer, not the id: a non-empty contactId with a null _contact still
  // reads as a new contact, and both starting texts are then empty.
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
  // Lengths 0 to 26 give an empty text; 27 gives "27/32".
  Q_INVOKABLE QString usernameCounter(int length) const {
    return ContactRules::counterText(length, ContactRules::usernameLimit, ContactRules::usernameCounterFrom);
  }
  // Validates, then saves through the directory; `saved` follows success. Ignored while saving.
  Q_INVOKABLE void save(const QString& name, const QString& username);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  // Covers contactId, editing and both starting texts, so one emission refreshes all four
  // bindings.
  void contactChanged();
  void stateChanged();
  void saved();

 private:
  friend struct ContactFormActions;
  void lookUp();
  void setState(bool saving, bool failed, bool nameInvalid);

  // Null until it is assigned, so a use of it needs a null check first.
  state::ProviderScope* _scope = nullptr;
  QString _contactId;
  ContactProfilePtr _contact;
  bool _saving = false;
  bool _failed = false;
  bool _nameInvalid = false;
};

}  // namespace velmo::chats
