/*
 * Turns one message text into display blocks and makes them again whenever the text, the reader's
 * choices, the language or a relative date's wording changes. A new source enters through
 * _setSource, which forgets the reader's state and, until componentComplete has run, only stores
 * its input. Reveals, quote toggles, language changes and the minute timer raise _version, drop
 * the selection and call _project, which announces the new blocks. Block selections are kept in
 * display offsets and merged into one snapshot. Copying and link opening run as coroutines that
 * report back by signal only while the model lives.
 */
#include "features/chats/presentation/message_views/message_content_model.h"

#include "core/errors/errors.h"
#include "core/navigation/navigation_providers.h"
#include "core/platform/clipboard.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"
#include "features/chats/presentation/message_views/message_date_atoms.h"
#include "features/chats/presentation/message_views/message_refs.h"
#include "l10n/localization.h"

#include <QQmlEngine>

#include <QCoroTask>

#include <algorithm>

namespace velmo::chats {
namespace {

constexpr qint64 kRelativeRefreshMs = 60'000;

QString kindName(MessageContentBlockKind kind) {
  switch (kind) {
    case MessageContentBlockKind::code:
      return QStringLiteral("code");
    case MessageContentBlockKind::quote:
      return QStringLiteral("quote");
    case MessageContentBlockKind::text:
      break;
  }
  return QStringLiteral("text");
}

// Decides whether the refresh timer is needed. The date is tested first because entities of other
// kinds carry none.
bool hasRelativeDate(const FormattedMessageText& text) {
  return std::any_of(text.entities().cbegin(), text.entities().cend(), [](const TextEntity& entity) {
    return entity.date() && entity.date()->format() == MessageDateFormat::relative;
  });
}

// All arguments are taken by value so that they live in the coroutine across the await, when the
// caller's own are gone. The shared pointer keeps the clipboard alive until the write ends; a
// failed write is reported and emits nothing.
QCoro::Task<void> writeClipboard(std::shared_ptr<platform::Clipboard> clipboard, QString text,
                                 async::LifetimeToken alive, QPointer<MessageContentModel> model, QString feedback) {
  try {
    co_await clipboard->setText(std::move(text));
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("message copy"));
    co_return;
  }
  if (!alive || !model) co_return;
  emit model->copied(feedback);
}

QCoro::Task<void> openLinkTask(std::shared_ptr<platform::ExternalLinks> links, QUrl url, QString text,
                               async::LifetimeToken alive, QPointer<MessageContentModel> model) {
  bool opened = false;
  try {
    opened = co_await links->open(url);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("message link"));
  }
  // A thrown error leaves `opened` false, so it ends in linkFailed just like a refusal by the
  // platform.
  if (opened || !alive || !model) co_return;
  emit model->linkFailed(text);
}

}  // namespace

MessageContentModel::MessageContentModel(QObject* parent) : QObject(parent) {}

// The token is invalidated first, so a coroutine or timer callback that still runs finds it dead.
// The language connection is cut here because QObject would cut it only after the members its
// lambda uses are destroyed.
MessageContentModel::~MessageContentModel() {
  _lifetime.invalidate();
  _refreshTimer.cancel();
  QObject::disconnect(_languageConnection);
}

QVariantList MessageContentModel::blocks() const {
  QVariantList blocks;
  blocks.reserve(_projection.blocks().size());
  for (const MessageContentBlock& block : _projection.blocks()) {
    QVariantMap entry;
    entry.insert(QStringLiteral("kind"), kindName(block.kind));
    // The version makes the key change with each raise even where the block starts at the same
    // offset: prefix "m7", start 0 and version 3 give "m7:0:3", and after a reveal "m7:0:4".
    entry.insert(QStringLiteral("key"),
                 _keyPrefix + u':' + QString::number(block.displayStart) + u':' + QString::number(_version));
    entry.insert(QStringLiteral("displayStart"), int(block.displayStart));
    entry.insert(QStringLiteral("text"), QVariant::fromValue(FormattedTextRef{block.text}));
    entry.insert(QStringLiteral("plain"), block.text.text());
    entry.insert(QStringLiteral("language"), block.language.value_or(QString()));
    entry.insert(QStringLiteral("expandable"), block.expandable);
    entry.insert(QStringLiteral("expanded"), block.expanded);
    entry.insert(QStringLiteral("entityKey"), block.entityKey.value_or(QString()));
    blocks.append(entry);
  }
  return blocks;
}

const MessageContentBlock* MessageContentModel::blockAt(int index) const {
  // The pointer leads into the current projection, which the next _project replaces, so it must
  // not be kept across a change.
  return index >= 0 && index < _projection.blocks().size() ? &_projection.blocks().at(index) : nullptr;
}

QVariant MessageContentModel::text() const { return QVariant::fromValue(FormattedTextRef{_text}); }

void MessageContentModel::setText(const QVariant& value) {
  // A tile, when there is one, is where the text comes from.
  if (_tile) return;
  // A value that is not a FormattedTextRef is taken as a plain string; an invalid one becomes the
  // empty text.
  setFormattedText(value.canConvert<FormattedTextRef>() ? value.value<FormattedTextRef>().text
                                                        : FormattedMessageText(value.toString()));
}

void MessageContentModel::setFormattedText(const FormattedMessageText& text) { _setSource(_keyPrefix, text); }

void MessageContentModel::setKeyPrefix(const QString& prefix) {
  if (_tile) return;
  _setSource(prefix, _text);
}

// The old tile is disconnected first so that its later changes cannot overwrite the new one's
// text. Setting null keeps the last text and prefix, since _followTile then returns early, and
// lets setText and setKeyPrefix work again.
void MessageContentModel::setTile(MessageTileModel* tile) {
  if (tile == _tile) return;
  QObject::disconnect(_tileConnection);
  _tile = tile;
  if (_tile) _tileConnection = connect(_tile, &MessageTileModel::changed, this, &MessageContentModel::_followTile);
  emit tileChanged();
  _followTile();
}

void MessageContentModel::_followTile() {
  if (!_tile) return;
  const std::optional<MessageTileData>& data = _tile->data();
  // A tile without data empties the view instead of leaving the previous message in it.
  _setSource(data ? data->message()->id() : QString(),
             data ? data->message()->formattedText() : FormattedMessageText());
}

// An unchanged source returns early, so a tile change that touches neither text nor id keeps the
// reader's reveals, expansions and selection. The text and prefix signals come before _project:
// their handlers still see the old blocks, and blocksChanged marks the new ones. The timer depends
// on the text alone, so a new prefix does not restart it.
void MessageContentModel::_setSource(const QString& keyPrefix, const FormattedMessageText& text) {
  const bool newText = !(text == _text);
  const bool newPrefix = keyPrefix != _keyPrefix;
  if (!newText && !newPrefix) return;
  _text = text;
  _keyPrefix = keyPrefix;
  _revealedSpoilers.clear();
  _expandedQuotes.clear();
  ++_version;
  _clearSelectionQuietly();
  if (newText) emit textChanged();
  if (newPrefix) emit keyPrefixChanged();
  if (_complete) {
    _project();
    if (newText) _restartRefresh();
  }
}

void MessageContentModel::setDateFormatter(MessageDateFormatter formatter) {
  _dateFormatter = std::move(formatter);
  if (_complete) _project();
}

void MessageContentModel::setTimerService(std::shared_ptr<async::TimerService> timers) {
  _timers = std::move(timers);
  if (_complete) _restartRefresh();
}

void MessageContentModel::componentComplete() {
  _complete = true;
  if (QQmlEngine* engine = qmlEngine(this)) {
    if (l10n::Localization* localization = l10n::Localization::of(engine)) {
      _languageConnection = connect(localization, &l10n::Localization::languageChanged, this, [this] {
        ++_version;
        _clearSelectionQuietly();
        _project();
      });
    }
    if (state::ProviderScope* scope = services::providerScopeOf(engine)) {
      // A timer service set beforehand through setTimerService wins over the engine's. Without an
      // engine or scope the clipboard and links stay null, and copyText and openLink do nothing.
      if (!_timers) _timers = scope->read(platform::timerServiceProvider);
      _clipboard = scope->read(platform::clipboardProvider);
      _links = scope->read(navigation::externalLinksProvider);
    }
  }
  _project();
  _restartRefresh();
}

// Each projection gets a new closure whose cached formatter starts empty, so a language change is
// picked up by the next _project. Within one projection the lookup is done at most once.
MessageDateFormatter MessageContentModel::_formatter() const {
  if (_dateFormatter) return _dateFormatter;
  // Looked up at the first date atom of the projection: most texts have none, and the lookup (the
  // time zone and the language of the engine) costs more than projecting a plain message.
  return [this, formatter = MessageDateFormatter()](const MessageDateTime& date) mutable {
    if (!formatter) formatter = messageDateFormatterFor(this);
    return formatter(date);
  };
}

void MessageContentModel::_project() {
  try {
    _projection = projectMessageContent(_text, _expandedQuotes, _formatter(), _revealedSpoilers);
  } catch (const std::exception& error) {
    // Validated texts never get here; show the plain text rather than nothing.
    ErrorReporter::report(error, QStringLiteral("message projection"));
    _projection = projectMessageContent(FormattedMessageText(_text.text()), {}, {}, {});
  }
  emit blocksChanged();
}

// Cancelling first restarts the full minute for a new text. The state before and after is
// compared, so going from one text with a relative date to another emits nothing.
void MessageContentModel::_restartRefresh() {
  const bool was = refreshing();
  _refreshTimer.cancel();
  if (_timers && hasRelativeDate(_text)) _scheduleRefresh();
  // Not blocksChanged: a view would make its blocks again for nothing.
  if (refreshing() != was) emit refreshingChanged();
}

void MessageContentModel::_scheduleRefresh() {
  const async::LifetimeToken alive = _lifetime.token();
  _refreshTimer = _timers->start(kRelativeRefreshMs, [this, alive] {
    if (!alive) return;
    // Relative phrases follow the clock; the blocks are made anew without stale selections.
    ++_version;
    _clearSelectionQuietly();
    _project();
    // Each run arms the next one, which keeps the refresh going until _restartRefresh or the
    // destructor cancels it.
    _scheduleRefresh();
  });
}

void MessageContentModel::revealSpoiler(int displayOffset) {
  const auto key = _projection.spoilers().constFind(displayOffset);
  if (key == _projection.spoilers().cend()) return;
  _clearSelectionQuietly();
  ++_version;
  // The key must be copied into the set before _project, which replaces the projection it was
  // found in.
  _revealedSpoilers.insert(*key);
  _project();
}

void MessageContentModel::toggleQuote(const QString& entityKey) {
  if (entityKey.isEmpty()) return;
  _clearSelectionQuietly();
  ++_version;
  // remove returns true when the quote was expanded, which collapses it; otherwise the key is
  // added and the quote expands.
  if (!_expandedQuotes.remove(entityKey)) _expandedQuotes.insert(entityKey);
  _project();
}

void MessageContentModel::forgetReaderState() {
  _clearSelectionQuietly();
  // The selection is dropped in either case, but with nothing revealed or expanded the blocks are
  // already right, so their keys and projection stay.
  if (_revealedSpoilers.isEmpty() && _expandedQuotes.isEmpty()) return;
  _revealedSpoilers.clear();
  _expandedQuotes.clear();
  ++_version;
  if (_complete) _project();
}

// Both members are emptied before the signals go out, so handlers already read the cleared state.
// Nothing is emitted when nothing was selected.
void MessageContentModel::_clearSelectionQuietly() {
  const bool had = _selection.has_value() || !_selections.isEmpty();
  _selections.clear();
  _selection.reset();
  if (had) {
    emit selectionCleared();
    emit selectionChanged();
  }
}

void MessageContentModel::clearSelection() { _clearSelectionQuietly(); }

void MessageContentModel::setBlockSelection(int blockStart, int start, int end) {
  if (start < 0 || start == end) {
    _selections.remove(blockStart);
  } else {
    // Stored in display offsets with the ends in order: block start 20 with a selection from 7
    // back to 3 becomes {23, 27}.
    _selections.insert(blockStart, {blockStart + std::min(start, end), blockStart + std::max(start, end)});
  }
  if (_selections.isEmpty()) {
    _selection.reset();
  } else {
    // The bounds start at the opposite extremes so that the first range replaces both. Ranges {4,
    // 10} and {11, 15} merge into 4 to 15, including whatever lies between them.
    qsizetype from = _projection.display().text().size();
    qsizetype to = 0;
    for (const auto& [s, e] : std::as_const(_selections)) {
      from = std::min(from, s);
      to = std::max(to, e);
    }
    _selection = _projection.selection(from, to);
  }
  emit selectionChanged();
}

// A backward drag is swapped into reading order first. With block lengths 5, 8 and 6, a drag from
// (2, 4) to (0, 3) gives [0, 3, 5], [1, 0, 8], [2, 0, 4]. Blocks outside the drag are listed with
// 0, 0, which setBlockSelection takes as no selection. A block index out of range gives an empty
// list, while positions are clamped.
QVariantList MessageContentModel::dragSelection(int anchorBlock, int anchorPosition, int focusBlock,
                                                int focusPosition) const {
  QVariantList ranges;
  const int count = int(_projection.blocks().size());
  if (anchorBlock < 0 || focusBlock < 0 || anchorBlock >= count || focusBlock >= count) return ranges;
  int firstBlock = anchorBlock;
  int firstPosition = anchorPosition;
  int lastBlock = focusBlock;
  int lastPosition = focusPosition;
  if (focusBlock < anchorBlock || (focusBlock == anchorBlock && focusPosition < anchorPosition)) {
    std::swap(firstBlock, lastBlock);
    std::swap(firstPosition, lastPosition);
  }
  for (int i = 0; i < count; ++i) {
    const int length = int(_projection.blocks().at(i).text.text().size());
    int start = 0;
    int end = 0;
    if (i >= firstBlock && i <= lastBlock) {
      start = i == firstBlock ? std::clamp(firstPosition, 0, length) : 0;
      end = i == lastBlock ? std::clamp(lastPosition, 0, length) : length;
    }
    ranges.append(QVariant(QVariantList{i, start, end}));
  }
  return ranges;
}

// True means that there was a selection, not that the write succeeded, as that ends later. The
// feedback passed on to `copied` is empty.
bool MessageContentModel::copySelection() {
  if (!_selection) return false;
  copyText(_selection->text, QString());
  return true;
}

QVariant MessageContentModel::selectionSnapshot() const {
  return _selection ? QVariant::fromValue(*_selection) : QVariant();
}

void MessageContentModel::copyText(const QString& text, const QString& feedback) {
  if (!_clipboard) return;
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle.
  writeClipboard(_clipboard, text, _lifetime.token(), QPointer<MessageContentModel>(this), feedback);
}

}  // namespace velmo::chats

namespace velmo::chats {

void MessageContentModel::openLink(QQuickItem* context, const QString& link) {
  Q_UNUSED(context);
  const std::optional<QUrl> url = navigation::parseExternalLink(link);
  // A link that does not parse ends here without linkFailed, which is kept for links handed to the
  // platform.
  if (!url || !_links) return;
  openLinkTask(_links, *url, link, _lifetime.token(), QPointer<MessageContentModel>(this));
}

QString MessageContentModel::dateDetails(qint64 unixSeconds) const { return messageDateDetailsFor(this, unixSeconds); }

QString MessageContentModel::dateIso(qint64 unixSeconds) const {
  // The instant with milliseconds and "Z" (Qt writes "+00:00" for a UTC zone object).
  return MessageDateTime(unixSeconds, MessageDateFormat::dateTime).utc().toIso8601();
}

}  // namespace velmo::chats

#include "moc_message_content_model.cpp"
