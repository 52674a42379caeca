/*
 * Converts message deltas to and from clipboard formats. Copying offers a part both as plain text
 * and as JSON under the message's own MIME type; pasting tries the richest format first and falls
 * back step by step to plain text and then an image. HTML and Markdown share one path: Qt parses
 * them into a temporary QTextDocument, and deltaFromTextDocument() walks its blocks and fragments.
 * Inline formatting goes on the text itself, while block formatting goes on the newline that
 * closes the block.
 */
#include "features/chats/presentation/editor/message_clipboard.h"

#include "core/json/json.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>

#include <nlohmann/json.hpp>

namespace velmo::chats::editor {

namespace {

using json = nlohmann::ordered_json;

// An invalid QVariant becomes JSON null and fromJson() turns it back, so an attribute with a null
// value survives the round trip. Types without a case of their own are written as strings.
json toJson(const QVariant& value) {
  if (!value.isValid()) return nullptr;
  switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong: return value.toLongLong();
    case QMetaType::Double: return value.toDouble();
    default: return value.toString().toStdString();
  }
}

// Integers come back as qlonglong even if they were written from an int. Arrays and objects give
// nullopt, which is distinct from the invalid QVariant that stands for null.
std::optional<QVariant> fromJson(const json& value) {
  if (value.is_null()) return QVariant();
  if (value.is_boolean()) return QVariant(value.get<bool>());
  if (value.is_number_integer()) return QVariant(qlonglong(value.get<long long>()));
  if (value.is_number_float()) return QVariant(value.get<double>());
  if (value.is_string()) return QVariant(velmo::json::toQString(value.get_ref<const std::string&>()));
  return std::nullopt;
}

}  // namespace

QByteArray encodeClipboardDelta(const Delta& delta) {
  json ops = json::array();
  for (const DeltaOp& op : delta.ops()) {
    // Only inserts describe content, so retains and deletes are left out.
    if (!op.isInsert()) continue;
    json entry = json::object();
    if (op.embed) {
      json embed = json::object();
      for (auto it = op.embed->begin(); it != op.embed->end(); ++it) embed[it.key().toStdString()] = toJson(it.value());
      entry["insert"] = embed;
    } else {
      entry["insert"] = op.text.toStdString();
    }
    if (!op.attributes.isEmpty()) {
      json attributes = json::object();
      for (const auto& [key, value] : op.attributes) attributes[key.toStdString()] = toJson(value);
      entry["attributes"] = attributes;
    }
    ops.push_back(entry);
  }
  const std::string dumped = json{{"ops", ops}}.dump();
  return QByteArray(dumped.data(), qsizetype(dumped.size()));
}

std::optional<Delta> decodeClipboardDelta(const QByteArray& bytes) {
  // With exceptions turned off, malformed input gives a discarded value instead of throwing.
  const json parsed = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  // The checks run in this order because operator[] on a const json must not be called with a key
  // that is absent.
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("ops") || !parsed["ops"].is_array()) {
    return std::nullopt;
  }
  Delta delta;
  for (const json& entry : parsed["ops"]) {
    // One malformed entry rejects the whole payload, so a paste is never built from half of it.
    if (!entry.is_object() || !entry.contains("insert")) return std::nullopt;
    Attributes attributes;
    if (entry.contains("attributes")) {
      if (!entry["attributes"].is_object()) return std::nullopt;
      for (const auto& [key, value] : entry["attributes"].items()) {
        const auto converted = fromJson(value);
        if (!converted) return std::nullopt;
        attributes.insert(velmo::json::toQString(key), *converted);
      }
    }
    const json& insert = entry["insert"];
    if (insert.is_string()) {
      // Not QString::fromStdString: it would drop a leading U+FEFF of the text as a byte-order mark.
      delta.insert(velmo::json::toQString(insert.get_ref<const std::string&>()), attributes);
    } else if (insert.is_object()) {
      QVariantMap embed;
      for (const auto& [key, value] : insert.items()) {
        // A nested array or object leaves its key in the embed with an invalid value; in
        // attributes the same value rejects the payload.
        embed.insert(velmo::json::toQString(key), fromJson(value).value_or(QVariant()));
      }
      delta.insertEmbed(embed, attributes);
    } else {
      return std::nullopt;
    }
  }
  return delta;
}

Delta deltaFromTextDocument(const QTextDocument& document) {
  Delta delta;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat blockFormat = block.blockFormat();
    // Block quotes and preformatted blocks may sit in nested frames or carry only their margins.
    bool preformatted = blockFormat.nonBreakableLines() || blockFormat.hasProperty(QTextFormat::BlockCodeFence) ||
                        blockFormat.hasProperty(QTextFormat::BlockCodeLanguage);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat format = fragment.charFormat();
      if (format.isImageFormat()) {
        delta.insertEmbed({{QStringLiteral("image"), format.toImageFormat().name()}});
        continue;
      }
      Attributes attributes;
      if (format.fontWeight() >= QFont::DemiBold) attributes.insert(QStringLiteral("bold"), true);
      if (format.fontItalic()) attributes.insert(QStringLiteral("italic"), true);
      // Links usually arrive underlined by default, so an anchor's underline isn't taken as
      // formatting of its own.
      if (format.fontUnderline() && !format.isAnchor()) attributes.insert(QStringLiteral("underline"), true);
      if (format.fontStrikeOut()) attributes.insert(QStringLiteral("strike"), true);
      const bool fixed = format.fontFixedPitch() || format.fontFamilies().toStringList().contains(QStringLiteral("monospace")) ||
                         format.fontFamilies().toStringList().contains(QStringLiteral("Courier New,courier"));
      // In a preformatted block the fixed font belongs to the block, which gets "code-block" on
      // its newline below.
      if (fixed && !preformatted) attributes.insert(QStringLiteral("code"), true);
      if (format.isAnchor() && !format.anchorHref().isEmpty()) attributes.insert(QStringLiteral("link"), format.anchorHref());
      if (format.hasProperty(QTextFormat::ForegroundBrush) && !format.isAnchor()) {  // links come coloured
        attributes.insert(QStringLiteral("color"), format.foreground().color().name());
      }
      QString text = fragment.text();
      // Qt keeps a line break inside a block as U+2028, while the delta knows only line feeds.
      text.replace(QChar::LineSeparator, QLatin1Char('\n'));
      text.replace(QChar(0x2029), QLatin1Char('\n'));
      delta.insert(text, attributes);
    }
    Attributes line;
    if (preformatted) line.insert(QStringLiteral("code-block"), true);
    if (blockFormat.hasProperty(QTextFormat::BlockQuoteLevel) && blockFormat.intProperty(QTextFormat::BlockQuoteLevel) > 0) {
      line.insert(QStringLiteral("blockquote"), true);
    }
    if (blockFormat.headingLevel() > 0) line.insert(QStringLiteral("header"), blockFormat.headingLevel());
    if (block.textList()) line.insert(QStringLiteral("list"), QStringLiteral("bullet"));
    // The last block gets a newline only if it has line attributes to carry: two plain paragraphs
    // "a" and "b" give "a\nb", but a final heading "b" gives "b\n".
    if (block.next().isValid() || !line.isEmpty()) delta.insert(QStringLiteral("\n"), line);
  }
  return delta;
}

Delta deltaFromHtml(const QString& html) {
  QTextDocument document;
  QTextCursor(&document).insertFragment(QTextDocumentFragment::fromHtml(html));
  return deltaFromTextDocument(document);
}

Delta deltaFromMarkdown(const QString& markdown) {
  QTextDocument document;
  document.setMarkdown(markdown);
  return deltaFromTextDocument(document);
}

QList<platform::ClipboardEntry> clipboardEntriesFor(const Delta& part) {
  return {{QStringLiteral("text/plain"), part.plainText().toUtf8()}, {kMessageDeltaMimeType, encodeClipboardDelta(part)}};
}

// The clipboard is taken by value so that the coroutine frame shares ownership of it across each
// co_await.
QCoro::Task<ClipboardPaste> readClipboardPaste(std::shared_ptr<platform::Clipboard> clipboard) {
  const QStringList formats = co_await clipboard->formats();
  if (formats.contains(kMessageDeltaMimeType)) {
    if (const auto bytes = co_await clipboard->data(kMessageDeltaMimeType)) {
      // A payload that doesn't decode isn't an error: control falls through to the HTML, Markdown
      // and text branches.
      if (auto delta = decodeClipboardDelta(*bytes)) co_return ClipboardPaste(std::move(*delta));
    }
  }
  if (formats.contains(QStringLiteral("text/html"))) {
    if (const auto bytes = co_await clipboard->data(QStringLiteral("text/html"))) {
      co_return ClipboardPaste(deltaFromHtml(QString::fromUtf8(*bytes)));
    }
  }
  if (formats.contains(QStringLiteral("text/markdown"))) {
    if (const auto bytes = co_await clipboard->data(QStringLiteral("text/markdown"))) {
      co_return ClipboardPaste(deltaFromMarkdown(QString::fromUtf8(*bytes)));
    }
  }
  if (const auto text = co_await clipboard->text()) co_return ClipboardPaste(*text);
  if (const auto image = co_await clipboard->image()) {
    // The embed only marks that the clipboard holds an image; the image data isn't carried in the
    // result.
    co_return ClipboardPaste(EmbedData{{{QStringLiteral("image"), QStringLiteral("clipboard")}}});
  }
  co_return ClipboardPaste();
}

}  // namespace velmo::chats::editor
