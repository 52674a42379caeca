#pragma once

#include "features/chats/domain/formatted_message_text.h"
#include "features/chats/presentation/editor/document/delta.h"
#include "features/chats/presentation/editor/document/editor_controller.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace velmo::chats::editor {

// The attribute keys of a message document.
namespace keys {
inline const QString bold = QStringLiteral("bold");
inline const QString italic = QStringLiteral("italic");
inline const QString underline = QStringLiteral("underline");
inline const QString strike = QStringLiteral("strike");
inline const QString code = QStringLiteral("code");
inline const QString link = QStringLiteral("link");
inline const QString spoiler = QStringLiteral("velmo-spoiler");
inline const QString dateTime = QStringLiteral("velmo-date-time");
inline const QString codeBlock = QStringLiteral("code-block");
inline const QString blockquote = QStringLiteral("blockquote");
inline const QString codeLanguage = QStringLiteral("velmo-code-language");
inline const QString expandableQuote = QStringLiteral("velmo-expandable-quote");
}  // namespace keys

// The inline keys in vocabulary order (bold first, date last).
const QStringList& inlineMessageKeys();

// Value forms of the message vocabulary.
class MessageAttributes {
 public:
  // The date of an atom text "<seconds>:<format>[:<id>]", or none when it is not a valid atom.
  static std::optional<MessageDateTime> decodeDate(const QVariant& value);
  // "<seconds>:<format>:<id>"; ArgumentError "unixSeconds" or "atomId" when out of rule.
  static QString encodeDate(const MessageDateTime& date, const QString& atomId);
  // "edit_" and the next value of a process-wide counter (GUI thread only).
  static QString nextDateAtomId();
  static bool isValidLanguage(const QVariant& value);
  static bool isValidAtomId(const QString& id);
};

// The check of attributes against the message vocabulary.
class MessageDeltaAttributes {
 public:
  static bool isSupported(const QString& key, const QVariant& value, bool safeLinks = false);
  // Throws FormatError on the first entry (in map order) that is not supported, then on line
  // metadata without its block.
  static void validate(const Attributes& attributes);
};

// FormattedMessageText to a new editor document.
class MessageDeltaWriter {
 public:
  static Delta writeDelta(const FormattedMessageText& text);
  static std::shared_ptr<EditorDocument> write(const FormattedMessageText& text);
};

// An editor document back to a FormattedMessageText. Throws FormatError for content outside the
// vocabulary and ArgumentError (from validatedTextEntities) for entities that break its rules.
class MessageDeltaReader {
 public:
  static FormattedMessageText read(const EditorDocument& document);
  static FormattedMessageText readDelta(const Delta& delta);
  // The same as read(document), for a document whose last change was made to a document that read
  // as `previous`: only the lines around the change are read again, so that a keystroke costs the
  // same in a long draft as in a short one.
  static FormattedMessageText readChange(const EditorDocument& document, const FormattedMessageText& previous);
};

}  // namespace velmo::chats::editor
