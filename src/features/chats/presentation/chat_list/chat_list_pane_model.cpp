/*
 * Feeds the chat list pane: it follows the catalog, the drafts and the session, and turns each
 * summary into the map a row shows. Catalog changes enter through _applyState, which filters the
 * chats and updates the main rows, then _syncPage does the same for each folder page under its own
 * filter. Draft changes enter through _applyDrafts and refresh just the affected rows. The rows
 * models call back into _present for their content and into _frame for work after a frame. User
 * actions go to the catalog controller, and their effect returns through the subscription.
 */
#include "features/chats/presentation/chat_list/chat_list_pane_model.h"

#include "core/controls/control_rules.h"
#include "core/errors/errors.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/session/client_session.h"
#include "features/chats/application/chat_composition_controller.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/chat_list/chat_row_rules.h"
#include "features/chats/presentation/chat_list/chat_swipe_controller.h"
#include "features/chats/presentation/common/chat_date_texts.h"
#include "features/chats/presentation/common/chat_labels.h"
#include "features/chats/presentation/common/chat_summary_variant.h"
#include "features/chats/presentation/media/media_refs.h"
#include "features/chats/presentation/message_text/message_tile_data.h"
#include "l10n/localization.h"

#include <QLocale>
#include <QQmlEngine>
#include <QQuickWindow>

namespace velmo::chats {

namespace {

QString indicatorName(ChatRowIndicator indicator) {
  switch (indicator) {
    case ChatRowIndicator::badge: return QStringLiteral("badge");
    case ChatRowIndicator::unreadDot: return QStringLiteral("dot");
    case ChatRowIndicator::muted: return QStringLiteral("muted");
    case ChatRowIndicator::pinned: return QStringLiteral("pinned");
    case ChatRowIndicator::none: break;
  }
  return {};
}

// A draft is shown on one line: its line breaks read as spaces, its spoilers stay hidden.
QString draftLine(const FormattedMessageText& draft) {
  QString text = maskSpoilers(draft);
  for (QChar& unit : text) {
    // The last two code points are the Unicode line and paragraph separators, which would also
    // break the line. Each character is replaced in place, so a draft of "a\nb" becomes "a b".
    if (unit == QLatin1Char('\n') || unit == QLatin1Char('\r') || unit == QChar(0x2028) || unit == QChar(0x2029)) {
      unit = QLatin1Char(' ');
    }
  }
  return text.trimmed();
}

const l10n::AppLocalizations& englishCatalogue() {
  static const l10n::AppLocalizationsEn english;
  return english;
}

}  // namespace

// Builds everything a row shows as plain values. The nested "summary" map carries the flags a menu
// needs, and its "imageSource" is reused for the row, so both show the same picture.
QVariantMap chatRowPresentation(const ChatSummary& summary, const QString& draft, const QString& rowTime,
                                const l10n::AppLocalizations& catalogue) {
  QVariantMap row;
  // A missing outgoing flag counts as incoming. The second test also guarantees that the status
  // dereferenced below exists.
  const bool outgoingStatus = summary.latestMessageOutgoing().value_or(false) && summary.latestMessageStatus();
  QString statusIcon;
  QString statusLabel;
  if (outgoingStatus) {
    statusIcon = messageStatusIcon(*summary.latestMessageStatus());
    const MessageStatusLabel label = messageStatusLabelTexts(*summary.latestMessageStatus());
    statusLabel = catalogue.text(label.en, label.ru);
  }
  // A draft takes the place of the preview, so it suppresses the preview icon, and with it the
  // miniatures, which are collected only when there is an icon.
  const std::optional<VelmoIconName> icon = draft.isEmpty() ? ChatLabels::previewIcon(summary) : std::nullopt;
  // A non-owning pointer for the shared conversion; it does not outlive this call.
  QVariantMap menuSummary = summaryToVariant(ChatSummaryPtr(ChatSummaryPtr{}, &summary));
  menuSummary.insert(QStringLiteral("name"), ChatLabels::displayName(summary, catalogue));
  menuSummary.insert(QStringLiteral("markedUnread"), summary.markedUnread());
  menuSummary.insert(QStringLiteral("pinned"), summary.pinned());
  menuSummary.insert(QStringLiteral("muted"), summary.muted());
  menuSummary.insert(QStringLiteral("archived"), summary.archived());
  menuSummary.insert(QStringLiteral("work"), summary.work());

  row.insert(QStringLiteral("id"), summary.id());
  row.insert(QStringLiteral("name"), ChatLabels::displayName(summary, catalogue));
  row.insert(QStringLiteral("initials"), summary.initials());
  row.insert(QStringLiteral("imageSource"), menuSummary.value(QStringLiteral("imageSource")));
  row.insert(QStringLiteral("saved"), summary.kind() == ChatKind::saved);
  row.insert(QStringLiteral("time"), rowTime);
  // A chat marked unread by hand is highlighted even when its count is 0.
  row.insert(QStringLiteral("timeHighlighted"), summary.unread() > 0 || summary.markedUnread());
  row.insert(QStringLiteral("preview"), ChatLabels::displayPreview(summary, catalogue));
  row.insert(QStringLiteral("draft"), chatRowDraftText(draft, catalogue));
  row.insert(QStringLiteral("previewIcon"), icon ? icons::valueName(*icon) : QString());
  QVariantList miniatures;
  if (icon) {
    for (const MessageAttachmentPtr& attachment : chatRowMiniatures(summary)) miniatures << QVariant::fromValue(attachment);
  }
  row.insert(QStringLiteral("previewMedia"), miniatures);
  row.insert(QStringLiteral("statusIcon"), statusIcon);
  row.insert(QStringLiteral("statusLabel"), statusLabel);
  row.insert(QStringLiteral("unread"), summary.unread());
  row.insert(QStringLiteral("indicator"), indicatorName(chatRowIndicator(summary)));
  row.insert(QStringLiteral("accessibleLabel"), chatRowAccessibleLabel(summary, draft, rowTime, catalogue));
  row.insert(QStringLiteral("summary"), menuSummary);
  return row;
}

ChatListPaneModel::ChatListPaneModel(QObject* parent) : QObject(parent) {}

ChatListPaneModel::~ChatListPaneModel() {
  // The rows' timers and frame callbacks end before the subscriptions and the timer service.
  _pages.clear();
  _rows.reset();
}

// Before componentComplete there are no rows and this does nothing. Setters called that early just
// store their value, and _makeRows applies it later.
void ChatListPaneModel::_forEachRows(const std::function<void(ChatListRowsModel&)>& apply) {
  if (_rows) apply(*_rows);
  for (auto& [filter, page] : _pages) apply(*page.rows);
}

void ChatListPaneModel::setDesktop(bool desktop) {
  if (desktop == _desktop) return;
  _desktop = desktop;
  // The extent is computed once, after _desktop has changed, and the same value goes to all rows
  // models.
  _forEachRows([extent = rowExtent()](ChatListRowsModel& rows) { rows.setRowExtent(extent); });
  emit rowExtentChanged();
}

void ChatListPaneModel::setTextScale(qreal scale) {
  if (qFuzzyCompare(scale, _textScale)) return;
  _textScale = scale;
  _forEachRows([extent = rowExtent()](ChatListRowsModel& rows) { rows.setRowExtent(extent); });
  emit rowExtentChanged();
}

void ChatListPaneModel::setAnimationsDisabled(bool disabled) {
  if (disabled == _animationsDisabled) return;
  _animationsDisabled = disabled;
  _forEachRows([disabled](ChatListRowsModel& rows) { rows.setAnimationsDisabled(disabled); });
  emit animationsDisabledChanged();
}

void ChatListPaneModel::setView(QQuickItem* view) {
  if (view == _view) return;
  _view = view;
  emit viewChanged();
}

int ChatListPaneModel::rowExtent() const { return chatRowExtent(_desktop, _textScale); }

const l10n::AppLocalizations& ChatListPaneModel::_catalogue() const {
  // Without a localization object, such as before componentComplete, texts come from the English
  // catalogue.
  if (auto* localization = qobject_cast<l10n::Localization*>(_localization.data())) return localization->catalogue();
  return englishCatalogue();
}

QString ChatListPaneModel::unreadCountText() const {
  return QLocale(_catalogue().localeName()).toString(unreadCount());
}

bool ChatListPaneModel::loading() const {
  // Loading means having nothing to show yet: a reload while chats are listed does not count, but
  // a model without its scope does.
  return !_scope || (_state.catalog.isLoading() && _state.chats().isEmpty());
}

bool ChatListPaneModel::failed() const { return _state.catalog.hasError() && _state.chats().isEmpty(); }

bool ChatListPaneModel::refreshFailed() const {
  // Complements failed(): an error with chats still listed is a failed refresh, and an error with
  // an empty list is a full failure. An action failure counts here unless the full failure already
  // applies.
  return !failed() && (_state.actionFailure.has_value() || _state.catalog.hasError());
}

QString ChatListPaneModel::storageSuffix() const {
  return QStringLiteral("-%1-%2").arg(_state.archive ? QStringLiteral("true") : QStringLiteral("false"), filter());
}

void ChatListPaneModel::componentComplete() {
  QQmlEngine* engine = qmlEngine(this);
  if (engine) {
    l10n::Localization* localization = l10n::Localization::of(engine);
    _localization = localization;
    // The rows are redrawn in the new language first. The state is then applied from a copy,
    // because _applyState assigns its argument to _state and would otherwise be handed a reference
    // to that same member.
    connect(localization, &l10n::Localization::languageChanged, this, [this] {
      _forEachRows([](ChatListRowsModel& rows) { rows.refreshPresentation(); });
      // The saved chat is searched by the name shown for it, which follows the language.
      _applyState(ChatCatalogState(_state));
    });
  }
  try {
    _scope = &services::providerScopeFor(this);
    _timers = _scope->read(platform::timerServiceProvider);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("chat list"));
    return;
  }
  // Must come after _timers is read, since _makeRows dereferences it. If the scope or the timer
  // service fails, the early return leaves the model without rows.
  _rows = _makeRows();
  emit rowsChanged();

  try {
    _session = _scope->subscribe(sessionControllerProvider, [this](const ClientSessionPtr&, const ClientSessionPtr&) {
      // A new session starts a new scroll bucket: its rows are filled anew, its offsets forgotten.
      ++_bucket;
      // Offsets belong to the chats of the previous session. The raised bucket reaches the rows
      // with their next update.
      _scrollOffsets.clear();
      emit sessionChanged();
    });
    _drafts = _scope->subscribe(chatDraftsProvider, [this](const DraftMap&, const DraftMap& next) { _applyDrafts(next); });
    _catalog = _scope->subscribe(chatCatalogProvider, [this](const ChatCatalogState&, const ChatCatalogState& next) {
      _applyState(next);
    });
    // Drafts go first, so the rows filled by _applyState already find their draft texts.
    _applyDrafts(_drafts.read());
    _applyState(_catalog.read());
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("chat list"));
  }
}

std::unique_ptr<ChatListRowsModel> ChatListPaneModel::_makeRows() {
  auto rows = std::make_unique<ChatListRowsModel>(*_timers);
  // The rows have no QObject parent, so the QML engine could claim and collect them once they are
  // handed to QML. They belong to the unique_ptr, and a second owner would delete them twice.
  QQmlEngine::setObjectOwnership(rows.get(), QQmlEngine::CppOwnership);
  rows->setRowExtent(rowExtent());
  rows->setAnimationsDisabled(_animationsDisabled);
  // Both callbacks capture this, which is why the destructor drops the rows before the other
  // members go.
  rows->setPresenter([this](const ChatSummary& summary) { return _present(summary); });
  rows->setFrameRequester([this](std::function<void()> callback) { _frame(std::move(callback)); });
  return rows;
}

// Pages are created on first request and kept. The result is null for an unknown filter name and
// before the timer service is there.
ChatListRowsModel* ChatListPaneModel::pageRows(const QString& filter) {
  if (!_timers || !enumFromName<ChatListFilter>(filter)) return nullptr;
  auto found = _pages.find(filter);
  if (found == _pages.end()) {
    // Revision 0 marks a page that was never filled, which makes the _syncPage call below send its
    // first update even for an empty list.
    found = _pages.emplace(filter, PageRows{_makeRows(), {}, 0}).first;
    _syncPage(filter);
  }
  return found->second.rows.get();
}

QString ChatListPaneModel::pageStorageSuffix(const QString& filter) const {
  // In the archive, the filter "work" gives "-true-work", so the archive and the normal list keep
  // separate keys.
  return QStringLiteral("-%1-%2").arg(_state.archive ? QStringLiteral("true") : QStringLiteral("false"), filter);
}

void ChatListPaneModel::_syncPage(const QString& filter) {
  auto found = _pages.find(filter);
  const std::optional<ChatListFilter> value = enumFromName<ChatListFilter>(filter);
  if (found == _pages.end() || !value) return;
  PageRows& page = found->second;
  // The same state under this page's filter: each page lists what its tab would.
  ChatCatalogState state = _state;
  state.filter = *value;
  const QString saved = _catalogue().text(QStringLiteral("Saved messages"), QStringLiteral("Избранное"));
  QList<ChatSummaryPtr> visible = state.visibleChats(saved);
  // The comparison is by pointer and order, so a replaced summary object counts as a change even
  // if its id is the same.
  if (visible == page.visible && page.revision != 0) return;
  page.visible = std::move(visible);
  ++page.revision;
  // Joins archive flag, filter and query: "false-unread-ann" stands for a search for "ann" in the
  // unread page outside the archive.
  const QString scopeKey = QStringLiteral("%1-%2-%3").arg(_state.archive ? QStringLiteral("true") : QStringLiteral("false"),
                                                            filter, _state.query);
  page.rows->update({page.visible, page.revision, scopeKey, _bucket});
}

QStringList ChatListPaneModel::busyChatIds() const {
  QStringList ids(_state.busyChatIds.cbegin(), _state.busyChatIds.cend());
  // Sorting gives a stable order that does not depend on how the container iterates.
  ids.sort();
  return ids;
}

void ChatListPaneModel::closeSwipeRows() {
  if (!_scope) return;
  try {
    _scope->read(chatSwipeProvider.controller())->closeAll();
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("chat list"));
  }
}

bool ChatListPaneModel::closeSwipeRow(const QString& chatId) {
  if (!_scope) return false;
  try {
    // Returns true only when this chat's row was the open one, so the caller can tell whether its
    // call closed something.
    if (_scope->read(chatSwipeProvider) != std::optional<QString>(chatId)) return false;
    _scope->read(chatSwipeProvider.controller())->close(chatId);
    return true;
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("chat list"));
    return false;
  }
}

void ChatListPaneModel::_frame(std::function<void()> callback) {
  // After the window's next frame; a window that draws no frame (hidden, minimised) still lets
  // the removal finish on a timer, so a row never stays behind.
  auto done = std::make_shared<bool>(false);
  // The frame signal and the timer each hold a copy of this function but share one flag, so
  // whichever comes first runs the callback and the other does nothing.
  auto once = [done, callback = std::move(callback)] {
    if (*done) return;
    *done = true;
    callback();
  };
  QQuickWindow* window = _view ? _view->window() : nullptr;
  if (window && window->isExposed()) {
    connect(window, &QQuickWindow::frameSwapped, this, once, Qt::SingleShotConnection);
    // Asks for a frame, since an idle window would not draw one by itself and the signal would not
    // come.
    window->update();
  }
  // An exposed window gets a delay of 100 to draw its frame first. With no window or a hidden one
  // the delay is 0, as no frame is expected.
  if (_timers) _frameFallback = _timers->start(window && window->isExposed() ? 100 : 0, once);
}

ChatCatalogController* ChatListPaneModel::_controller() const {
  if (!_scope) return nullptr;
  return _scope->read(chatCatalogProvider.controller()).get();
}

QVariantMap ChatListPaneModel::_present(const ChatSummary& summary) const {
  const ChatDateTexts texts = ChatDateTexts::forObject(this);
  return chatRowPresentation(summary, _draftTexts.value(summary.id()), ChatLabels::displayTime(summary, texts),
                             _catalogue());
}

QVariantMap ChatListPaneModel::rowData(const QString& chatId) const {
  const ChatSummaryPtr summary = _state.find(chatId);
  // An unknown id gives an empty map.
  return summary ? _present(*summary) : QVariantMap();
}

void ChatListPaneModel::_applyDrafts(const DraftMap& drafts) {
  QHash<QString, QString> next;
  for (auto it = drafts.begin(); it != drafts.end(); ++it) {
    const QString line = draftLine(it->second);
    // Drafts that are blank after trimming are left out, so the row shows its normal preview.
    if (!line.isEmpty()) next.insert(it->first, line);
  }
  // Only the rows whose draft changed are told.
  QSet<QString> changed;
  for (auto it = next.cbegin(); it != next.cend(); ++it) {
    // A missing key reads as an empty string, and stored lines are not empty, so a new draft
    // counts as changed too. The second loop finds the drafts that were removed.
    if (_draftTexts.value(it.key()) != it.value()) changed.insert(it.key());
  }
  for (auto it = _draftTexts.cbegin(); it != _draftTexts.cend(); ++it) {
    if (!next.contains(it.key())) changed.insert(it.key());
  }
  // Must precede the refresh, because the rows call back into _present, which reads _draftTexts.
  // If "a" keeps its text, "b" is edited and "c" is cleared, then "b" and "c" are refreshed.
  _draftTexts = std::move(next);
  _forEachRows([&changed](ChatListRowsModel& rows) {
    for (const QString& id : changed) rows.refreshPresentation(id);
  });
}

void ChatListPaneModel::_applyState(const ChatCatalogState& state) {
  _state = state;
  // The shown name of the saved chat is passed in both languages' terms, so a search matches what
  // the user sees.
  const QString saved = _catalogue().text(QStringLiteral("Saved messages"), QStringLiteral("Избранное"));
  QList<ChatSummaryPtr> visible = _state.visibleChats(saved);
  // The same chats in the same order (same objects) are no change for the rows.
  if (visible != _visible || _revision == 0) {
    _visible = std::move(visible);
    // Starts at 0, which forces the first update even when the list is empty, so the rows learn
    // their scope key and bucket.
    ++_revision;
    if (_rows) {
      const QString scopeKey = QStringLiteral("%1-%2-%3").arg(_state.archive ? QStringLiteral("true") : QStringLiteral("false"),
                                                                filter(), _state.query);
      _rows->update({_visible, _revision, scopeKey, _bucket});
    }
  }
  // Pages are checked on every state, because each one has its own filter and can change while the
  // main list does not.
  for (auto& [filter, page] : _pages) _syncPage(filter);
  // Sent even when the list is unchanged, since the busy chats, an error or the query may differ.
  emit stateChanged();
}

void ChatListPaneModel::setQuery(const QString& text) {
  // Nothing is stored here: the new query comes back through the catalog subscription. Without a
  // scope the call has no effect.
  if (auto* controller = _controller()) controller->setQuery(text);
}

void ChatListPaneModel::setFilter(const QString& name) {
  const std::optional<ChatListFilter> filter = enumFromName<ChatListFilter>(name);
  // An unknown filter name is ignored and the current filter stays.
  if (!filter) return;
  if (auto* controller = _controller()) controller->setFilter(*filter);
}

void ChatListPaneModel::toggleArchive() {
  if (auto* controller = _controller()) controller->toggleArchive();
}

void ChatListPaneModel::resetSearch() {
  if (auto* controller = _controller()) controller->reset();
}

void ChatListPaneModel::refresh() {
  // Never throws: a failure lands in the catalog's state.
  if (auto* controller = _controller()) controller->refresh();
}

}  // namespace velmo::chats

#include "moc_chat_list_pane_model.cpp"
