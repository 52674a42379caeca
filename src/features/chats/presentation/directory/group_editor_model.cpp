/*
 * Runs a form for editing a chat group's members, title and description. Setup properties are
 * taken in until componentComplete, which builds the rules object and subscribes to the contacts
 * and, for an existing group, to its details. Edits then go through the rules object, and the
 * change signals make the views read the state again. Saving or leaving sets the shared saving
 * flag and starts a coroutine whose outcome reaches the form through guarded(), as a signal on
 * success or as the failed flag otherwise.
 */
#include "features/chats/presentation/directory/group_editor_model.h"

#include "core/errors/errors.h"
#include "core/platform/target_platform.h"
#include "core/services/qml_scope.h"
#include "core/session/client_session.h"
#include "core/text/case_fold.h"
#include "core/text/text.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/directory/group_member_choices.h"
#include "l10n/app_localizations.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QPointer>
#include <QRectF>

#include <functional>

namespace velmo::chats {

namespace {

ClientSessionPtr currentSession(state::ProviderScope& scope) { return scope.read(sessionControllerProvider); }

// Each catalogue is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const l10n::AppLocalizations& catalogueFor(bool russian) {
  static const l10n::AppLocalizationsEn english;
  static const l10n::AppLocalizationsRu russianCatalogue;
  if (russian) return russianCatalogue;
  return english;
}

// Entries with an empty id or an unknown role name are dropped without notice, so the map can be
// shorter than the list. This is the reverse of memberList().
GroupMemberMap membersFromList(const QVariantList& list) {
  GroupMemberMap members;
  for (const QVariant& item : list) {
    const QVariantMap entry = item.toMap();
    const QString id = entry.value(QStringLiteral("id")).toString();
    const std::optional<GroupRole> role = enumFromName<GroupRole>(entry.value(QStringLiteral("role")).toString());
    if (!id.isEmpty() && role) members.insert(id, *role);
  }
  return members;
}

}  // namespace

// What a write of the editor does to it once the write succeeded; empty when it failed.
using GroupEditorOutcome = std::function<void(GroupEditorModel&)>;

// The editor's writes. Each keeps what it needs in its own frame and runs through guarded():
// after waiting, the editor is touched only while it exists and the same session is signed in, so
// a completion that arrives after the editor closed changes nothing.
struct GroupEditorActions {
  // The editor comes in as a QPointer because it can be destroyed while the write is pending. A
  // write reports failure in two ways, by throwing or by returning an empty outcome, and both end
  // in the same branch below.
  static QCoro::Task<void> guarded(QPointer<GroupEditorModel> editor, state::ProviderScope* scope,
                                   ClientSessionPtr session, QCoro::Task<GroupEditorOutcome> write) {
    GroupEditorOutcome outcome;
    try {
      outcome = co_await std::move(write);
    } catch (...) {
      // The form shows the failure.
    }
    // The editor is tested first, so the scope is read only while the editor still exists. When
    // the session has changed, even the saving flag is left as it was.
    if (!editor || currentSession(*scope) != session) co_return;
    if (!outcome) {
      editor->setSaving(false, true);
      co_return;
    }
    // Success does not clear the saving flag: the editor stays locked while the receiver of the
    // signal closes it.
    outcome(*editor);
  }

  static QCoro::Task<GroupEditorOutcome> create(std::shared_ptr<DirectoryController> directory, QString title,
                                                QList<QString> memberIds) {
    const ChatSummaryPtr created = co_await directory->createGroup(title, memberIds);
    // A null result without an exception also counts as failure: the empty outcome makes guarded()
    // set the failed flag.
    if (!created) co_return GroupEditorOutcome{};
    // The id is copied into the closure because this coroutine has already ended when guarded()
    // calls it.
    GroupEditorOutcome finish = [chatId = created->id()](GroupEditorModel& editor) { emit editor.finished(chatId); };
    co_return finish;
  }

  static QCoro::Task<GroupEditorOutcome> save(std::shared_ptr<DirectoryController> directory, ChatGroupPtr group) {
    co_await directory->saveGroup(group);
    GroupEditorOutcome finish = [chatId = group->chatId()](GroupEditorModel& editor) { emit editor.finished(chatId); };
    co_return finish;
  }

  static QCoro::Task<GroupEditorOutcome> leave(std::shared_ptr<DirectoryController> directory, QString chatId) {
    co_await directory->leaveGroup(chatId);
    GroupEditorOutcome left = [](GroupEditorModel& editor) { emit editor.left(); };
    co_return left;
  }
};

GroupEditorModel::GroupEditorModel(QObject* parent)
    : QObject(parent), _choiceModel(new GroupMemberChoiceModel(this)) {
  // Connected here, before any outside listener can connect. Qt runs slots in connection order, so
  // the picker's rows are already up to date when other handlers of membersChanged run.
  connect(this, &GroupEditorModel::membersChanged, this, &GroupEditorModel::publishMembers);
}

// Rebuilds all rows from the filtered choices and the member map. A choice is ticked exactly when
// the map holds a role for its id, and a choice that is no member gets an empty role.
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
  // Setup is frozen once the component is complete, since the rules and subscriptions are built
  // from it only once.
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

// The order matters: the rules need the chat id and initial members that QML has set by now, and
// subscribe() needs the scope and _adopted. The closing signals publish the rebuilt state even
// when nothing has loaded yet.
void GroupEditorModel::componentComplete() {
  _complete = true;
  _scope = services::providerScopeOrWarn(this, "group editor");
  _rules = GroupEditorRules(existingGroup(), membersFromList(_initialMembers));
  // A new group and the members-only sub-form have nothing to load, so they count as adopted from
  // the start and their status stays "ready".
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
  // The callback serves later changes; the value held now is read directly.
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
  // The same handler takes the current value, so a group that is already loaded fills the form at
  // once.
  onGroup(_group.read());
}

// The working copy starts from the group once; later reloads leave the user's edits alone.
void GroupEditorModel::adoptGroup(const ChatGroupPtr& group) {
  // _adopted stays false here, so a later value that does hold the group is still taken.
  if (!group) {
    _groupStatus = QStringLiteral("missing");
    emit formChanged();
    return;
  }
  _adopted = true;
  _groupStatus = QStringLiteral("ready");
  _title = group->title();
  _description = group->description();
  // Initial members given by the caller take precedence over the loaded ones.
  if (_initialMembers.isEmpty()) {
    GroupMemberMap members;
    for (const GroupMember& member : group->members()) {
      // If an id is listed twice, the first role wins.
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
  // While a failure shows, setting the same title still goes through, so that the failure is
  // cleared.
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

void GroupEditorModel::setQuery(const QString& field) {
  // The comparison uses the normalized text, so adding a space after "ann" does not rebuild the
  // rows.
  const QString query = text::foldCase(text::trimmed(field));
  if (query == _query) return;
  _query = query;
  emit membersChanged();
}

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
  // The filtered count decides, so typing a query can change the layout: on mobile 21 matches are
  // bounded, 20 are not.
  return GroupMemberChoices::bounded(platform::isDesktop(), visibleChoices().size());
}

bool GroupEditorModel::submitEnabled() const {
  if (_rules.saving() || !_rules.canManage() || _groupStatus != QLatin1String("ready")) return false;
  // The members-only sub-form has no name to check.
  return _membersOnly || _rules.isValidForm(_title);
}

void GroupEditorModel::setSaving(bool saving, bool failed) {
  _rules.setSaving(saving);
  _failed = failed;
  // Both signals are needed: submitEnabled depends on the flag, and the member rows are rebuilt
  // from the rules that hold it.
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
      // Nothing has changed in the map yet; the view calls transfer() once the user confirms.
      emit transferRequested(id);
      break;
    case GroupEditorRules::RoleChange::refused:
      break;
  }
}

void GroupEditorModel::transfer(const QString& id) {
  if (_rules.transfer(id)) {
    emit membersChanged();
    emit formChanged();
  }
}

// The members-only form hands its list back at once and writes nothing. An invalid form shows as
// failed without a write being started.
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
  // Set before the coroutine starts, because a QCoro task runs at once up to its first suspension.
  // Set afterwards, it could overwrite the result of a write that fails immediately.
  setSaving(true, false);
  const auto directory = _scope->read(directoryControllerProvider);
  if (!existingGroup()) {
    QList<QString> ids;
    for (const auto& [id, role] : _rules.members()) ids << id;
    GroupEditorActions::guarded(this, _scope, currentSession(*_scope),
                                GroupEditorActions::create(directory, _title, ids));
    return;
  }
  GroupEditorActions::guarded(this, _scope, currentSession(*_scope),
                              GroupEditorActions::save(directory, _rules.groupFromForm(_chatId, _title, _description)));
}

void GroupEditorModel::leave() {
  // Leaving shares the saving flag with save(), so the two cannot run at the same time.
  if (_rules.saving() || !_scope || !existingGroup() || _membersOnly) return;
  setSaving(true, false);
  GroupEditorActions::guarded(this, _scope, currentSession(*_scope),
                              GroupEditorActions::leave(_scope->read(directoryControllerProvider), _chatId));
}

void GroupEditorModel::reloadContacts() {
  if (_scope) _scope->invalidate(contactDirectoryProvider);
}

void GroupEditorModel::reloadGroup() {
  // Once a group has been adopted, a reload no longer alters the form, so this matters after a
  // failed load or a missing group.
  if (_scope && existingGroup()) _scope->invalidate(groupDetailsProvider(_chatId));
}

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
  // A hidden keyboard counts as 0. With a window height of 800 and a keyboard of 300, the limit is
  // 35 % of 500, which is 175.
  const double keyboard = input && input->isVisible() ? input->keyboardRectangle().height() : 0;
  return GroupMemberChoices::listHeight(screenHeight, keyboard);
}

QString GroupEditorModel::roleLabel(const QString& role, bool russian) const {
  const std::optional<GroupRole> parsed = enumFromName<GroupRole>(role);
  // An unknown role name gives an empty label.
  return parsed ? groupRoleLabel(*parsed, catalogueFor(russian)) : QString();
}

}  // namespace velmo::chats

#include "moc_group_editor_model.cpp"
