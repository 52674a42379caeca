#pragma once

// The group editor and its member picker: the rules on a working copy of a group's members
// (who may change whom, which role changes are allowed, what a valid form is), the choices the
// picker offers, and the editor's view model, which writes only on Save or Leave.

#include "core/collections/ordered_map.h"
#include "core/state/async_value.h"
#include "core/state/provider_scope.h"
#include "features/chats/domain/directory_records.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmo::l10n {
class AppLocalizations;
}

namespace velmo::chats {

using GroupMemberMap = OrderedMap<QString, GroupRole>;

enum class GroupMemberAction { member, administrator, transfer };

template <>
struct EnumNames<GroupMemberAction> {
  static constexpr std::array<const char*, 3> names = {"member", "administrator", "transfer"};
};

// "Owner", "Administrator", "Member" in the catalogue's language.
QString groupRoleLabel(GroupRole role, const l10n::AppLocalizations& catalogue);

// What the member picker offers and how it lays them out.
struct GroupMemberChoices {
  // The contacts in directory order, without a blocked one that is no member, then a stand-in
  // (named by its id) for every member other than "self" that is no contact any more.
  static QList<ContactProfilePtr> choices(const QList<ContactProfilePtr>& contacts, const GroupMemberMap& members);
  // Those whose "name username" (lower-cased) contains the query, trimmed and lower-cased.
  static QList<ContactProfilePtr> filtered(const QList<ContactProfilePtr>& choices, const QString& query);
  // Whether the choices sit in a scrolling list of bounded height (else a plain column that the
  // page scrolls): always on desktop, on mobile above 20 choices.
  static bool bounded(bool desktop, qsizetype count) { return desktop || count > 20; }
  // The bounded list's greatest height: 35 % of the screen above the keyboard, within 120..320.
  static double listHeight(double screenHeight, double bottomInset);
};

// The editor's rules over its working copy. Nothing here writes: the model saves the result.
class GroupEditorRules {
 public:
  enum class RoleChange { refused, applied, confirmTransfer };

  GroupEditorRules(bool existingGroup, GroupMemberMap members)
      : _existingGroup(existingGroup), _members(std::move(members)) {}

  bool existingGroup() const { return _existingGroup; }
  const GroupMemberMap& members() const { return _members; }
  void replaceMembers(GroupMemberMap members) { _members = std::move(members); }
  bool saving() const { return _saving; }
  void setSaving(bool saving) { _saving = saving; }

  // Creating a group, or "self" owns it.
  bool owner() const;
  // The owner or an administrator.
  bool canManage() const;
  // Whether `id` may be added, removed or have its role changed now.
  bool canChangeMember(const QString& id) const;
  // A name that is not blank, and members beyond the user for a new group.
  bool isValidForm(const QString& title) const;

  // Adds `id` as a member (at the end when new) or removes it; false when not allowed.
  bool selectMember(const QString& id, bool selected);
  // Member and administrator apply at once; a transfer that is allowed asks to be confirmed.
  RoleChange changeRole(const QString& id, GroupMemberAction action);
  bool canTransfer(const QString& id) const;
  // The confirmed transfer: "self" becomes an administrator, `id` the owner.
  bool transfer(const QString& id);

  // The group to save: the form's title and description trimmed, the members in map order.
  ChatGroupPtr groupFromForm(const QString& chatId, const QString& title, const QString& description) const;

 private:
  bool _existingGroup;
  GroupMemberMap _members;
  bool _saving = false;
};

// The picker's rows. A change that keeps the same contacts in the same order updates the rows in
// place, so a row keeps its delegate (and the keyboard focus) when it is ticked. Roles: contactId,
// contactName, contactInitials, chosen, changeable, member, memberRole ("" for none).
class GroupMemberChoiceModel : public QAbstractListModel {
  Q_OBJECT

 public:
  struct Row {
    QString id;
    QString name;
    QString initials;
    bool chosen = false;
    bool changeable = false;
    QString role;
    bool operator==(const Row&) const = default;
  };
  enum Role { IdRole = Qt::UserRole + 1, NameRole, InitialsRole, ChosenRole, ChangeableRole, MemberRole, MemberRoleRole };

  using QAbstractListModel::QAbstractListModel;
  void update(QList<Row> rows);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  QList<Row> _rows;
};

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

// The group editor as a form over the page of a control: `GroupEditing.openGroupEditor(item,
// chatId)` (an empty or missing chat id creates a group). Returns a promise of the created or
// saved group's chat id, or undefined when the editor was cancelled or the user left the group.
class GroupEditing : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit GroupEditing(QObject* parent = nullptr) : QObject(parent) {}
  Q_INVOKABLE QJSValue openGroupEditor(QQuickItem* context, const QVariant& chatId = {}) const;
};

}  // namespace velmo::chats
