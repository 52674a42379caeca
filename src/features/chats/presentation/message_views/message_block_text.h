#pragma once

// The rich text of one display block: fills the QTextDocument of a read-only TextEdit from the
// block's segments with character formats (weights, underline, strike-out, the code font on its
// background, spoiler masks, links, search highlights). The text is never parsed as markup. Taps
// are resolved through the segment under a text position. The block is either given as a text
// (`block`) or read from a MessageContentModel (`content` and `index`): a view reads its block
// that way, so a new message bound to a reused row reaches the document and the block's kind,
// language and quote state through C++ alone.

#include "features/chats/presentation/message_text/message_content_projection.h"
#include "features/chats/presentation/message_text/message_text_segments.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QQmlParserStatus>
#include <QPointer>
#include <QQuickTextDocument>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats {

class MessageContentModel;

class MessageBlockText : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_MOC_INCLUDE("features/chats/presentation/message_views/message_content_model.h")
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
  // A FormattedTextRef.
  Q_PROPERTY(QVariant block READ block WRITE setBlock NOTIFY blockChanged)
  // The model whose display block `index` this is (the block follows the model's blocks).
  Q_PROPERTY(velmo::chats::MessageContentModel* content READ content WRITE setContent NOTIFY contentChanged)
  Q_PROPERTY(int index READ index WRITE setIndex NOTIFY contentChanged)
  // What the block read from `content` is: a code block (with its language), a quote (expandable
  // when it can collapse, and whether it is expanded now, under `entityKey`), or plain text; and
  // where it starts in the message's display text.
  Q_PROPERTY(bool isQuote READ isQuote NOTIFY blockChanged)
  Q_PROPERTY(int displayStart READ displayStart NOTIFY blockChanged)
  Q_PROPERTY(QString language READ language NOTIFY blockChanged)
  Q_PROPERTY(bool expandable READ expandable NOTIFY blockChanged)
  Q_PROPERTY(bool expanded READ expanded NOTIFY blockChanged)
  Q_PROPERTY(QString entityKey READ entityKey NOTIFY blockChanged)
  Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY styleChanged)
  Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY styleChanged)
  // The fixed height of one line in pixels (0: the font's own), as the bubble's plain text has.
  Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY styleChanged)
  // The whole block is code (a code block): every run in the code font.
  Q_PROPERTY(bool code READ code WRITE setCode NOTIFY styleChanged)
  Q_PROPERTY(QColor textColor MEMBER _textColor WRITE setTextColor NOTIFY styleChanged)
  Q_PROPERTY(QColor linkColor MEMBER _linkColor WRITE setLinkColor NOTIFY styleChanged)
  Q_PROPERTY(QColor codeBackground MEMBER _codeBackground WRITE setCodeBackground NOTIFY styleChanged)
  Q_PROPERTY(QColor highlightColor MEMBER _highlightColor WRITE setHighlightColor NOTIFY styleChanged)
  Q_PROPERTY(QColor highlightBackground MEMBER _highlightBackground WRITE setHighlightBackground NOTIFY styleChanged)
  // The text as a screen reader reads it: masks as shown.
  Q_PROPERTY(QString plainText READ plainText NOTIFY blockChanged)
  Q_PROPERTY(bool hasSpoiler READ hasSpoiler NOTIFY blockChanged)
  // A tap somewhere in the block does something (a link, a tag, a spoiler or a date): only then
  // does the view follow the hovering pointer to show a pointing hand over them.
  Q_PROPERTY(bool hasActions READ hasActions NOTIFY blockChanged)
  // The links of the block, one entry per link (a link cut into several styled runs is one):
  // {start, end, text, value}; assistive technologies reach each as a pressable link.
  Q_PROPERTY(QVariantList links READ links NOTIFY blockChanged)
  // The block has links (`links` is made when read: most blocks have none).
  Q_PROPERTY(bool hasLinks READ hasLinks NOTIFY blockChanged)
  // The masked spoilers of the block, one entry per spoiler (a mask cut into several styled runs
  // is one): {start, end, offset}, the offset being what a tap on the mask reports; assistive
  // technologies reach each as a button that reveals it. Made when read; see `hasSpoiler`.
  Q_PROPERTY(QVariantList spoilers READ spoilers NOTIFY blockChanged)

 public:
  explicit MessageBlockText(QObject* parent = nullptr);

  QQuickTextDocument* document() const { return _document; }
  void setDocument(QQuickTextDocument* document);
  QVariant block() const;
  void setBlock(const QVariant& value);
  void setFormattedText(const FormattedMessageText& text);
  MessageContentModel* content() const { return _content; }
  void setContent(MessageContentModel* content);
  int index() const { return _index; }
  void setIndex(int index);
  bool isQuote() const { return _kind == MessageContentBlockKind::quote; }
  int displayStart() const { return _displayStart; }
  QString language() const { return _language; }
  bool expandable() const { return _expandable; }
  bool expanded() const { return _expanded; }
  QString entityKey() const { return _entityKey; }
  QString searchQuery() const { return _searchQuery; }
  void setSearchQuery(const QString& query);
  QFont font() const { return _font; }
  void setFont(const QFont& font);
  qreal lineHeight() const { return _lineHeight; }
  void setLineHeight(qreal height);
  bool code() const { return _code; }
  void setCode(bool code);
  void setTextColor(const QColor& color) { _setColor(_textColor, color); }
  void setLinkColor(const QColor& color) { _setColor(_linkColor, color); }
  void setCodeBackground(const QColor& color) { _setColor(_codeBackground, color); }
  void setHighlightColor(const QColor& color) { _setColor(_highlightColor, color); }
  void setHighlightBackground(const QColor& color) { _setColor(_highlightBackground, color); }
  QString plainText() const { return _text.text(); }
  bool hasSpoiler() const;
  bool hasActions() const { return _hasActions; }
  QVariantList links() const;
  bool hasLinks() const;
  QVariantList spoilers() const;
  const QList<MessageTextSegment>& segments() const { return _segments; }

  // What a tap at text position `position` does: {kind: "link" | "tag" | "spoiler" | "date" | "",
  // value (the link target or the tag), offset (a spoiler's offset in the block), date (unix
  // seconds), format (the date's format name)}.
  Q_INVOKABLE QVariant actionAt(int position) const;
  QVariantMap actionMapAt(int position) const;

  // Rebuilds the document now (tests; QML rebuilds on every change once the view is complete).
  void rebuild();

  // A list reusing the view for another message sets the new message's text, and the view's width
  // follows it: every width the text takes on the way lays it out twice (once unbounded for its
  // natural width, once at the width). beginRefill empties the document (the list calls it when
  // the view leaves for its pool), and endRefill builds it once, at the width the view has then.
  Q_INVOKABLE void beginRefill();
  Q_INVOKABLE void endRefill();

  // A view being created sets a dozen inputs one after another: the document is built once, when
  // they are all in.
  void classBegin() override { _creating = true; }
  void componentComplete() override;

 signals:
  void documentChanged();
  void contentChanged();
  void blockChanged();
  void styleChanged();

 private:
  void _setColor(QColor& slot, const QColor& color);
  // Takes the block `index` of `content` (an empty text block past the end).
  void _followContent();
  // Takes a new text; false when it is the one shown.
  bool _takeText(const FormattedMessageText& text);
  // Rebuilds now, or when the refill ends.
  void _changed();
  const MessageTextSegment* _segmentAt(int position) const;

  QPointer<QQuickTextDocument> _document;
  QPointer<MessageContentModel> _content;
  QMetaObject::Connection _contentConnection;
  int _index = 0;
  MessageContentBlockKind _kind = MessageContentBlockKind::text;
  int _displayStart = 0;
  QString _language;
  bool _expandable = false;
  bool _expanded = false;
  QString _entityKey;
  bool _creating = false;
  // The document is empty until the refill ends.
  bool _refilling = false;
  FormattedMessageText _text;
  QList<MessageTextSegment> _segments;
  bool _hasActions = false;
  QString _searchQuery;
  QFont _font;
  bool _code = false;
  qreal _lineHeight = 0;
  QColor _textColor{Qt::black};
  QColor _linkColor{Qt::blue};
  QColor _codeBackground{Qt::lightGray};
  QColor _highlightColor{Qt::black};
  QColor _highlightBackground{Qt::yellow};
};

}  // namespace velmo::chats
