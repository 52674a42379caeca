#pragma once

// The group editor's view model: a working copy of a group (or of a new one) under the domain's
// rules, with the member picker's rows; it writes only on Save or Leave.

#include "core/state/async_value.h"
#include "core/state/provider_scope.h"
#include "features/chats/domain/directory_records.h"
#include "features/chats/domain/group_editor_rules.h"
#include "features/chats/presentation/directory/group_member_choice_model.h"

#include <QAbstractItemModel>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats {

// The group editor. Set `chatId` for an existing group (it is loaded) or leave it empty to create
// one; `membersOnly` with `initialMembers` makes the sub-form that edits the member map alone.
// Chips (`members`): {memberId, self, label, initials, role, removable}; the picker's rows are
// `choiceModel`. Roles are their names ("owner", ...).
class GroupEditorModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY setupChanged)
  Q_PROPERTY(bool membersOnly READ membersOnly WRITE setMembersOnly NOTIFY setupChanged)
  Q_PROPERTY(QVariantList initialMembers READ initialMembers WRITE setInitialMembers NOTIFY setupChanged)
  Q_PROPERTY(bool existingGroup READ existingGroup NOTIFY setupChanged)
  // "loading", "failed", "missing" (no such group) or "ready".
  Q_PROPERTY(QString groupStatus READ groupStatus NOTIFY formChanged)
  // "loading", "failed" or "ready".
  Q_PROPERTY(QString contactsStatus READ contactsStatus NOTIFY membersChanged)
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY formChanged)
  Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY formChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY membersChanged)
  Q_PROPERTY(QVariantList members READ members NOTIFY membersChanged)
  Q_PROPERTY(QAbstractItemModel* choiceModel READ choiceModel CONSTANT)
  Q_PROPERTY(int memberCount READ memberCount NOTIFY membersChanged)
  Q_PROPERTY(int choiceCount READ choiceCount NOTIFY membersChanged)
  Q_PROPERTY(bool choicesBounded READ choicesBounded NOTIFY membersChanged)
  Q_PROPERTY(bool owner READ owner NOTIFY membersChanged)
  Q_PROPERTY(bool canManage READ canManage NOTIFY membersChanged)
  Q_PROPERTY(bool saving READ saving NOTIFY formChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY formChanged)
  Q_PROPERTY(bool submitEnabled READ submitEnabled NOTIFY formChanged)

 public:
  explicit GroupEditorModel(QObject* parent = nullptr);
  ~GroupEditorModel() override;

  QString chatId() const { return _chatId; }
  void setChatId(const QString& chatId);
  bool membersOnly() const { return _membersOnly; }
  void setMembersOnly(bool value);
  QVariantList initialMembers() const { return _initialMembers; }
  void setInitialMembers(const QVariantList& members);
  bool existingGroup() const { return !_chatId.isEmpty(); }
  QString groupStatus() const { return _groupStatus; }
  QString contactsStatus() const;
  QString title() const { return _title; }
  void setTitle(const QString& title);
  QString description() const { return _description; }
  void setDescription(const QString& description);
  QString query() const { return _query; }
  void setQuery(const QString& text);
  QVariantList members() const;
  QAbstractItemModel* choiceModel() const { return _choiceModel; }
  int memberCount() const { return int(_rules.members().size()); }
  int choiceCount() const { return int(visibleChoices().size()); }
  bool choicesBounded() const;
  bool owner() const { return _rules.owner(); }
  bool canManage() const { return _rules.canManage(); }
  bool saving() const { return _rules.saving(); }
  bool failed() const { return _failed; }
  bool submitEnabled() const;

  const GroupEditorRules& rules() const { return _rules; }

  Q_INVOKABLE bool canChangeMember(const QString& id) const { return _rules.canChangeMember(id); }
  Q_INVOKABLE void selectMember(const QString& id, bool selected);
  // "member", "administrator" or "transfer"; a transfer emits transferRequested for confirmation.
  Q_INVOKABLE void changeRole(const QString& id, const QString& action);
  // The confirmed transfer.
  Q_INVOKABLE void transfer(const QString& id);
  Q_INVOKABLE void save();
  // Leaves the group (the user has confirmed); `left` follows success.
  Q_INVOKABLE void leave();
  Q_INVOKABLE void reloadContacts();
  Q_INVOKABLE void reloadGroup();
  // The member map as [{id, role}], for the members-only sub-form and back.
  Q_INVOKABLE QVariantList memberList() const;
  Q_INVOKABLE void replaceMembers(const QVariantList& members);
  Q_INVOKABLE QString roleLabel(const QString& role, bool russian) const;
  // The bounded list's height limit on a screen (window) of that height, less the on-screen
  // keyboard while it shows.
  Q_INVOKABLE double choiceListHeight(double screenHeight) const;

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void setupChanged();
  void formChanged();
  void membersChanged();
  void transferRequested(const QString& memberId);
  // The form's result: the chat id of the created or saved group, or the member list of the
  // members-only sub-form.
  void finished(const QVariant& result);
  void left();

 private:
  friend struct GroupEditorActions;
  void subscribe();
  void adoptGroup(const ChatGroupPtr& group);
  QList<ContactProfilePtr> visibleChoices() const;
  QString labelOf(const QString& id) const;
  void setSaving(bool saving, bool failed);
  void publishMembers();

  state::ProviderScope* _scope = nullptr;
  state::Subscription<state::AsyncValue<QList<ContactProfilePtr>>> _contacts;
  state::Subscription<state::AsyncValue<ChatGroupPtr>> _group;
  state::AsyncValue<QList<ContactProfilePtr>> _contactsValue;
  QString _chatId;
  bool _membersOnly = false;
  QVariantList _initialMembers;
  QString _groupStatus = QStringLiteral("ready");
  bool _adopted = false;
  GroupEditorRules _rules{false, {}};
  QString _title;
  QString _description;
  QString _query;
  bool _failed = false;
  bool _complete = false;
  GroupMemberChoiceModel* _choiceModel;
};

}  // namespace velmo::chats
