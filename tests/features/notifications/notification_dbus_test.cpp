// The freedesktop notification client against a mock server on the private bus of the test run
// (tests/support/with-dbus.sh).

#include "core/platform/notification_service.h"
#include "core/platform/platform_providers.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "features/notifications/notification_providers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmo::notifications {
namespace {

// The name serves twice: as the bus name that the mock server claims and as the interface of the
// signals built below.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The mock server and the foreign client both build their signals here, so a genuine signal and a
// foreign one with the same arguments differ only in their sender.
QDBusMessage notificationSignal(const QString& name, const QVariantList& arguments) {
  QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, name);
  signal.setArguments(arguments);
  return signal;
}

}  // namespace

// Answers like a notification daemon; GetServerInformation can be held to answer later.
class MockNotificationServer : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  // The arguments of one Notify call that the tests look at; the others are dropped.
  struct Notified {
    QString application, summary;
    QStringList actions;
    QVariantMap hints;
  };

  // A connection of its own name makes the server a separate peer on the bus, although it shares
  // the process and the event loop with the client under test.
  explicit MockNotificationServer(const QString& connectionName)
      : _connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {}
  // Gives the bus name back before disconnecting, so the next test's server can claim it. The
  // connection is closed by name, because Qt keeps named connections in a list of its own.
  ~MockNotificationServer() override {
    _connection.unregisterService(kService);
    _connection.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(_connection.name());
  }

  // The object is exported before the name is claimed, so a client that sees the name also finds
  // the object. The chain stops at the first step that fails and returns false, for example when
  // another peer owns the name.
  bool start() {
    return _connection.isConnected() && _connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
           _connection.registerService(kService);
  }
  // Replies to every held question and empties the list first, so no question is answered twice.
  // The values stand in the order of the direct answer below: the returned name, then vendor,
  // version and specification version.
  void answerHeld() {
    for (const QDBusMessage& question : std::exchange(held, {})) {
      _connection.send(question.createReply(
          QVariantList{QStringLiteral("mock"), QStringLiteral("velmo"), QStringLiteral("1"), QStringLiteral("1.2")}));
    }
  }
  void emitSignal(const QString& name, const QVariantList& arguments) {
    _connection.send(notificationSignal(name, arguments));
  }

  // Read at each call. Setting it back to false affects later questions only; those already held
  // still need answerHeld().
  bool holding = false;
  int informationCalls = 0;
  QList<QDBusMessage> held;
  QList<Notified> notified;

 public Q_SLOTS:
  // Qt D-Bus sends the return value as the first output and the non-const reference parameters as
  // the following ones, so the signature has to keep this order.
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    // Counted before the hold is checked, so a question without an answer counts as well.
    ++informationCalls;
    if (holding) {
      // Tells Qt not to reply when the slot returns, so the empty value below is never sent. The
      // message is copied because message() is only meaningful during the call, and the later
      // reply is made from it.
      setDelayedReply(true);
      held.append(message());
      return {};
    }
    vendor = QStringLiteral("velmo");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("mock");
  }
  uint Notify(const QString& application, uint replacesId, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
    Q_UNUSED(replacesId);
    Q_UNUSED(icon);
    Q_UNUSED(body);
    Q_UNUSED(timeout);
    notified.append({application, summary, actions, hints});
    // The size is taken after the append, so the first notification gets 41, the next 42 and then
    // 43. Each id is distinct and none is 0.
    return 40 + uint(notified.size());
  }

 private:
  QDBusConnection _connection;
};

namespace {

class NotificationBusTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so a missing bus gives one clear
  // message.
  void SetUp() override {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run inside tests/support/with-dbus.sh";
  }
  // connectToBus hands back an existing connection when the name is already in use. Closing the
  // names here gives the next test fresh connections instead of the old ones.
  void TearDown() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("velmo-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("velmo-slow-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("velmo-intruder"));
  }

  // Tests that expect an answer use the long limit. The test with a silent server passes a short
  // one, together with its own connection name.
  std::shared_ptr<platform::DBusNotificationService> makeService(int timeoutMs = 3000,
                                                                 QString connection = QStringLiteral("velmo-client")) {
    return std::make_shared<platform::DBusNotificationService>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection), timeoutMs);
  }
  // The real bus client goes in as the service, while the settings opener stays a fake, so no
  // settings program can be started from these tests.
  std::unique_ptr<state::ProviderScope> makeScope(std::shared_ptr<platform::DBusNotificationService> service) {
    return std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        platform::notificationServiceProvider.overrideWithValue(
            std::static_pointer_cast<platform::NotificationService>(service)),
        platform::systemNotificationSettingsProvider.overrideWithValue(
            std::static_pointer_cast<platform::SystemNotificationSettings>(
                std::make_shared<platform::FakeSystemNotificationSettings>()))});
  }
};

TEST_F(NotificationBusTest, TwoCallsBeforeTheAnswerInitialiseOnce) {
  MockNotificationServer server(QStringLiteral("velmo-mock"));
  ASSERT_TRUE(server.start());
  server.holding = true;
  auto scope = makeScope(makeService());
  auto notifications = scope->read(localNotificationsProvider);
  QCoro::Task<NotificationAvailability> first = notifications->availability();
  QCoro::Task<NotificationAvailability> second = notifications->availability();
  // Client and server live on the same thread, so the question reaches the mock only while events
  // are processed. Waiting here makes sure it is held before answerHeld() runs; an earlier call
  // would find an empty list and both tasks would stay pending.
  ASSERT_TRUE(velmo::test::processUntil([&] { return server.informationCalls == 1; }));
  EXPECT_FALSE(first.isReady());
  server.answerHeld();
  EXPECT_EQ(velmo::test::await(std::move(first)), NotificationAvailability::systemManaged);
  EXPECT_EQ(velmo::test::await(std::move(second)), NotificationAvailability::systemManaged);
  EXPECT_EQ(velmo::test::await(notifications->availability()), NotificationAvailability::systemManaged);
  EXPECT_EQ(server.informationCalls, 1);
}

// No server, or one that does not answer in time: notifications are unavailable (an ordinary
// state of a desktop session), and a later question asks the bus again.
TEST_F(NotificationBusTest, WithoutAnAnsweringServerNotificationsAreUnavailable) {
  {
    // Nobody owns the name.
    auto scope = makeScope(makeService());
    auto notifications = scope->read(localNotificationsProvider);
    // Both questions are asked before either is answered, so a shared failure has to reach both
    // callers.
    QCoro::Task<NotificationAvailability> first = notifications->availability();
    QCoro::Task<NotificationAvailability> second = notifications->availability();
    EXPECT_EQ(velmo::test::await(std::move(first)), NotificationAvailability::denied);
    EXPECT_EQ(velmo::test::await(std::move(second)), NotificationAvailability::denied);
  }
  // A server that never answers: the question times out rather than waiting the bus's 25 s.
  MockNotificationServer server(QStringLiteral("velmo-mock"));
  ASSERT_TRUE(server.start());
  server.holding = true;
  auto scope = makeScope(makeService(300, QStringLiteral("velmo-slow-client")));
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(velmo::test::await(scope->read(localNotificationsProvider)->availability()),
            NotificationAvailability::denied);
  // The question did arrive, so the refusal comes from the time limit and not from a missing
  // server.
  EXPECT_EQ(server.informationCalls, 1);
  // The limit is 300 ms. The lower bound leaves 50 ms for timer inaccuracy, and the upper one
  // leaves room for a slow machine while staying well under the 25 s of the bus.
  EXPECT_GE(timer.elapsed(), 250);
  EXPECT_LT(timer.elapsed(), 10000);
  // Once the server answers, the next question finds it.
  server.holding = false;
  // This reply belongs to the question that has already timed out. It must not count as an answer
  // to the next one, which makes its own call and raises the count to 2.
  server.answerHeld();
  EXPECT_EQ(velmo::test::await(scope->read(localNotificationsProvider)->availability()),
            NotificationAvailability::systemManaged);
  EXPECT_EQ(server.informationCalls, 2);
}

TEST_F(NotificationBusTest, OnlyTheDefaultActionOfOurLocalTestNotificationOpensTheSettings) {
  MockNotificationServer server(QStringLiteral("velmo-mock"));
  ASSERT_TRUE(server.start());
  auto service = makeService();
  auto scope = makeScope(service);
  // Every request is counted and answered at once, as the application root would.
  int requests = 0;
  auto routes = scope->subscribe(notificationRouteProvider,
                                 [&](const std::optional<QString>&, const std::optional<QString>& next) {
                                   // An empty value is a request being cleared, as reset() does
                                   // below. It is not a new request, and it must not be
                                   // dereferenced.
                                   if (!next) return;
                                   EXPECT_EQ(*next, QStringLiteral("/settings/notifications"));
                                   ++requests;
                                   scope->read(notificationRouteProvider.controller())->reset();
                                 });
  auto notifications = scope->read(localNotificationsProvider);
  velmo::test::await(notifications->availability());

  // The mock numbers these three posts 41, 42 and 43. Only the first keeps both the right payload
  // and an open notification to the end.
  const quint32 tapped = velmo::test::await(
      service->post(QStringLiteral("Velmo"), QStringLiteral("Test notification"), QStringLiteral("local-test")));
  const quint32 other = velmo::test::await(
      service->post(QStringLiteral("Velmo"), QStringLiteral("Other"), QStringLiteral("chat:42")));
  const quint32 closed = velmo::test::await(
      service->post(QStringLiteral("Velmo"), QStringLiteral("Closed"), QStringLiteral("local-test")));
  ASSERT_EQ(server.notified.size(), 3);
  EXPECT_EQ(server.notified[0].application, QStringLiteral("Velmo"));
  EXPECT_EQ(server.notified[0].hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("velmo"));
  EXPECT_TRUE(server.notified[0].actions.contains(QStringLiteral("default")));

  // A valid tap after each ignored signal: the count then proves the ignored one did nothing.
  const auto thenValidTap = [&](int expected) {
    // The signals of one sender arrive in order, so once this tap is counted the ignored signal
    // before it has been handled too. The wait accepts a larger count, so one request too many
    // ends it at once, and draining the events lets a late extra request show up before the exact
    // comparison.
    server.emitSignal(QStringLiteral("ActionInvoked"), {tapped, QStringLiteral("default")});
    EXPECT_TRUE(velmo::test::processUntil([&] { return requests >= expected; }));
    velmo::test::drainEvents();
    EXPECT_EQ(requests, expected);
  };
  thenValidTap(1);

  // With `tapped` at 41 this is id 141, which the mock never gave out.
  server.emitSignal(QStringLiteral("ActionInvoked"), {tapped + 100, QStringLiteral("default")});
  thenValidTap(2);  // an id we did not post
  server.emitSignal(QStringLiteral("ActionInvoked"), {other, QStringLiteral("default")});
  thenValidTap(3);  // another payload
  server.emitSignal(QStringLiteral("ActionInvoked"), {tapped, QStringLiteral("reply")});
  thenValidTap(4);  // another action
  // Sent before the tap on the same connection, so the client learns of the closing first. A tap
  // alone does not forget an id: `tapped` is used again after every step.
  server.emitSignal(QStringLiteral("NotificationClosed"), {closed, 2u});
  server.emitSignal(QStringLiteral("ActionInvoked"), {closed, QStringLiteral("default")});
  thenValidTap(5);  // a closed notification is forgotten

  // Another client of the bus sends the same signal: not from the service, so not ours.
  QDBusConnection intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("velmo-intruder"));
  // The bus handles the messages of one connection in order, so the answer to the Ping below shows
  // that this signal has already been passed on. Without that step the server's tap could overtake
  // it, and the count would not cover it.
  intruder.send(notificationSignal(QStringLiteral("ActionInvoked"), {tapped, QStringLiteral("default")}));
  // Let the bus route it before the server's tap.
  intruder.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
  thenValidTap(6);

  // After dispose nothing counts any more.
  notifications->dispose();
  server.emitSignal(QStringLiteral("ActionInvoked"), {tapped, QStringLiteral("default")});
  QElapsedTimer timer;
  timer.start();
  // No valid tap can serve as proof after dispose(), so the test processes events for a fixed 300
  // ms and then checks that the count has not moved.
  velmo::test::processUntil([&] { return timer.elapsed() > 300; });
  EXPECT_EQ(requests, 6);
}

}  // namespace
}  // namespace velmo::notifications

#include "notification_dbus_test.moc"
