#include "features/chats/presentation/message_views/message_block_text.h"

#include "core/theme/fonts.h"
#include "features/chats/domain/enum_names.h"
#include "features/chats/presentation/message_text/message_search_highlight.h"
#include "features/chats/presentation/message_views/message_content_model.h"
#include "features/chats/presentation/message_views/message_refs.h"

#include <QQuickItem>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace velmo::chats {

MessageBlockText::MessageBlockText(QObject* parent) : QObject(parent) {}

void MessageBlockText::setDocument(QQuickTextDocument* document) {
  if (document == _document) return;
  _document = document;
  // The block's own mouse area takes the pointer over the text. A TextEdit takes hover events by
  // itself, and an item that takes them makes the window deliver every pointer move, and every
  // frame in which the history moves under a still pointer, down to each row that has one.
  if (auto* edit = qobject_cast<QQuickItem*>(document ? document->parent() : nullptr))
    edit->setAcceptHoverEvents(false);
  emit documentChanged();
  rebuild();
}

QVariant MessageBlockText::block() const { return QVariant::fromValue(FormattedTextRef{_text}); }

void MessageBlockText::setBlock(const QVariant& value) {
  setFormattedText(value.canConvert<FormattedTextRef>() ? value.value<FormattedTextRef>().text
                                                        : FormattedMessageText(value.toString()));
}

void MessageBlockText::setFormattedText(const FormattedMessageText& text) {
  if (!_takeText(text)) return;
  emit blockChanged();
  _changed();
}

bool MessageBlockText::_takeText(const FormattedMessageText& text) {
  if (text == _text && !_segments.isEmpty()) return false;
  _text = text;
  // Segments follow the block text only; style and query changes reuse them.
  _segments = buildMessageTextSegments(_text);
  _hasActions = std::any_of(_segments.cbegin(), _segments.cend(),
                            [](const MessageTextSegment& segment) { return segment.isInteractive(); });
  return true;
}

void MessageBlockText::setContent(MessageContentModel* content) {
  if (content == _content) return;
  QObject::disconnect(_contentConnection);
  _content = content;
  if (_content)
    _contentConnection = connect(_content, &MessageContentModel::blocksChanged, this, &MessageBlockText::_followContent);
  emit contentChanged();
  _followContent();
}

void MessageBlockText::setIndex(int index) {
  if (index == _index) return;
  _index = index;
  emit contentChanged();
  _followContent();
}

void MessageBlockText::_followContent() {
  if (!_content) return;
  static const MessageContentBlock empty;
  const MessageContentBlock* found = _content->blockAt(_index);
  const MessageContentBlock& block = found ? *found : empty;
  const QString language = block.language.value_or(QString());
  const QString entityKey = block.entityKey.value_or(QString());
  const bool code = block.kind == MessageContentBlockKind::code;
  const bool shape = block.kind != _kind || int(block.displayStart) != _displayStart || language != _language ||
                     block.expandable != _expandable || block.expanded != _expanded || entityKey != _entityKey;
  const bool style = code != _code;
  _kind = block.kind;
  _displayStart = int(block.displayStart);
  _language = language;
  _expandable = block.expandable;
  _expanded = block.expanded;
  _entityKey = entityKey;
  _code = code;
  const bool text = _takeText(block.text);
  if (style) emit styleChanged();
  if (text || shape) emit blockChanged();
  // One document build for the whole block, whatever changed in it.
  if (text || style) _changed();
}

void MessageBlockText::setSearchQuery(const QString& query) {
  if (query == _searchQuery) return;
  _searchQuery = query;
  emit styleChanged();
  _changed();
}

void MessageBlockText::setFont(const QFont& font) {
  if (font == _font) return;
  _font = font;
  emit styleChanged();
  _changed();
}

void MessageBlockText::setLineHeight(qreal height) {
  if (qFuzzyCompare(height + 1, _lineHeight + 1)) return;
  _lineHeight = height;
  emit styleChanged();
  _changed();
}

void MessageBlockText::setCode(bool code) {
  if (code == _code) return;
  _code = code;
  emit styleChanged();
  _changed();
}

void MessageBlockText::_setColor(QColor& slot, const QColor& color) {
  if (slot == color) return;
  slot = color;
  emit styleChanged();
  _changed();
}

bool MessageBlockText::hasSpoiler() const {
  return std::any_of(_segments.cbegin(), _segments.cend(),
                     [](const MessageTextSegment& segment) { return segment.spoilerOffset.has_value(); });
}

void MessageBlockText::componentComplete() {
  _creating = false;
  rebuild();
}

void MessageBlockText::_changed() {
  if (!_refilling) rebuild();
}

void MessageBlockText::beginRefill() {
  if (_refilling || _creating || !_document || !_document->textDocument()) return;
  _refilling = true;
  // Emptied now, while the view is out of sight: the widths the next message brings lay out an
  // empty document, which costs nothing.
  QTextCursor cursor(_document->textDocument());
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
}

void MessageBlockText::endRefill() {
  if (!_refilling) return;
  _refilling = false;
  rebuild();
}

void MessageBlockText::rebuild() {
  if (_creating || !_document) return;
  QTextDocument* document = _document->textDocument();
  if (!document) return;
  const QString codeFamily = QString::fromLatin1(theme::kCodeFontFamily);
  const QList<TextRange> matches = messageSearchMatches(_text.text(), _searchQuery);

  document->setUndoRedoEnabled(false);
  // Setting the default font lays the whole document out: it is set only when it changes. The old
  // text goes in the same edit as the new one comes, so the document is laid out once (clearing it
  // first would lay out the emptied document as well).
  if (document->defaultFont() != _font) document->setDefaultFont(_font);
  // Without a page the document lays nothing out as the text goes in: the edit lays the new text
  // out itself once the change is announced (at its natural width, then at its own), and a layout
  // at the width the old text had would only be thrown away, its shaping with it.
  if (!document->isEmpty() || !_segments.isEmpty()) document->setPageSize(QSizeF(0, 0));
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
  // The block left keeps the old text's formats: it starts over as a new document's, with the line
  // height that every block made from it takes.
  QTextBlockFormat lines;
  if (_lineHeight > 0) lines.setLineHeight(_lineHeight, QTextBlockFormat::FixedHeight);
  cursor.setBlockFormat(lines);
  cursor.setBlockCharFormat(QTextCharFormat());
  qsizetype match = 0;
  for (const MessageTextSegment& segment : _segments) {
    const TextEntityTypeSet& types = segment.entityTypes;
    const bool interactive = segment.isInteractive();
    QTextCharFormat format;
    format.setForeground(interactive ? _linkColor : _textColor);
    format.setFontUnderline(types.contains(TextEntityType::underline) || interactive);
    format.setFontStrikeOut(types.contains(TextEntityType::strikethrough));
    format.setFontWeight(types.contains(TextEntityType::bold) ? QFont::Bold : _font.weight());
    format.setFontItalic(types.contains(TextEntityType::italic));
    if (_code || types.contains(TextEntityType::code)) {
      format.setFontFamilies(QStringList{codeFamily});
      format.setFontFixedPitch(true);
    }
    if (types.contains(TextEntityType::code)) format.setBackground(_codeBackground);
    if (segment.spoilerOffset) {
      format.setBackground(_codeBackground);
      format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
      format.setFontLetterSpacing(2);
      // A mask has no search highlight: it would tell where the hidden text matches.
      cursor.insertText(segment.text, format);
      continue;
    }
    if (segment.dateTime || matches.isEmpty()) {
      cursor.insertText(segment.text, format);
      continue;
    }
    // Split the segment at the parts of the matches that fall inside it.
    qsizetype at = segment.start;
    while (match < matches.size() && matches.at(match).end <= segment.start) ++match;
    for (qsizetype m = match; m < matches.size() && matches.at(m).start < segment.end(); ++m) {
      const qsizetype from = std::max(matches.at(m).start, segment.start);
      const qsizetype to = std::min(matches.at(m).end, segment.end());
      if (from > at) cursor.insertText(_text.text().mid(at, from - at), format);
      QTextCharFormat highlighted = format;
      highlighted.setForeground(_highlightColor);
      highlighted.setBackground(_highlightBackground);
      cursor.insertText(_text.text().mid(from, to - from), highlighted);
      at = to;
    }
    if (at < segment.end()) cursor.insertText(_text.text().mid(at, segment.end() - at), format);
  }
  cursor.endEditBlock();
}

const MessageTextSegment* MessageBlockText::_segmentAt(int position) const {
  for (const MessageTextSegment& segment : _segments) {
    if (position >= segment.start && position < segment.end()) return &segment;
  }
  return nullptr;
}

bool MessageBlockText::hasLinks() const {
  return std::any_of(_segments.cbegin(), _segments.cend(), [](const MessageTextSegment& segment) {
    return segment.link.has_value() && !segment.spoilerOffset.has_value();
  });
}

QVariantList MessageBlockText::links() const {
  QVariantList links;
  qsizetype start = -1;
  qsizetype end = -1;
  std::optional<QUrl> target;
  const auto flush = [&] {
    if (!target || start < 0) return;
    links << QVariantMap{{QStringLiteral("start"), int(start)},
                         {QStringLiteral("end"), int(end)},
                         {QStringLiteral("text"), _text.text().mid(start, end - start)},
                         {QStringLiteral("value"), target->toString(QUrl::FullyEncoded)}};
  };
  for (const MessageTextSegment& segment : _segments) {
    // A masked spoiler keeps its link to itself until it is revealed.
    const std::optional<QUrl> link = segment.spoilerOffset ? std::nullopt : segment.link;
    if (link && target && *link == *target && segment.start == end) {
      end = segment.end();
      continue;
    }
    flush();
    target = link;
    start = segment.start;
    end = segment.end();
  }
  flush();
  return links;
}

QVariantList MessageBlockText::spoilers() const {
  QVariantList spoilers;
  qsizetype start = -1;
  qsizetype end = -1;
  std::optional<qsizetype> offset;
  const auto flush = [&] {
    if (!offset || start < 0) return;
    spoilers << QVariantMap{{QStringLiteral("start"), int(start)},
                            {QStringLiteral("end"), int(end)},
                            {QStringLiteral("offset"), int(*offset)}};
  };
  for (const MessageTextSegment& segment : _segments) {
    if (segment.spoilerOffset && offset && *segment.spoilerOffset == *offset && segment.start == end) {
      end = segment.end();
      continue;
    }
    flush();
    offset = segment.spoilerOffset;
    start = segment.start;
    end = segment.end();
  }
  flush();
  return spoilers;
}

QVariant MessageBlockText::actionAt(int position) const { return actionMapAt(position); }

QVariantMap MessageBlockText::actionMapAt(int position) const {
  QVariantMap action{{QStringLiteral("kind"), QString()}};
  const MessageTextSegment* segment = _segmentAt(position);
  // A position right behind an interactive run (the pointer on its last character's far half).
  if ((!segment || !segment->isInteractive()) && position > 0) {
    const MessageTextSegment* before = _segmentAt(position - 1);
    if (before && before->isInteractive()) segment = before;
  }
  if (!segment) return action;
  if (segment->spoilerOffset) {
    action.insert(QStringLiteral("kind"), QStringLiteral("spoiler"));
    action.insert(QStringLiteral("offset"), int(*segment->spoilerOffset));
  } else if (segment->dateTime) {
    action.insert(QStringLiteral("kind"), QStringLiteral("date"));
    action.insert(QStringLiteral("date"), segment->dateTime->unixSeconds());
    action.insert(QStringLiteral("format"), enumName(segment->dateTime->format()));
  } else if (segment->link) {
    action.insert(QStringLiteral("kind"), QStringLiteral("link"));
    action.insert(QStringLiteral("value"), segment->link->toString(QUrl::FullyEncoded));
  } else if (segment->userTag) {
    action.insert(QStringLiteral("kind"), QStringLiteral("tag"));
    action.insert(QStringLiteral("value"), *segment->userTag);
  }
  return action;
}

}  // namespace velmo::chats

#include "moc_message_block_text.cpp"
