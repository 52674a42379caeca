/*
 * Runs the group editor: the choices of its member picker, the rules for who may change whom, and
 * the model that QML binds to. User input goes through the rules object, which holds the working
 * member map; an accepted change is announced by membersChanged, and that signal also rebuilds the
 * choice rows. An existing group arrives by subscription and is copied into the form once.
 * Creating, saving and leaving run as coroutines that report back through setSaving on failure, or
 * through finished or left on success. The chat id and mode must be set before completion, which
 * fixes them.
 */
#include "features/chats/presentation/directory/group_editor.h"

#include "core/errors/errors.h"
#include "core/platform/target_platform.h"
#include "core/services/qml_scope.h"
#include "core/session/client_session.h"
#include "features/chats/application/chat_providers.h"
#include "l10n/app_localizations.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>

#include <algorithm>

namespace velmo::chats {

QString groupRoleLabel(GroupRole role, const l10n::AppLocalizations& catalogue) {
  switch (role) {
    case GroupRole::owner:
      return catalogue.text(QStringLiteral("Owner"), QStringLiteral("Владелец"));
    case GroupRole::administrator:
      return catalogue.text(QStringLiteral("Administrator"), QStringLiteral("Администратор"));
    case GroupRole::member:
      break;
  }
  return catalogue.text(QStringLiteral("Member"), QStringLiteral("Участник"));
}

// ---- the picker's choices ------------------------------------------------------------------------

QList<ContactProfilePtr> GroupMemberChoices::choices(const QList<ContactProfilePtr>& contacts,
                                                     const GroupMemberMap& members) {
  OrderedMap<QString, ContactProfilePtr> byId;
  for (const ContactProfilePtr& contact : contacts) {
    if (!contact) continue;
    // A blocked contact can't be newly picked, but one already in the group stays listed so that
    // the membership remains visible.
    if (contact->blocked() && !members.contains(contact->id())) continue;
    byId.insert(contact->id(), contact);
  }
  for (const auto& [id, role] : members) {
    if (id == kSelfMemberId || byId.contains(id)) continue;
    // A member who is not among the contacts gets a profile made from the id alone, with the id as
    // its name.
    byId.insert(id, ContactProfile::create({.id = id, .name = id}));
  }
  QList<ContactProfilePtr> out;
  for (const auto& [id, contact] : byId) out << contact;
  return out;
}

QList<ContactProfilePtr> GroupMemberChoices::filtered(const QList<ContactProfilePtr>& choices, const QString& query) {
  const QString needle = query.trimmed().toLower();
  if (needle.isEmpty()) return choices;
  QList<ContactProfilePtr> out;
  for (const ContactProfilePtr& choice : choices) {
    const QString text = (choice->name() + u' ' + choice->username().value_or(QString())).toLower();
    if (text.contains(needle)) out << choice;
  }
  return out;
}

double GroupMemberChoices::listHeight(double screenHeight, double bottomInset) {
  // With a screen of 800 and no inset, 800 * 0.35 = 280. An inset of 500 leaves 300, which gives
  // 105 and is raised to 120; a screen of 1000 gives 350, cut to 320.
  return std::clamp((screenHeight - bottomInset) * 0.35, 120.0, 320.0);
}

// ---- rules ---------------------------------------------------------------------------------------

bool GroupEditorRules::owner() const {
  // For a group not yet created the user counts as its owner whatever the member map says, which
  // may not hold the user at all.
  return !_existingGroup || _members.value(kSelfMemberId) == GroupRole::owner;
}

bool GroupEditorRules::canManage() const {
  return owner() || _members.value(kSelfMemberId) == GroupRole::administrator;
}

bool GroupEditorRules::canChangeMember(const QString& id) const {
  if (id == kSelfMemberId) return false;
  if (!canManage() || _saving) return false;
  const std::optional<GroupRole> role = _members.value(id);
  if (role == GroupRole::owner) return false;
  if (owner()) return true;
  // An administrator acts on plain members and newcomers only.
  return !role || role == GroupRole::member;
}

bool GroupEditorRules::isValidForm(const QString& title) const {
  if (title.trimmed().isEmpty()) return false;
  // A new group needs at least one member besides the user; an existing one may be left with the
  // user alone.
  if (_existingGroup) return true;
  return std::any_of(_members.begin(), _members.end(), [](const auto& entry) { return entry.first != kSelfMemberId; });
}

bool GroupEditorRules::selectMember(const QString& id, bool selected) {
  if (!canChangeMember(id)) return false;
  if (selected) {
    // An entry already present is left as it is; inserting it again would turn an administrator
    // into a plain member.
    if (_members.contains(id)) return false;
    _members.insert(id, GroupRole::member);
    return true;
  }
  return _members.remove(id);
}

GroupEditorRules::RoleChange GroupEditorRules::changeRole(const QString& id, GroupMemberAction action) {
  // Stricter than selectMember: an administrator may add or drop plain members but not change
  // roles.
  if (!owner() || _saving || id == kSelfMemberId) return RoleChange::refused;
  const std::optional<GroupRole> role = _members.value(id);
  if (!role || role == GroupRole::owner) return RoleChange::refused;
  switch (action) {
    case GroupMemberAction::transfer:
      return canTransfer(id) ? RoleChange::confirmTransfer : RoleChange::refused;
    case GroupMemberAction::administrator:
      _members.insert(id, GroupRole::administrator);
      return RoleChange::applied;
    case GroupMemberAction::member:
      break;
  }
  _members.insert(id, GroupRole::member);
  return RoleChange::applied;
}

bool GroupEditorRules::canTransfer(const QString& id) const {
  return owner() && !_saving && id != kSelfMemberId && _members.contains(id);
}

bool GroupEditorRules::transfer(const QString& id) {
  if (!canTransfer(id)) return false;
  // Both entries change together, so this step doesn't leave the user and the chosen member as
  // owners side by side. In an existing group owner() is false from here on, while canManage()
  // stays true.
  _members.insert(kSelfMemberId, GroupRole::administrator);
  _members.insert(id, GroupRole::owner);
  return true;
}

ChatGroupPtr GroupEditorRules::groupFromForm(const QString& chatId, const QString& title,
                                             const QString& description) const {
  QList<GroupMember> members;
  for (const auto& [id, role] : _members) members << GroupMember{id, role};
  return ChatGroup::create(chatId, title.trimmed(), description.trimmed(), std::move(members));
}

// ---- the model -----------------------------------------------------------------------------------

namespace {

ClientSessionPtr currentSession(state::ProviderScope& scope) { return scope.read(sessionControllerProvider); }

const l10n::AppLocalizations& catalogueFor(bool russian) {
  static const l10n::AppLocalizationsEn english;
  static const l10n::AppLocalizationsRu russianCatalogue;
  if (russian) return russianCatalogue;
  return english;
}

GroupMemberMap membersFromList(const QVariantList& list) {
  GroupMemberMap members;
  for (const QVariant& item : list) {
    const QVariantMap entry = item.toMap();
    const QString id = entry.value(QStringLiteral("id")).toString();
    const std::optional<GroupRole> role = enumFromName<GroupRole>(entry.value(QStringLiteral("role")).toString());
    // An entry with no id or an unknown role name is skipped without notice; the rest of the list
    // still counts.
    if (!id.isEmpty() && role) members.insert(id, *role);
  }
  return members;
}

}  // namespace

// The editor's writes. Each keeps what it needs in its own frame; after waiting it touches the
// editor only while it exists and the same session is signed in: a completion that arrives
// after the editor closed changes nothing.
struct GroupEditorActions {
  static QCoro::Task<void> create(QPointer<GroupEditorModel> editor, state::ProviderScope* scope,
                                  ClientSessionPtr session, std::shared_ptr<DirectoryController> directory,
                                  QString title, QList<QString> memberIds) {
    ChatSummaryPtr created;
    try {
      created = co_await directory->createGroup(title, memberIds);
    } catch (...) {
      // The form shows the failure.
    }
    if (!editor || currentSession(*scope) != session) co_return;
    // Still null when createGroup threw, so one test covers both an exception and a null result.
    if (!created) {
      editor->setSaving(false, true);
      co_return;
    }
    // The saving flag stays set on success, so a further save() or leave() on this editor returns
    // early.
    emit editor->finished(created->id());
  }

  static QCoro::Task<void> save(QPointer<GroupEditorModel> editor, state::ProviderScope* scope,
                                ClientSessionPtr session, std::shared_ptr<DirectoryController> directory,
                                ChatGroupPtr group) {
    bool failed = false;
    try {
      co_await directory->saveGroup(group);
    } catch (...) {
      failed = true;
    }
    if (!editor || currentSession(*scope) != session) co_return;
    if (failed) {
      editor->setSaving(false, true);
      co_return;
    }
    emit editor->finished(group->chatId());
  }

  static QCoro::Task<void> leave(QPointer<GroupEditorModel> editor, state::ProviderScope* scope,
                                 ClientSessionPtr session, std::shared_ptr<DirectoryController> directory,
                                 QString chatId) {
    bool failed = false;
    try {
      co_await directory->leaveGroup(chatId);
    } catch (...) {
      failed = true;
    }
    if (!editor || currentSession(*scope) != session) co_return;
    if (failed) {
      editor->setSaving(false, true);
      co_return;
    }
    emit editor->left();
  }
};

// Chooses between two ways to refresh. With the same ids in the same order, only changed rows get
// dataChanged, and the views can keep their delegates; otherwise the model resets. Rows a, b
// followed by a, b with b now chosen emit once, for row 1; rows a, c reset the whole model.
void GroupMemberChoiceModel::update(QList<Row> rows) {
  const bool sameContacts = rows.size() == _rows.size() &&
                            std::equal(rows.begin(), rows.end(), _rows.begin(),
                                       [](const Row& a, const Row& b) { return a.id == b.id; });
  if (!sameContacts) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
    return;
  }
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (rows[i] == _rows[i]) continue;
    _rows[i] = rows[i];
    emit dataChanged(index(int(i)), index(int(i)));
  }
}

int GroupMemberChoiceModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant GroupMemberChoiceModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _rows.size()) return {};
  const Row& row = _rows[index.row()];
  switch (role) {
    case IdRole:
      return row.id;
    case NameRole:
      return row.name;
    case InitialsRole:
      return row.initials;
    case ChosenRole:
      return row.chosen;
    case ChangeableRole:
      return row.changeable;
    case MemberRole:
      // Membership is read off the role text: publishMembers leaves it empty for a contact who is
      // not in the group.
      return !row.role.isEmpty();
    case MemberRoleRole:
      return row.role;
    default:
      return {};
  }
}

QHash<int, QByteArray> GroupMemberChoiceModel::roleNames() const {
  return {{IdRole, "contactId"},       {NameRole, "contactName"}, {InitialsRole, "contactInitials"},
          {ChosenRole, "chosen"},       {ChangeableRole, "changeable"}, {MemberRole, "member"},
          {MemberRoleRole, "memberRole"}};
}

GroupEditorModel::GroupEditorModel(QObject* parent)
    : QObject(parent), _choiceModel(new GroupMemberChoiceModel(this)) {
  // Connected before any outside listener can be, so with direct connections, which run in
  // connection order, the choice rows are up to date when later listeners hear membersChanged.
  connect(this, &GroupEditorModel::membersChanged, this, &GroupEditorModel::publishMembers);
}

// Rebuilds the picker rows from the visible choices and the rules. An entry with a role counts as
// chosen, and whether it can be changed depends on the saving flag too, so the rows need a rebuild
// when that flag changes.
void GroupEditorModel::publishMembers() {
  QList<GroupMemberChoiceModel::Row> rows;
  for (const ContactProfilePtr& choice : visibleChoices()) {
    const std::optional<GroupRole> role = _rules.members().value(choice->id());
    rows << GroupMemberChoiceModel::Row{choice->id(), choice->name(), choice->initials(), role.has_value(),
                                        _rules.canChangeMember(choice->id()), role ? enumName(*role) : QString()};
  }
  _choiceModel->update(std::move(rows));
}

GroupEditorModel::~GroupEditorModel() = default;

void GroupEditorModel::setChatId(const QString& chatId) {
  // Fixed once the component is complete, because the subscription has been made for this id by
  // then.
  if (_complete || chatId == _chatId) return;
  _chatId = chatId;
  emit setupChanged();
}

void GroupEditorModel::setMembersOnly(bool value) {
  if (_complete || value == _membersOnly) return;
  _membersOnly = value;
  emit setupChanged();
}

void GroupEditorModel::setInitialMembers(const QVariantList& members) {
  if (_complete) return;
  _initialMembers = members;
  emit setupChanged();
}

void GroupEditorModel::componentComplete() {
  _complete = true;
  _scope = services::providerScopeOrWarn(this, "group editor");
  // The rules must be in place before subscribe(), which may adopt an already loaded group and
  // replace the members; creating the rules afterwards would throw those members away.
  _rules = GroupEditorRules(existingGroup(), membersFromList(_initialMembers));
  // Marked as adopted when there is no group to copy from, or when the form edits only the passed
  // members; subscribe() then skips the group.
  _adopted = !existingGroup() || _membersOnly;
  subscribe();
  emit membersChanged();
  emit formChanged();
}

void GroupEditorModel::subscribe() {
  if (!_scope) return;
  _contacts = _scope->subscribe(contactDirectoryProvider, [this](const state::AsyncValue<QList<ContactProfilePtr>>& next) {
    _contactsValue = next;
    emit membersChanged();
  });
  _contactsValue = _contacts.read();
  if (_adopted) return;
  _groupStatus = QStringLiteral("loading");
  const auto onGroup = [this](const state::AsyncValue<ChatGroupPtr>& value) {
    if (_adopted) return;
    if (value.isData()) {
      adoptGroup(value.value());
    } else {
      _groupStatus = value.hasError() ? QStringLiteral("failed") : QStringLiteral("loading");
      emit formChanged();
    }
  };
  _group = _scope->subscribe(groupDetailsProvider(_chatId), onGroup);
  onGroup(_group.read());
}

// The working copy starts from the group once; later reloads leave the user's edits alone.
void GroupEditorModel::adoptGroup(const ChatGroupPtr& group) {
  // _adopted stays false here, so a later value that does hold a group can still fill the form.
  if (!group) {
    _groupStatus = QStringLiteral("missing");
    emit formChanged();
    return;
  }
  _adopted = true;
  _groupStatus = QStringLiteral("ready");
  _title = group->title();
  _description = group->description();
  // Members passed in from outside win over the group's own; title and description are taken from
  // the group in both cases.
  if (_initialMembers.isEmpty()) {
    GroupMemberMap members;
    for (const GroupMember& member : group->members()) {
      // The first entry for an id wins; insert alone would let a repeated one replace the role.
      if (!members.contains(member.id)) members.insert(member.id, member.role);
    }
    _rules.replaceMembers(std::move(members));
  }
  emit formChanged();
  emit membersChanged();
}

QString GroupEditorModel::contactsStatus() const {
  if (_contactsValue.isData()) return QStringLiteral("ready");
  return _contactsValue.hasError() ? QStringLiteral("failed") : QStringLiteral("loading");
}

void GroupEditorModel::setTitle(const QString& title) {
  if (title == _title && !_failed) return;
  // Editing the name clears the failure, and the Save button follows the name.
  _title = title;
  _failed = false;
  emit formChanged();
}

void GroupEditorModel::setDescription(const QString& description) {
  if (description == _description) return;
  _description = description;
  emit formChanged();
}

void GroupEditorModel::setQuery(const QString& text) {
  const QString query = text.trimmed().toLower();
  if (query == _query) return;
  _query = query;
  emit membersChanged();
}

// Falls back to the id while the contacts are not loaded or hold no such person, so the member can
// still be told apart in the list.
QString GroupEditorModel::labelOf(const QString& id) const {
  if (_contactsValue.isData()) {
    for (const ContactProfilePtr& contact : _contactsValue.value()) {
      if (contact && contact->id() == id) return contact->name();
    }
  }
  return id;
}

QVariantList GroupEditorModel::members() const {
  QVariantList out;
  for (const auto& [id, role] : _rules.members()) {
    const bool self = id == kSelfMemberId;
    const QString label = self ? QString() : labelOf(id);
    out << QVariantMap{{QStringLiteral("memberId"), id},
                       {QStringLiteral("self"), self},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("initials"), self ? QString() : ContactProfile({.name = label}).initials()},
                       {QStringLiteral("role"), enumName(role)},
                       {QStringLiteral("removable"), _rules.canChangeMember(id)}};
  }
  return out;
}

QList<ContactProfilePtr> GroupEditorModel::visibleChoices() const {
  if (!_contactsValue.isData()) return {};
  return GroupMemberChoices::filtered(GroupMemberChoices::choices(_contactsValue.value(), _rules.members()), _query);
}

bool GroupEditorModel::choicesBounded() const {
  return GroupMemberChoices::bounded(platform::isDesktop(), visibleChoices().size());
}

// Needs three things in either mode: no write under way, the right to manage and a ready group.
// The title and member test is added only outside members-only mode.
bool GroupEditorModel::submitEnabled() const {
  if (_rules.saving() || !_rules.canManage() || _groupStatus != QLatin1String("ready")) return false;
  return _membersOnly || _rules.isValidForm(_title);
}

void GroupEditorModel::setSaving(bool saving, bool failed) {
  _rules.setSaving(saving);
  _failed = failed;
  // Both signals are needed: the flags belong to the form, and canChangeMember refuses changes
  // while saving, which alters the member and choice rows.
  emit formChanged();
  emit membersChanged();
}

void GroupEditorModel::selectMember(const QString& id, bool selected) {
  if (_rules.selectMember(id, selected)) {
    emit membersChanged();
    emit formChanged();
  }
}

void GroupEditorModel::changeRole(const QString& id, const QString& action) {
  const std::optional<GroupMemberAction> parsed = enumFromName<GroupMemberAction>(action);
  if (!parsed) return;
  switch (_rules.changeRole(id, *parsed)) {
    case GroupEditorRules::RoleChange::applied:
      emit membersChanged();
      break;
    case GroupEditorRules::RoleChange::confirmTransfer:
      emit transferRequested(id);
      break;
    case GroupEditorRules::RoleChange::refused:
      break;
  }
}

void GroupEditorModel::transfer(const QString& id) {
  // The rules test the right again, since the state may have changed between the request and the
  // answer. formChanged goes out too because the user's own role, on which the submit test
  // depends, has changed.
  if (_rules.transfer(id)) {
    emit membersChanged();
    emit formChanged();
  }
}

// Takes one of three paths. In members-only mode it hands the list back and writes nothing; a new
// group is created; an existing one is saved whole from the form. A form that isn't valid shows
// the failure state without a call to the directory.
void GroupEditorModel::save() {
  if (_rules.saving() || !_scope) return;
  if (_membersOnly) {
    emit finished(memberList());
    return;
  }
  if (!_rules.canManage() || _groupStatus != QLatin1String("ready")) return;
  if (!_rules.isValidForm(_title)) {
    setSaving(false, true);
    return;
  }
  // Set before the coroutine starts: a QCoro task runs at once until it first suspends, and a
  // failure there already resets the flag, which a later call would overwrite.
  setSaving(true, false);
  const auto directory = _scope->read(directoryControllerProvider);
  if (!existingGroup()) {
    QList<QString> ids;
    for (const auto& [id, role] : _rules.members()) ids << id;
    GroupEditorActions::create(this, _scope, currentSession(*_scope), directory, _title, ids);
    return;
  }
  GroupEditorActions::save(this, _scope, currentSession(*_scope), directory,
                           _rules.groupFromForm(_chatId, _title, _description));
}

void GroupEditorModel::leave() {
  if (_rules.saving() || !_scope || !existingGroup() || _membersOnly) return;
  setSaving(true, false);
  GroupEditorActions::leave(this, _scope, currentSession(*_scope), _scope->read(directoryControllerProvider), _chatId);
}

void GroupEditorModel::reloadContacts() {
  if (_scope) _scope->invalidate(contactDirectoryProvider);
}

void GroupEditorModel::reloadGroup() {
  if (_scope && existingGroup()) _scope->invalidate(groupDetailsProvider(_chatId));
}

// Writes the id and role keys that membersFromList reads, so a members-only result can be passed
// back as initial members or to replaceMembers.
QVariantList GroupEditorModel::memberList() const {
  QVariantList out;
  for (const auto& [id, role] : _rules.members()) {
    out << QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("role"), enumName(role)}};
  }
  return out;
}

void GroupEditorModel::replaceMembers(const QVariantList& members) {
  _rules.replaceMembers(membersFromList(members));
  emit membersChanged();
  emit formChanged();
}

double GroupEditorModel::choiceListHeight(double screenHeight) const {
  const QInputMethod* input = QGuiApplication::inputMethod();
  // A hidden keyboard counts as 0. With a screen of 800 and a keyboard of 300, the list gets 500 *
  // 0.35 = 175.
  const double keyboard = input && input->isVisible() ? input->keyboardRectangle().height() : 0;
  return GroupMemberChoices::listHeight(screenHeight, keyboard);
}

QString GroupEditorModel::roleLabel(const QString& role, bool russian) const {
  const std::optional<GroupRole> parsed = enumFromName<GroupRole>(role);
  // An unknown role name gives an empty text instead of the plain-member label.
  return parsed ? groupRoleLabel(*parsed, catalogueFor(russian)) : QString();
}

// ---- the entry -------------------------------------------------------------------------------------

QJSValue GroupEditing::openGroupEditor(QQuickItem* context, const QVariant& chatId) const {
  QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
  if (!engine) return QJSValue();
  // One launcher per engine: a small QML object that shows the editor through the form helper.
  static const char* const launcherProperty = "_velmoGroupEditorLauncher";
  QObject* launcher = engine->property(launcherProperty).value<QObject*>();
  if (!launcher) {
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Velmo/Chats/Directory/GroupEditorLauncher.qml")));
    launcher = component.create();
    if (!launcher) {
      ErrorReporter::report(StateError(component.errorString()), QStringLiteral("group editor"));
      return QJSValue();
    }
    launcher->setParent(engine);
    QQmlEngine::setObjectOwnership(launcher, QQmlEngine::CppOwnership);
    engine->setProperty(launcherProperty, QVariant::fromValue(launcher));
  }
  QJSValue self = engine->newQObject(launcher);
  const QString id = chatId.isValid() && !chatId.isNull() ? chatId.toString() : QString();
  return self.property(QStringLiteral("open")).callWithInstance(self, {engine->newQObject(context), QJSValue(id)});
}

}  // namespace velmo::chats
