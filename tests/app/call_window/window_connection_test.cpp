/*
 * Pins down which frames count as window messages. Accepted frames are parsed, encoded again and
 * compared byte for byte; refused ones must all end in the same FormatError text, whatever is
 * wrong with them. The frames here are bare JSON, without the length that precedes them on the
 * channel.
 */
#include "app/call_window/window_connection.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace velmo::app::callwindow {
namespace {

using namespace std::string_literals;

TEST(WindowMessages, WellFormedFramesParseAndEncodeBack) {
  // The frames must be written as the encoder writes them, without spaces and with the keys in its
  // order. The id 18446744073709551615 is the largest unsigned 64-bit number; passing through a
  // double would round it and change the text.
  const char* frames[] = {
      R"({"type":"hello","window":"call-window-1","token":"ab12"})",
      R"({"type":"arguments","window":"main","arguments":"{\"type\":\"velmo.call\"}"})",
      R"({"type":"call","id":1,"method":"call.ready","argument":"call-window-1"})",
      R"({"type":"call","id":18446744073709551615,"method":"call.focus","argument":null})",
      R"({"type":"call","id":2,"method":"x","argument":{"nested":[1,true,null]}})",
      R"({"type":"show","id":0})",
      R"({"type":"reply","id":3,"error":null})",
      R"({"type":"reply","id":4,"error":{"kind":"format","message":"Invalid call configuration"}})",
  };
  for (const char* frame : frames) {
    const WindowMessage message = parseWindowMessage(QByteArray(frame));
    EXPECT_EQ(encodeWindowMessage(message), QByteArray(frame));
  }
  // Index 7 is the last frame, the reply with an error; a frame inserted before it shifts the
  // index.
  const auto reply = std::get<ReplyMessage>(parseWindowMessage(QByteArray(frames[7])));
  ASSERT_TRUE(reply.failure.has_value());
  EXPECT_EQ(reply.failure->kind, "format");
  EXPECT_EQ(reply.failure->message, "Invalid call configuration");
}

TEST(WindowMessages, AnythingElseIsRefused) {
  // Deep nesting is refused before anything copies the value: a peer that has not even said
  // hello must not be able to exhaust the main window's stack.
  const std::string deepArgument = R"({"type":"call","id":1,"method":"m","argument":)" + std::string(30000, '[') +
                                   std::string(30000, ']') + "}";
  // These are std::string because two frames contain a NUL. As a plain C string, the one ending in
  // "junk" would stop after 22 bytes and turn into a valid show message.
  const std::string frames[] = {
      "",
      "not json",
      "[]",
      R"("hello")",
      R"({"window":"a","token":"b"})",
      R"({"type":"greet"})",
      R"({"type":7,"id":1})",
      R"({"type":"hello","window":"a"})",
      R"({"type":"hello","window":"a","token":1})",
      R"({"type":"hello","window":"a","token":"b","extra":0})",
      R"({"type":"arguments","window":"main"})",
      R"({"type":"arguments","window":"main","arguments":{}})",
      R"({"type":"arguments","window":"main","arguments":"","token":"b"})",
      R"({"type":"call","id":-1,"method":"m","argument":null})",
      R"({"type":"call","id":1.5,"method":"m","argument":null})",
      R"({"type":"call","id":"1","method":"m","argument":null})",
      R"({"type":"call","id":1,"method":null,"argument":null})",
      R"({"type":"call","id":1,"method":"m"})",
      R"({"type":"show"})",
      R"({"type":"show","id":1,"method":"m"})",
      R"({"type":"reply","id":1})",
      R"({"type":"reply","id":1,"error":"failed"})",
      R"({"type":"reply","id":1,"error":{"kind":"format"}})",
      R"({"type":"reply","id":1,"error":{"kind":"format","message":2}})",
      "{\"type\":\"hello\",\"window\":\"\xff\",\"token\":\"b\"}",
      // Bytes behind a NUL are part of the frame, not ignored.
      "{\"type\":\"show\",\"id\":1}\0junk"s,
      "{\"type\":\"show\",\"id\":1}\0"s,
      deepArgument,
  };
  for (const std::string& frame : frames) {
    // Shortened for the failure output, as the deeply nested frame is over 60,000 characters long.
    const std::string label = frame.substr(0, 80);
    try {
      // The size is passed explicitly so that the bytes from the NUL onwards reach the parser.
      parseWindowMessage(QByteArray(frame.data(), qsizetype(frame.size())));
      ADD_FAILURE() << "accepted " << label;
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), "Malformed window message") << label;
    }
  }
}

}  // namespace
}  // namespace velmo::app::callwindow
