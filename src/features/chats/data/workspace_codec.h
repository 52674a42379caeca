#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QSet>
#include <QString>
#include <string_view>

#include "core/json/json.h"
#include "features/chats/data/engine_archive.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/chat_records.h"
#include "features/chats/domain/chat_summary.h"
#include "features/chats/domain/directory_records.h"
#include "features/chats/domain/formatted_message_text.h"

// The JSON records of the stored chat workspace. These are persisted formats: every writer puts
// every key of its record in a fixed order, with null for an absent optional value, and every
// reader fails the whole record on its first bad field:
//   - a required string missing or not a string: FormatError "Invalid <key>";
//   - an object or list expected and not found: FormatError "Expected an object" / "Expected a list";
//   - an enumeration name that is not a value: ArgumentError "Unknown value";
//   - any other value of the wrong JSON type: json::TypeError;
//   - an ISO-8601 field that is not a date-time: the date parser's FormatError;
//   - entities that validation refuses: its ArgumentError.
// Times are written in UTC as "YYYY-MM-DDTHH:MM:SS.mmm[uuu]Z"; readers take any ISO-8601 text.
//
// Every operation is a pure function, safe in any background worker.
namespace velmo::chats {

class WorkspaceJson {
 public:
  // The string under `key`; FormatError "Invalid " + key when missing or not a string.
  static QString string(const json::Json& object, std::string_view key);
};

// {"text", "entities"}: the text record of messages, quotes and drafts.
class WorkspaceTextCodec {
 public:
  static json::Json text(const FormattedMessageText& text);
  static FormattedMessageText readText(const json::Json& object);
};

class WorkspaceDirectoryCodec {
 public:
  static json::Json chat(const ChatSummary& chat);
  static ChatSummaryPtr readChat(const json::Json& object);
  static json::Json contact(const ContactProfile& contact);
  static ContactProfilePtr readContact(const json::Json& object);
  static json::Json group(const ChatGroup& group);
  static ChatGroupPtr readGroup(const json::Json& object);
  static json::Json readCursor(const ChatReadCursor& cursor);
  static ChatReadCursorPtr readReadCursor(const json::Json& object);
};

// Equal small strings read from one container as one shared string: the chat id and the sender
// name repeat in every message of a chat, and each separate copy costs an allocation of its own.
class SharedStrings {
 public:
  QString share(QString value) {
    const auto known = _strings.constFind(value);
    if (known != _strings.cend()) return *known;
    _strings.insert(value);
    return value;
  }

 private:
  QSet<QString> _strings;
};

class WorkspaceMessageCodec {
 public:
  static json::Json message(const ChatMessage& message);
  static ChatMessagePtr readMessage(const json::Json& object);
  // The same, with the chat id and sender name shared with the equal ones read before.
  static ChatMessagePtr readMessage(const json::Json& object, SharedStrings& shared);
  static json::Json attachment(const MessageAttachment& attachment);
  static MessageAttachmentPtr readAttachment(const json::Json& object);
  // null for none.
  static json::Json optionalAttachment(const MessageAttachmentPtr& attachment);
  static json::Json deletedMessage(const DeletedMessage& deleted);
  static DeletedMessagePtr readDeletedMessage(const json::Json& object);
  static json::Json operation(const PendingMessageOperation& operation);
  static PendingMessageOperationPtr readOperation(const json::Json& object);
  // What a pending operation keeps of its message: for a delete only the identity (id, chat,
  // creation time, direction, status, with an empty text); otherwise the message itself. Null in,
  // null out.
  static ChatMessagePtr retainedOperationMessage(MessageOperationKind kind, const ChatMessagePtr& message);
};

// The two containers the journal stores, and their byte coding: compact UTF-8 JSON.
class WorkspaceCodec {
 public:
  static constexpr int kVersion = 2;

  static json::Json archive(const WorkspaceArchive& archive);
  // Versions 1 and 2; FormatError "Unsupported local workspace version" otherwise.
  static WorkspaceArchive readArchive(const json::Json& object);
  static json::Json delta(const WorkspaceDelta& delta);
  // Version 2 only; FormatError "Unsupported local transaction version" otherwise.
  static WorkspaceDelta readDelta(const json::Json& object);

  // Bytes on the calling thread. Decoding refuses malformed UTF-8 and JSON (FormatError) and a
  // top value that is not an object ("Expected an object").
  static QByteArray encodeArchive(const WorkspaceArchive& archive);
  static WorkspaceArchive decodeArchive(QByteArrayView bytes);
  static QByteArray encodeDelta(const WorkspaceDelta& delta);
  static WorkspaceDelta decodeDelta(QByteArrayView bytes);

  // The same in a short-lived background worker that gets its own copy of the input; an error
  // inside the worker reaches the caller unchanged.
  static QCoro::Task<QByteArray> encodeArchiveInWorker(WorkspaceArchive archive);
  static QCoro::Task<WorkspaceArchive> decodeArchiveInWorker(QByteArray bytes);
  static QCoro::Task<QByteArray> encodeDeltaInWorker(WorkspaceDelta delta);
  static QCoro::Task<WorkspaceDelta> decodeDeltaInWorker(QByteArray bytes);
};

}  // namespace velmo::chats
