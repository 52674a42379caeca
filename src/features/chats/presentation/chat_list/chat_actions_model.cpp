/*
 * Turns a chat reference and an action name from QML into a run of ChatActionHandler, and keeps
 * the labels, icons and flags of one chat in step with the catalog. ChatActions::run is one-shot:
 * it resolves both names, builds an environment and answers through a callback. ChatActionsModel
 * is live: setSummary picks the chat, componentComplete subscribes, and from then on catalog
 * changes pass through onCatalog, which refills _found, _busy and _current before it signals.
 * Where the catalog has no summary to give, a placeholder that holds just the id stands in.
 */
#include "features/chats/presentation/chat_list/chat_actions_model.h"

#include "core/controls/control_rules.h"
#include "core/errors/errors.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/chat_list/chat_action_environment.h"
#include "features/chats/presentation/common/chat_labels.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace velmo::chats {

namespace {

// The catalogues are function statics, built on first use, so the returned reference stays valid
// after the call.
const l10n::AppLocalizations& catalogueFor(bool russian) {
  static const l10n::AppLocalizationsEn english;
  static const l10n::AppLocalizationsRu russianCatalogue;
  return russian ? static_cast<const l10n::AppLocalizations&>(russianCatalogue) : english;
}

// A stand-in while the chat is unknown (a summary that was never in the catalog).
ChatSummaryPtr placeholder(const QString& chatId) {
  ChatSummary::Fields fields;
  fields.id = chatId;
  return ChatSummary::create(fields);
}

}  // namespace

// The order of the tests matters: a plain string is the id itself, and a map without an "id" falls
// through to the object and script value tests instead of ending the search. An empty result means
// that no chat was named.
QString chatIdOfSummary(const QVariant& summary) {
  if (!summary.isValid() || summary.isNull()) return {};
  if (summary.typeId() == QMetaType::QString) return summary.toString();
  if (summary.canConvert<QVariantMap>()) {
    const QVariantMap map = summary.toMap();
    if (map.contains(QStringLiteral("id"))) return map.value(QStringLiteral("id")).toString();
  }
  if (auto* object = summary.value<QObject*>()) return object->property("id").toString();
  if (summary.canConvert<QJSValue>()) return summary.value<QJSValue>().property(QStringLiteral("id")).toString();
  return {};
}

std::optional<ChatAction> chatActionFromName(const QString& name) {
  for (ChatAction action : {ChatAction::open, ChatAction::profile, ChatAction::copy, ChatAction::unread,
                            ChatAction::pin, ChatAction::mute, ChatAction::archive, ChatAction::delete_}) {
    if (chatActionName(action) == name) return action;
  }
  return std::nullopt;
}

void ChatActions::run(QQuickItem* context, const QVariant& summary, const QString& action, const QJSValue& onDone) {
  const std::optional<ChatAction> chosen = chatActionFromName(action);
  const QString chatId = chatIdOfSummary(summary);
  // A null context gives a null scope, which the check below treats like an unknown action or an
  // empty id: the callback gets false before run returns.
  state::ProviderScope* scope = context ? services::providerScopeOrWarn(context, "ChatActions") : nullptr;
  if (!chosen || chatId.isEmpty() || !scope) {
    if (onDone.isCallable()) QJSValue(onDone).call({QJSValue(false)});
    return;
  }
  ChatSummaryPtr found = scope->read(chatCatalogProvider).find(chatId);
  if (!found) found = placeholder(chatId);
  ChatActionEnvironment environment = chatActionEnvironment(*scope, context);
  const QPointer<QQuickItem> row(context);
  // The lambda captures nothing and takes its state as parameters: a coroutine copies its
  // parameters into its own frame, while captures would die with this temporary lambda at the
  // first suspension.
  [](ChatActionEnvironment env, ChatSummaryPtr chat, ChatAction chatAction, QPointer<QQuickItem> item,
     QJSValue done) -> QCoro::Task<void> {
    bool result = false;
    try {
      result = co_await ChatActionHandler::run(std::move(env), std::move(chat), chatAction);
    } catch (const std::exception& error) {
      ErrorReporter::report(error, QStringLiteral("chat action"));
    }
    // The QPointer turns null when the row item is destroyed during the wait, and the callback is
    // then dropped. After an exception, result is still false, so the callback reports failure.
    if (item && done.isCallable()) done.call({QJSValue(result)});
  }(std::move(environment), std::move(found), *chosen, row, onDone);
}

ChatActionsModel::ChatActionsModel(QObject* parent) : QObject(parent) {}

void ChatActionsModel::setSummary(const QVariant& summary) {
  if (summary == _summary) return;
  _summary = summary;
  const QString id = chatIdOfSummary(summary);
  if (id != _chatId) {
    _chatId = id;
    // Clearing _found along with the id keeps onCatalog from taking a switch to a chat the catalog
    // lacks for a chat that left, which would emit dismissed. A new summary with the same id keeps
    // _current.
    _current = nullptr;
    _found = false;
  }
  emit summaryChanged();
  // Before componentComplete there is no scope, so the summary is just stored and the first
  // catalog read happens there.
  if (_scope) onCatalog(_catalog.read());
}

void ChatActionsModel::setRussian(bool russian) {
  if (russian == _russian) return;
  _russian = russian;
  emit russianChanged();
  // The shown name and the action lists depend on the language but notify through stateChanged, so
  // bindings to them need this second signal.
  emit stateChanged();
}

void ChatActionsModel::componentComplete() {
  try {
    _scope = services::providerScopeOrWarn(this, "ChatActionsModel");
    if (!_scope) return;
    _catalog = _scope->subscribe(chatCatalogProvider,
                                 [this](const ChatCatalogState&, const ChatCatalogState& next) { onCatalog(next); });
    _session = _scope->subscribe(sessionControllerProvider, [this](const ClientSessionPtr& previous,
                                                                   const ClientSessionPtr& next) {
      if (previous != next) emit dismissed();
    });
    // Fills the state from the present catalog, so the model need not wait for the next change.
    onCatalog(_catalog.read());
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("chat actions"));
  }
}

void ChatActionsModel::onCatalog(const ChatCatalogState& state) {
  const bool wasFound = _found;
  const ChatSummaryPtr found = _chatId.isEmpty() ? nullptr : state.find(_chatId);
  _found = found != nullptr;
  // _current is replaced but not cleared here, so a view that is closing still has a name and
  // picture after its chat has left the catalog.
  if (found) _current = found;
  _busy = !_chatId.isEmpty() && state.busyChatIds.contains(_chatId);
  emit stateChanged();
  // Comes after stateChanged, so listeners already see found as false. It fires on the step from
  // found to not found, not on later updates without the chat.
  if (wasFound && !_found) emit dismissed();
}

QString ChatActionsModel::displayName() const {
  if (!_current) return {};
  return ChatLabels::displayName(*_current, catalogueFor(_russian));
}

QString ChatActionsModel::initials() const { return _current ? _current->initials() : QString(); }

QString ChatActionsModel::imageSource() const {
  return _current ? controls::assetSource(_current->imageAsset().value_or(QString())) : QString();
}

bool ChatActionsModel::group() const { return _current && _current->kind() == ChatKind::group; }

QString ChatActionsModel::label(const QString& action) const {
  const std::optional<ChatAction> chosen = chatActionFromName(action);
  if (!chosen) return {};
  // With no summary seen yet, the placeholder still yields a label for the action, based on
  // default chat fields.
  const ChatSummaryPtr summary = _current ? _current : placeholder(_chatId);
  return catalogueFor(_russian).text(ChatActionPresentation::label(*chosen, *summary));
}

QString ChatActionsModel::icon(const QString& action) const {
  const std::optional<ChatAction> chosen = chatActionFromName(action);
  if (!chosen) return {};
  const ChatSummaryPtr summary = _current ? _current : placeholder(_chatId);
  return icons::valueName(ChatActionPresentation::icon(*chosen, *summary));
}

QVariantList ChatActionsModel::entries(const QList<ChatAction>& actions) const {
  QVariantList list;
  for (ChatAction action : actions) {
    const QString name = chatActionName(action);
    list << QVariantMap{{QStringLiteral("action"), name},
                        {QStringLiteral("label"), label(name)},
                        {QStringLiteral("icon"), icon(name)},
                        {QStringLiteral("destructive"), action == ChatAction::delete_}};
  }
  return list;
}

}  // namespace velmo::chats

#include "moc_chat_actions_model.cpp"
