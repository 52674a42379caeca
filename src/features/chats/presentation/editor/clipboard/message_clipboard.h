#pragma once

#include "core/platform/clipboard.h"
#include "features/chats/presentation/editor/document/delta.h"
#include "features/chats/presentation/editor/document/editor_controller.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

class QTextDocument;

namespace velmo::chats::editor {

// The editor's own clipboard format: the copied part of a document as JSON operations.
inline const QString kMessageDeltaMimeType = QStringLiteral("application/x-velmo-message-delta");

// Copied content in the editor's format: inserts with their attributes in map order.
QByteArray encodeClipboardDelta(const Delta& delta);
// The delta of the editor's format, or none for bytes that are not one (never throws).
std::optional<Delta> decodeClipboardDelta(const QByteArray& bytes);

// Rich text of other programs mapped onto the message vocabulary: links, fixed pitch as code,
// block quotes, preformatted blocks as code blocks. Everything else becomes a key of its own
// ("header", "list", "color", ...) that the paste sanitiser removes and reports, and images
// become embeds, which refuse the paste.
Delta deltaFromHtml(const QString& html);
Delta deltaFromMarkdown(const QString& markdown);
Delta deltaFromTextDocument(const QTextDocument& document);

// The entries a copy of `part` (a slice of the document) puts on the clipboard.
QList<platform::ClipboardEntry> clipboardEntriesFor(const Delta& part);

// What a paste reads from the clipboard: the editor's format, else HTML, else markdown; else its
// plain text; else an image as an embed (which a message refuses); none when it holds nothing.
using ClipboardPaste = std::variant<std::monostate, QString, Delta, EmbedData>;
QCoro::Task<ClipboardPaste> readClipboardPaste(std::shared_ptr<platform::Clipboard> clipboard);

}  // namespace velmo::chats::editor
