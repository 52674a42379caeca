/*
 * Offers the chats of the catalog as list rows, narrowed by a search query. The catalog
 * subscription, the query and the language all end in `rebuild()`, which filters the last catalog
 * state again and resets the whole model. Rows are matched by the same display name that the view
 * shows, so the saved chat is found by its label in the current language.
 */
#include "features/chats/presentation/message_actions/forward_destination_model.h"

#include "core/controls/control_rules.h"
#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"
#include "core/text/case_fold.h"
#include "features/chats/application/chat_providers.h"

namespace velmo::chats {

namespace {

// Case as everywhere (text::foldCase); "ё" and "е" are one letter to a Russian typist too.
QString foldName(const QString& name) {
  QString folded = text::foldCase(name);
  // Done after folding, so the capital letter is covered by the same replacement.
  folded.replace(u'ё', u'е');
  return folded;
}

}  // namespace

ForwardDestinationModel::ForwardDestinationModel(QObject* parent) : QAbstractListModel(parent) {}

void ForwardDestinationModel::setQuery(const QString& query) {
  if (query == _query) return;
  _query = query;
  emit queryChanged();
  rebuild();
}

void ForwardDestinationModel::setRussian(bool russian) {
  if (russian == _russian) return;
  _russian = russian;
  emit russianChanged();
  // The language changes the saved chat's label, and with it both the shown text and whether the
  // query matches.
  rebuild();
}

QString ForwardDestinationModel::displayName(const ChatSummary& chat, bool russian) {
  if (chat.kind() == ChatKind::saved) return russian ? QStringLiteral("Избранное") : QStringLiteral("Saved messages");
  return chat.name();
}

// Every word of the query must begin the whole name or one of its words, in any order. "le mar"
// matches "Anna-Maria Lee", while "nna" does not; a query of spaces alone matches everything.
bool ForwardDestinationModel::matches(const QString& name, const QString& query) {
  const QStringList words = foldName(query).split(u' ', Qt::SkipEmptyParts);
  if (words.isEmpty()) return true;
  const QString folded = foldName(name);
  QStringList nameWords;
  qsizetype start = -1;
  // Runs one step past the end, so that a word reaching the end of the name is closed too; the
  // size test comes first and keeps that step from indexing.
  for (qsizetype i = 0; i <= folded.size(); ++i) {
    const bool boundary = i == folded.size() || !folded[i].isLetterOrNumber();
    if (boundary && start >= 0) nameWords << folded.mid(start, i - start);
    if (boundary) start = -1;
    else if (start < 0) start = i;
  }
  return std::all_of(words.begin(), words.end(), [&](const QString& word) {
    // The whole name is tried as well because its words are cut at punctuation: "anna-m" begins
    // "Anna-Maria" but neither "anna" nor "maria".
    return folded.startsWith(word) || std::any_of(nameWords.begin(), nameWords.end(),
                                                  [&](const QString& candidate) { return candidate.startsWith(word); });
  });
}

void ForwardDestinationModel::componentComplete() {
  state::ProviderScope* scope = services::providerScopeOrWarn(this, "forward dialog");
  if (!scope) return;
  _catalog = scope->subscribe(chatCatalogProvider, [this](const ChatCatalogState&, const ChatCatalogState& next) {
    _state = next;
    rebuild();
  });
  // Fills the first list from the current catalog; the callback above serves later changes.
  _state = _catalog.read();
  rebuild();
}

void ForwardDestinationModel::rebuild() {
  QList<ChatSummaryPtr> rows;
  for (const ChatSummaryPtr& chat : _state.chats()) {
    if (chat && matches(displayName(*chat, _russian), _query)) rows << chat;
  }
  const bool countChanges = rows.size() != _rows.size();
  // The new rows are complete before the reset begins, and the swap happens inside it, so views
  // drop their old indexes along with the old rows.
  beginResetModel();
  _rows = std::move(rows);
  endResetModel();
  // `total` may move without `count`.
  Q_UNUSED(countChanges);
  emit countChanged();
}

int ForwardDestinationModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant ForwardDestinationModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _rows.size()) return {};
  // Not null, because `rebuild()` leaves out null chats.
  const ChatSummary& chat = *_rows[index.row()];
  switch (role) {
    case IdRole:
      return chat.id();
    case NameRole:
      return displayName(chat, _russian);
    case InitialsRole:
      return chat.initials();
    case ImageSourceRole:
      return controls::assetSource(chat.imageAsset().value_or(QString()));
    case SavedRole:
      return chat.kind() == ChatKind::saved;
    default:
      return {};
  }
}

QHash<int, QByteArray> ForwardDestinationModel::roleNames() const {
  return {{IdRole, "chatId"}, {NameRole, "name"}, {InitialsRole, "initials"}, {ImageSourceRole, "imageSource"},
          {SavedRole, "saved"}};
}

}  // namespace velmo::chats

#include "moc_forward_destination_model.cpp"
