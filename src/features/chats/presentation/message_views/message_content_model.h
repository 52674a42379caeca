#pragma once

// The block view of one message text: keeps the projection up to date with the reader's revealed
// spoilers and expanded quotes, lists the display blocks for QML, merges the per-block selections
// into one snapshot, and refreshes relative date atoms every minute while it shows any.

#include "core/async/lifetime.h"
#include "core/async/timers.h"
#include "features/chats/presentation/message_text/message_content_projection.h"
#include "features/chats/presentation/message_views/message_tile_model.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <memory>
#include <optional>

class QQuickItem;
// The meta-object registers QQuickItem* (openLink), which needs the whole type.
Q_MOC_INCLUDE(<QQuickItem>)

namespace velmo {
class Clock;
namespace async {
class TimerService;
}
namespace platform {
class Clipboard;
class ExternalLinks;
}
}  // namespace velmo

namespace velmo::chats {

class MessageContentModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // A FormattedTextRef.
  Q_PROPERTY(QVariant text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(QString keyPrefix READ keyPrefix WRITE setKeyPrefix NOTIFY keyPrefixChanged)
  // The message tile whose text and id this view shows, in place of `text` and `keyPrefix`: a
  // history row hands its tile over once, and each message bound to the row reaches the blocks
  // without going through script values.
  Q_PROPERTY(velmo::chats::MessageTileModel* tile READ tile WRITE setTile NOTIFY tileChanged)
  // One map per display block: kind ("text", "code", "quote"), key, displayStart, text (a
  // FormattedTextRef), plain (its text), language, expandable, expanded, entityKey. Made when read:
  // the views read each block through MessageBlockText (content and index) instead.
  Q_PROPERTY(QVariantList blocks READ blocks NOTIFY blocksChanged)
  Q_PROPERTY(int blockCount READ blockCount NOTIFY blocksChanged)
  // The blocks after the first: a view keeps one block item for the first, so a new text of one
  // block refills it instead of making a new one.
  Q_PROPERTY(int laterBlockCount READ laterBlockCount NOTIFY blocksChanged)
  // The display text: masks and formatted dates as shown.
  Q_PROPERTY(QString plainText READ plainText NOTIFY blocksChanged)
  Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged)
  // The selection can be quoted: it carries the source behind it.
  Q_PROPERTY(bool selectionQuotable READ selectionQuotable NOTIFY selectionChanged)
  // A relative date is shown: a 60 s refresh runs.
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

 public:
  explicit MessageContentModel(QObject* parent = nullptr);
  ~MessageContentModel() override;

  QVariant text() const;
  void setText(const QVariant& value);
  void setFormattedText(const FormattedMessageText& text);
  QString keyPrefix() const { return _keyPrefix; }
  void setKeyPrefix(const QString& prefix);
  MessageTileModel* tile() const { return _tile; }
  void setTile(MessageTileModel* tile);
  QVariantList blocks() const;
  int blockCount() const { return int(_projection.blocks().size()); }
  int laterBlockCount() const { return std::max(0, blockCount() - 1); }
  // The display block at `index`, or null past the end.
  const MessageContentBlock* blockAt(int index) const;
  QString plainText() const { return _projection.display().text(); }
  bool hasSelection() const { return _selection.has_value(); }
  QString selectedText() const { return _selection ? _selection->text : QString(); }
  bool selectionQuotable() const { return _selection && _selection->source.has_value(); }
  bool refreshing() const { return _refreshTimer.isActive(); }

  const MessageContentProjection& projection() const { return _projection; }
  const std::optional<ConversationSelectionSnapshot>& selection() const { return _selection; }

  // Reveals the spoiler whose mask starts at `displayOffset` (an offset without one does nothing).
  Q_INVOKABLE void revealSpoiler(int displayOffset);
  Q_INVOKABLE void toggleQuote(const QString& entityKey);
  // Hides the revealed spoilers, collapses the expanded quotes and drops the selection, as a newly
  // made view would show the text (a list reuses the view for the next message it shows).
  Q_INVOKABLE void forgetReaderState();
  // The selected range inside the block at `blockStart` (block-relative); start == end or a
  // negative start removes the block's entry.
  Q_INVOKABLE void setBlockSelection(int blockStart, int start, int end);
  // Forgets every block's selection (the blocks are told through selectionCleared).
  Q_INVOKABLE void clearSelection();
  // Per block, the range to select for a drag from (anchorBlock, anchorPosition) to (focusBlock,
  // focusPosition), block-relative: a list of [blockIndex, start, end]. Blocks between the two
  // ends are selected whole.
  Q_INVOKABLE QVariantList dragSelection(int anchorBlock, int anchorPosition, int focusBlock, int focusPosition) const;
  // Copies the selected display text; false without a selection.
  Q_INVOKABLE bool copySelection();
  // The current selection as an opaque value that QML hands on to the message commands (a
  // ConversationSelectionSnapshot), or null without a selection.
  Q_INVOKABLE QVariant selectionSnapshot() const;
  // Copies `text` (a tag, a link, code); `copied` follows while the view lives.
  Q_INVOKABLE void copyText(const QString& text, const QString& feedback);
  // Opens a tapped link; `linkFailed` follows when the platform could not open it.
  Q_INVOKABLE void openLink(QQuickItem* context, const QString& link);
  // The date dialog's text for a date atom, and its UTC instant in ISO 8601 with milliseconds.
  Q_INVOKABLE QString dateDetails(qint64 unixSeconds) const;
  Q_INVOKABLE QString dateIso(qint64 unixSeconds) const;

  void classBegin() override {}
  void componentComplete() override;

  // Tests and benchmarks: the formatter and timer service to use instead of the engine's.
  void setDateFormatter(MessageDateFormatter formatter);
  void setTimerService(std::shared_ptr<async::TimerService> timers);

 signals:
  void textChanged();
  void keyPrefixChanged();
  void tileChanged();
  void blocksChanged();
  void refreshingChanged();
  void selectionChanged();
  // Every block drops its own selection.
  void selectionCleared();
  // A copy reached the clipboard; `feedback` is the text to show for it (mobile only).
  void copied(const QString& feedback);
  void linkFailed(const QString& link);

 private:
  void _project();
  // A new text or key prefix: what the reader revealed, expanded and selected belonged to the old one.
  void _setSource(const QString& keyPrefix, const FormattedMessageText& text);
  void _followTile();
  void _restartRefresh();
  void _scheduleRefresh();
  void _clearSelectionQuietly();
  MessageDateFormatter _formatter() const;

  FormattedMessageText _text;
  QString _keyPrefix;
  QSet<QString> _revealedSpoilers;
  QSet<QString> _expandedQuotes;
  QMap<qsizetype, std::pair<qsizetype, qsizetype>> _selections;
  std::optional<ConversationSelectionSnapshot> _selection;
  MessageContentProjection _projection;
  QPointer<MessageTileModel> _tile;
  QMetaObject::Connection _tileConnection;
  int _version = 0;
  bool _complete = false;
  MessageDateFormatter _dateFormatter;
  std::shared_ptr<async::TimerService> _timers;
  std::shared_ptr<platform::Clipboard> _clipboard;
  std::shared_ptr<platform::ExternalLinks> _links;
  async::TimerHandle _refreshTimer;
  async::LifetimeGuard _lifetime;
  QMetaObject::Connection _languageConnection;
};

}  // namespace velmo::chats

Q_DECLARE_METATYPE(velmo::chats::ConversationSelectionSnapshot)
