/*
 * Checks the host's end of the channel: how a child is started, who may speak in its place, and
 * what becomes of calls when it ends. The child only logs its window id, channel and token;
 * startChild reads them back, and connectTo opens a connection on which the test plays the window.
 * Such a connection first sends hello with the id and token. The host answers with the window's
 * arguments, and from then on calls can run in both directions.
 */
#include "app/call_window/process_windows.h"

#include "core/errors/errors.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>

#include "support/source_path.h"
#include "support/test_support.h"

namespace velmo::app::callwindow {
namespace {

using velmo::test::await;
using velmo::test::processUntil;

// A host whose children only report what they were started with, so that the test can speak on
// the channel in their place.
class ProcessWindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(directory.isValid());
    logPath = directory.filePath(QStringLiteral("child.log"));
    // The child finds both variables in its inherited environment, so they must be set before a
    // test creates a window.
    qputenv("VELMO_TEST_WINDOW_MODE", "report");
    qputenv("VELMO_TEST_WINDOW_LOG", logPath.toUtf8());
    host = std::make_unique<ProcessWindowHost>(ProcessWindowHost::Options{velmo::test::besideTest(QStringLiteral(VELMO_TEST_CHILD))});
  }
  void TearDown() override {
    host.reset();
    // The variables belong to the whole test process and would otherwise reach children started by
    // later tests.
    qunsetenv("VELMO_TEST_WINDOW_MODE");
    qunsetenv("VELMO_TEST_WINDOW_LOG");
  }

  struct Started {
    QString windowId;
    QString channel;
    QString token;
    // Starts as true so that a log line without this field fails the test instead of passing it.
    bool inherited = true;
  };
  Started startChild(const QString& arguments = QStringLiteral("{\"type\":\"velmo.call\"}")) {
    Started started;
    // Creation returns only the id. The channel and token are known from the child's own report,
    // which may come later and is therefore polled for.
    started.windowId = await(host->createWindow(arguments));
    QString line;
    EXPECT_TRUE(processUntil([&] {
      QFile log(logPath);
      if (!log.open(QIODevice::ReadOnly)) return false;
      for (const QByteArray& entry : log.readAll().split('\n')) {
        // The closing "|" belongs to the match: without it, call-window-1 would also be found in
        // the line of call-window-10.
        if (entry.contains(("window=" + started.windowId + "|").toUtf8())) line = QString::fromUtf8(entry);
      }
      return !line.isEmpty();
    }, 20000));
    for (const QString& part : line.split(QLatin1Char('|'))) {
      const QString key = part.section(QLatin1Char('='), 0, 0);
      // Takes everything behind the first "=", so a value that contains "=" itself stays whole.
      const QString value = part.section(QLatin1Char('='), 1);
      if (key == QLatin1String("channel")) started.channel = value;
      if (key == QLatin1String("token")) started.token = value;
      if (key == QLatin1String("inherited")) started.inherited = value != QLatin1String("0");
    }
    return started;
  }

  // A connection to the host's channel, as a call window makes it: the arguments it receives
  // make the sender its peer, and are kept in `received`.
  std::unique_ptr<WindowConnection> connectTo(const QString& channel, QStringList* received = nullptr) {
    auto* socket = new QLocalSocket;
    socket->connectToServer(channel);
    EXPECT_TRUE(processUntil([&] { return socket->state() == QLocalSocket::ConnectedState; }));
    auto connection = std::make_unique<WindowConnection>(socket, WindowConnection::Role::callWindow);
    // The handler is stored in the connection it refers to, so a plain pointer is enough. It stays
    // valid when the unique_ptr is handed to the caller, because the object itself does not move.
    WindowConnection* end = connection.get();
    connection->setArgumentsHandler([end, received](const ArgumentsMessage& message) {
      end->accept(message.windowId);
      if (received) received->append(message.windowId + QLatin1Char(' ') + message.arguments);
    });
    // Reading starts only once the handler is set, so that the arguments cannot arrive without
    // one. Sending hello is left to the caller, which lets a test send a wrong one or none.
    connection->start();
    return connection;
  }
  // The log lines that begin with `prefix`.
  QStringList logged(const QString& prefix) const {
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (const QByteArray& entry : log.readAll().split('\n')) {
      if (entry.startsWith(prefix.toUtf8())) lines.append(QString::fromUtf8(entry));
    }
    return lines;
  }
  static bool dropped(WindowConnection& connection) {
    // Returns false if the connection is still open after three seconds.
    return processUntil([&] { return !connection.isOpen(); }, 3000);
  }

  QTemporaryDir directory;
  QString logPath;
  std::unique_ptr<ProcessWindowHost> host;
};

TEST_F(ProcessWindowHostTest, AChildGetsAPrivateChannelAndASecretItDoesNotPassOn) {
  const QString arguments = QStringLiteral("{\"type\":\"velmo.call\",\"chatId\":\"chat-irva\",\"name\":\"Irva Kravina\"}");
  const Started child = startChild(arguments);
  EXPECT_EQ(child.windowId, "call-window-1");
  EXPECT_EQ(child.channel, host->channelName());
  // The child checks the variable after takeLaunch has read it, so 0 means that a process started
  // by the child would not inherit the token.
  EXPECT_FALSE(child.inherited) << "the token is taken out of the environment";
  EXPECT_EQ(child.token.size(), 64);
  const QFileInfo socketFile(child.channel);
  EXPECT_TRUE(socketFile.exists());
  // Masks out the owner's bits; what is left must be empty, so neither the group nor others may
  // read or write the socket.
  EXPECT_EQ(socketFile.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions()) << "only the same user may connect";
  const auto windows = await(host->allWindows());
  ASSERT_EQ(windows.size(), 2);
  EXPECT_EQ(windows[0], (calls::WindowEntry{"main", ""}));
  EXPECT_EQ(windows[1], (calls::WindowEntry{"call-window-1", arguments}));

  // Whom the call is with stays off the command line, which every local user can read.
  EXPECT_EQ(logged(QStringLiteral("cmdline=")),
            QStringList{QStringLiteral("cmdline=%1 --velmo-window-id call-window-1")
                            .arg(velmo::test::besideTest(QStringLiteral(VELMO_TEST_CHILD)))});
}

TEST_F(ProcessWindowHostTest, OnlyTheChildsOwnIdAndTokenAreAcceptedAndOnlyOnce) {
  const Started child = startChild();
  struct Case {
    const char* name;
    QString windowId;
    QString token;
  };
  // Each case is wrong in one point only. The wrong token keeps its 64 characters and differs in
  // the first: "7a..." becomes "0a...", and "0a..." becomes "1a...". The short token is a correct
  // beginning of 63 characters, so comparing only the common length would let it in.
  const Case refused[] = {
      {"wrong token", child.windowId, QString(child.token).replace(0, 1, child.token[0] == '0' ? "1" : "0")},
      {"short token", child.windowId, child.token.left(63)},
      {"unknown window", QStringLiteral("call-window-7"), child.token},
      {"main window", QStringLiteral("main"), child.token},
  };
  QStringList leaked;
  for (const Case& c : refused) {
    auto rogue = connectTo(child.channel, &leaked);
    rogue->sendHello(c.windowId, c.token);
    // Waiting for the end of each connection gives arguments sent before it the chance to show up
    // in `leaked`.
    EXPECT_TRUE(dropped(*rogue)) << c.name;
  }
  EXPECT_TRUE(leaked.isEmpty()) << "no arguments for a refused window";

  // A request before introducing itself ends the connection too.
  auto early = connectTo(child.channel);
  // The id is right and only the hello is lacking. The result is kept but not awaited, since what
  // counts here is the end of the connection.
  auto request = early->call(QStringLiteral("call.ready"), calls::MethodValue(child.windowId.toStdString()));
  EXPECT_TRUE(dropped(*early));

  QStringList arguments;
  // The refused attempts have not used up the token: the right pair is still accepted after them.
  auto genuine = connectTo(child.channel, &arguments);
  QStringList served;
  // Set before hello, because the host may send a call as soon as it has accepted the window.
  genuine->setCallHandler([&](calls::WindowMethodCall call) -> QCoro::Task<void> {
    served.append(call.method + QLatin1Char(' ') + call.callerId);
    co_return;
  });
  genuine->sendHello(child.windowId, child.token);
  // The call may be made before the host has handled the hello, as it waits for the window to
  // connect. Once it is answered, both the arguments and the call have arrived, with "main" as the
  // sender of each.
  await(host->invokeMethod(child.windowId, QStringLiteral("call.focus"), calls::MethodValue()));
  EXPECT_EQ(arguments, (QStringList{"main {\"type\":\"velmo.call\"}"}));
  EXPECT_EQ(served, (QStringList{"call.focus main"}));
  EXPECT_TRUE(genuine->isOpen());

  auto second = connectTo(child.channel);
  second->sendHello(child.windowId, child.token);
  EXPECT_TRUE(dropped(*second)) << "a window connects once";

  // Calls from the accepted window reach the host's handler with the window's id as the caller.
  QStringList received;
  // The second call below carries no id in its argument and is still attributed to call-window-1,
  // so the caller comes from the accepted connection and not from what the window says.
  await(host->setMethodHandler([&](calls::WindowMethodCall call) -> QCoro::Task<void> {
    received.append(call.method + QLatin1Char(' ') + call.callerId);
    if (call.method != QLatin1String("call.ready")) throw calls::MissingImplementationError(QStringLiteral("no"));
    co_return;
  }));
  await(genuine->call(QStringLiteral("call.ready"), calls::MethodValue(child.windowId.toStdString())));
  // The error thrown in the host's handler crosses the channel and is thrown again at the caller
  // as the same type.
  EXPECT_THROW(await(genuine->call(QStringLiteral("call.other"), calls::MethodValue())),
               calls::MissingImplementationError);
  EXPECT_EQ(received, (QStringList{"call.ready call-window-1", "call.other call-window-1"}));
}

TEST_F(ProcessWindowHostTest, MalformedOrOversizedFramesEndTheConnection) {
  const Started child = startChild();
  const QByteArray garbage = "{\"type\":\"hello\"";
  // A frame is a four-byte big-endian length followed by that many bytes of JSON. Here the length,
  // 15, is correct and the JSON lacks its closing brace, so the frame arrives complete and fails
  // in parsing.
  QByteArray malformed(4, '\0');
  qToBigEndian<quint32>(quint32(garbage.size()), malformed.data());
  malformed.append(garbage);
  QByteArray oversized(4, '\0');
  // Only the length is sent, one byte over the limit, with nothing behind it. The connection has
  // to end on the length alone, without waiting for the body.
  qToBigEndian<quint32>(quint32(kMaxFrameBytes + 1), oversized.data());
  for (const QByteArray& bytes : {malformed, oversized}) {
    QLocalSocket socket;
    socket.connectToServer(child.channel);
    ASSERT_TRUE(processUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
    socket.write(bytes);
    EXPECT_TRUE(processUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 3000));
  }
}

TEST_F(ProcessWindowHostTest, AnEndedChildLeavesTheListAndFailsItsWaitingCalls) {
  qputenv("VELMO_TEST_WINDOW_EXIT_AFTER_MS", "300");
  const Started child = startChild();
  // The running child keeps the environment it was started with, so unsetting the variable affects
  // later children only.
  qunsetenv("VELMO_TEST_WINDOW_EXIT_AFTER_MS");
  // The child never connects: the call waits for it, and fails when the process ends.
  try {
    await(host->invokeMethod(child.windowId, QStringLiteral("call.focus"), calls::MethodValue()));
    ADD_FAILURE() << "answered";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "The window has closed");
  }
  EXPECT_EQ(await(host->allWindows()), (QList<calls::WindowEntry>{{"main", ""}}));
  // A call to a window that has already left the list fails with the same error type instead of
  // waiting for a connection.
  EXPECT_THROW(await(host->invokeMethod(child.windowId, QStringLiteral("call.focus"), calls::MethodValue())),
               StateError);
}

TEST_F(ProcessWindowHostTest, AProgramThatCannotStartFailsTheCreation) {
  // Replaces the fixture's host by one whose program path lies in the fresh temporary directory,
  // where no such file exists. The failed creation must leave only the main window in the list.
  host = std::make_unique<ProcessWindowHost>(ProcessWindowHost::Options{directory.filePath(QStringLiteral("missing"))});
  EXPECT_THROW(await(host->createWindow(QStringLiteral("{}"))), StateError);
  EXPECT_EQ(await(host->allWindows()).size(), 1);
}

}  // namespace
}  // namespace velmo::app::callwindow
