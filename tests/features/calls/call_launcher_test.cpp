/*
 * Checks DesktopCallLauncher directly against a fake window controller and fake clocks. Operations
 * are started without being awaited, so a test can look at the controller's log while one is
 * suspended, then let time pass, remove a window or send a message, and see how it ends. Opening
 * installs a message handler, lists the windows, and either creates one and waits for its ready
 * message or reuses the call window it finds. Closing takes the call windows one by one and polls
 * the list until each is gone. Operations on one launcher queue up, so a waiting one holds back
 * the next.
 */
#include "features/calls/call_launcher.h"

#include "fake_window_controller.h"
#include "launcher_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmo::calls::test {
namespace {

// The name is derived from the chat id, so requests for different chats differ in more than one
// field when they are compared as a whole.
CallRequest request(const QString& chatId, bool video = false) {
  return CallRequest{chatId, QStringLiteral("Name ") + chatId, QStringLiteral("N"), video, std::nullopt};
}

class DesktopCallLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller = std::make_shared<FakeWindowController>();
    timers = std::make_shared<async::FakeTimers>();
    launcher = std::make_shared<DesktopCallLauncher>(
        controller,
        [](const QString& parentId, const CallRequest& call) {
          // The launcher supplies the parent id and the request; everything else keeps its
          // default, since these tests do not look at theme or language.
          CallWindowArguments arguments;
          arguments.parentId = parentId;
          arguments.request = call;
          return arguments;
        },
        fakeClocks(timers));
  }

  // An open or close still waiting for a window gives up once its wait runs out on the fake
  // clocks; no coroutine is left suspended when the test ends.
  void TearDown() override {
    // Some tests call TearDown and SetUp themselves to begin again with a fresh controller, so
    // both have to work more than once in a test.
    if (!controller) return;
    // Calls held by a gate are released first, so that the coroutines behind them can move on to
    // their timed waits. The 30 s then cover the longest of these, the 15 s for a ready message.
    controller->openGates();
    advance(*timers, 30000, 100);
  }

  // A call window that is already open, as a timed-out open leaves it.
  QString addCallWindow(const QString& id, const QString& chatId) {
    CallWindowArguments arguments;
    arguments.parentId = QStringLiteral("main");
    arguments.request = request(chatId);
    // The encoded arguments are what marks a window as a call window: the launcher recognises it
    // by them in the list, as it does one it created itself.
    controller->windows.append({id, arguments.encode()});
    return id;
  }

  std::shared_ptr<FakeWindowController> controller;
  std::shared_ptr<async::FakeTimers> timers;
  std::shared_ptr<DesktopCallLauncher> launcher;
};

TEST_F(DesktopCallLauncherTest, OpenCreatesAHiddenWindowAndWaitsForItsReadyMessage) {
  auto opening = start(launcher->open(request(QStringLiteral("irva"), true)));
  // The handler comes first, so that a ready message cannot arrive before there is something to
  // receive it. No show entry follows the creation, which is how the log tells that the window
  // starts hidden.
  EXPECT_EQ(controller->log, (QStringList{"handler", "list", "create"}));
  ASSERT_EQ(controller->createdArguments.size(), 1);
  const auto decoded = CallWindowArguments::decode(controller->createdArguments[0]);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->parentId, "main");
  EXPECT_EQ(decoded->request, request(QStringLiteral("irva"), true));

  advance(*timers, 14000);
  EXPECT_FALSE(opening->done) << "waits up to 15 s for the window";
  // Awaiting the send only yields the parent's answer to the window. The suspended open resumes
  // from the event queue, hence the drain before its state is read.
  velmo::test::await(controller->send(QStringLiteral("call-1"), QStringLiteral("call.ready"), MethodValue("call-1")));
  velmo::test::drainEvents();
  EXPECT_TRUE(opening->succeeded()) << opening->failure().toStdString();

  // A second ready for the same window finds no waiter and changes nothing.
  EXPECT_NO_THROW(velmo::test::await(
      controller->send(QStringLiteral("call-1"), QStringLiteral("call.ready"), MethodValue("call-1"))));
}

TEST_F(DesktopCallLauncherTest, AReadyThatArrivesBeforeTheCreationReturnsCompletesTheWaitAtOnce) {
  // The message arrives while the launcher is still waiting to learn the new window's id, so it
  // has to be remembered until the creation returns. Without that, the open would wait 15 s for a
  // message that has already passed.
  controller->readyDuringCreate = true;
  auto opening = start(launcher->open(request(QStringLiteral("irva"))));
  EXPECT_TRUE(opening->succeeded()) << opening->failure().toStdString();
  EXPECT_EQ(timers->pendingCount(), 0) << "no ready timer is left behind";
}

TEST_F(DesktopCallLauncherTest, AReadyForAnUnknownWindowOutsideACreationIsIgnored) {
  auto opening = start(launcher->open(request(QStringLiteral("irva"))));
  // The stray message is dropped rather than remembered for a later creation of that id.
  velmo::test::await(controller->send(QStringLiteral("call-9"), QStringLiteral("call.ready"), MethodValue("call-9")));
  velmo::test::drainEvents();
  EXPECT_FALSE(opening->done);
  // The whole wait runs out, which shows that the message from call-9 was not taken as the ready
  // of call-1.
  advance(*timers, 15000);
  EXPECT_EQ(opening->failure(), "timeout: Call window did not become ready");
}

TEST_F(DesktopCallLauncherTest, ANotReadyWindowTimesOutStaysOpenAndIsReusedByTheNextOpen) {
  auto first = start(launcher->open(request(QStringLiteral("irva"))));
  // 14990 ms and then 10 more make exactly the 15 s limit, so the wait must neither end early nor
  // run over.
  advance(*timers, 14990);
  EXPECT_FALSE(first->done);
  advance(*timers, 10);
  EXPECT_EQ(first->failure(), "timeout: Call window did not become ready");
  EXPECT_EQ(controller->ids(), (QStringList{"main", "call-1"}));

  // Cleared so that the comparison below covers the second open alone. It has no handler entry,
  // because the handler is already installed, and no create entry, because call-1 is reused
  // although the request is for another chat.
  controller->log.clear();
  auto second = start(launcher->open(request(QStringLiteral("tarvin"), true)));
  EXPECT_TRUE(second->succeeded()) << second->failure().toStdString();
  EXPECT_EQ(controller->log, (QStringList{"list", "call.configure call-1", "show call-1", "call.focus call-1"}));
  // Showing the window goes through the controller and is not a message to it, so only
  // call.configure and call.focus are recorded here, in that order.
  ASSERT_EQ(controller->invoked.size(), 2);
  ASSERT_TRUE(controller->invoked[0].argument.is_string());
  const auto configured =
      CallWindowArguments::decode(QString::fromStdString(controller->invoked[0].argument.get<std::string>()));
  ASSERT_TRUE(configured.has_value());
  EXPECT_EQ(configured->request, request(QStringLiteral("tarvin"), true));
  EXPECT_TRUE(controller->invoked[1].argument.is_null());
}

TEST_F(DesktopCallLauncherTest, TheParentAnswersOnlyAReadyMessageFromTheWindowItself) {
  auto opening = start(launcher->open(request(QStringLiteral("irva"))));
  struct Case {
    const char* caller;
    const char* method;
    MethodValue argument;
    const char* failure;
  };
  // A ready message must carry a window id as a string; a missing or numeric argument is treated
  // like an unknown method. A string that names a window other than the sender is a separate
  // error, so call-2 cannot complete the wait of call-1.
  const Case cases[] = {
      {"call-1", "call.focus", MethodValue(), "unimplemented: Unsupported parent window method"},
      {"call-1", "call.ready", MethodValue(), "unimplemented: Unsupported parent window method"},
      {"call-1", "call.ready", MethodValue(7), "unimplemented: Unsupported parent window method"},
      {"call-2", "call.ready", MethodValue("call-1"), "argument: A window can only report itself ready"},
  };
  for (const Case& c : cases) {
    auto sending = start(controller->send(QString::fromUtf8(c.caller), QString::fromUtf8(c.method), c.argument));
    EXPECT_EQ(sending->failure(), c.failure) << c.method;
  }
  EXPECT_FALSE(opening->done) << "refused messages complete nothing";
}

TEST_F(DesktopCallLauncherTest, AFailedHandlerInstallationFailsTheOpenAndIsRetriedByTheNext) {
  // The failure applies to one installation attempt: the second open gets through without the test
  // clearing it.
  controller->handlerFailure = std::make_exception_ptr(StateError(QStringLiteral("no service")));
  auto first = start(launcher->open(request(QStringLiteral("irva"))));
  EXPECT_EQ(first->failure(), "state: no service");
  EXPECT_EQ(controller->log, (QStringList{"handler"})) << "nothing is created without the handler";

  controller->readyDuringCreate = true;
  auto second = start(launcher->open(request(QStringLiteral("irva"))));
  EXPECT_TRUE(second->succeeded()) << second->failure().toStdString();
  auto third = start(launcher->open(request(QStringLiteral("irva"))));
  EXPECT_TRUE(third->succeeded());
  // Three opens leave two entries, the failed installation and the one that worked. The third open
  // finds the handler in place.
  EXPECT_EQ(controller->log.count(QStringLiteral("handler")), 2) << "installed once it has worked";
}

TEST_F(DesktopCallLauncherTest, AFailedCreationFailsTheOpenAndEndsTheCreation) {
  controller->createFailure = std::make_exception_ptr(StateError(QStringLiteral("cannot start")));
  auto opening = start(launcher->open(request(QStringLiteral("irva"))));
  EXPECT_EQ(opening->failure(), "state: cannot start");
  // The creation has to end on failure too, because a ready message from an unknown window is only
  // kept while a creation is under way.
  EXPECT_FALSE(launcher->isCreating());
}

TEST_F(DesktopCallLauncherTest, CloseAllClosesEachCallWindowCompletelyBeforeTheNextAndSkipsOthers) {
  addCallWindow(QStringLiteral("call-a"), QStringLiteral("irva"));
  // Its arguments are not those of a call window, so closeAll must pass over it although it stands
  // between two that are.
  controller->windows.append({QStringLiteral("other"), QStringLiteral("{\"type\":\"elsewhere\"}")});
  addCallWindow(QStringLiteral("call-b"), QStringLiteral("tarvin"));
  // The windows answer the close request but stay listed until the test removes them, which makes
  // the wait between the two visible.
  controller->closeRemovesWindow = false;

  auto closing = start(launcher->closeAll());
  // The first list finds the windows, and the second, straight after the answer, checks whether
  // call-a has gone.
  EXPECT_EQ(controller->log, (QStringList{"list", "call.close call-a", "list"}));
  advance(*timers, 1000);
  EXPECT_FALSE(controller->log.contains(QStringLiteral("call.close call-b"))) << "still waiting for call-a to go";
  // One second at 50 ms gives 20 polls, and the two lists from before make about 22. The bounds
  // leave room for how the steps of the fake clocks fall.
  const qsizetype polls = controller->log.count(QStringLiteral("list"));
  EXPECT_GE(polls, 20) << "lists the windows every 50 ms";
  EXPECT_LE(polls, 23);

  controller->remove(QStringLiteral("call-a"));
  // One poll interval is enough for the launcher to notice that call-a is gone and to send the
  // next close.
  advance(*timers, 50);
  EXPECT_TRUE(controller->log.contains(QStringLiteral("call.close call-b")));
  controller->remove(QStringLiteral("call-b"));
  advance(*timers, 50);
  EXPECT_TRUE(closing->succeeded()) << closing->failure().toStdString();
  EXPECT_FALSE(controller->log.contains(QStringLiteral("call.close other")));
}

TEST_F(DesktopCallLauncherTest, AWindowStillListedThreeSecondsAfterAnsweringFailsCloseAllThere) {
  addCallWindow(QStringLiteral("call-a"), QStringLiteral("irva"));
  addCallWindow(QStringLiteral("call-b"), QStringLiteral("tarvin"));
  controller->closeRemovesWindow = false;
  auto closing = start(launcher->closeAll());
  // 2950 ms lie just inside the 3 s limit, and the 100 ms that follow pass it.
  advance(*timers, 2950);
  EXPECT_FALSE(closing->done);
  advance(*timers, 100);
  EXPECT_EQ(closing->failure(), "timeout: Call window did not close");
  EXPECT_FALSE(controller->log.contains(QStringLiteral("call.close call-b"))) << "the first failure ends closeAll";
}

TEST_F(DesktopCallLauncherTest, AFailedOrUnansweredCloseCountsAsDoneWhenTheWindowIsGone) {
  struct Case {
    const char* name;
    bool answers;       // the close request is answered (with a failure) rather than never
    bool windowGoes;    // the window disappears meanwhile
    // An empty text means that closeAll does not fail on call-a and goes on to call-b.
    const char* failure;
  };
  const Case cases[] = {
      {"failed, gone", true, true, ""},
      {"failed, still there", true, false, "state: window busy"},
      {"unanswered, gone", false, true, ""},
      {"unanswered, still there", false, false, "timeout: Call window did not answer"},
  };
  for (const Case& c : cases) {
    // Each case needs its own controller and launcher, since the gate, the windows and a suspended
    // closeAll would otherwise carry over. TearDown lets the old coroutines finish before SetUp
    // replaces the objects.
    TearDown();
    SetUp();
    addCallWindow(QStringLiteral("call-a"), QStringLiteral("irva"));
    addCallWindow(QStringLiteral("call-b"), QStringLiteral("tarvin"));
    // Has to be in place before closeAll starts, because the first close request is sent as soon
    // as the coroutine runs.
    auto gate = controller->gate(QStringLiteral("call.close"));
    auto closing = start(launcher->closeAll());
    // Removed before the answer or the timeout arrives, because the launcher looks for the window
    // only after the request has failed.
    if (c.windowGoes) controller->remove(QStringLiteral("call-a"));
    if (c.answers) {
      gate.setException(std::make_exception_ptr(StateError(QStringLiteral("window busy"))));
      velmo::test::drainEvents();
    } else {
      // This is the limit for answering the request. It is separate from the 3 s in which an
      // answered window has to disappear, and it ends in a different message.
      advance(*timers, 3000);
    }
    if (*c.failure) {
      EXPECT_EQ(closing->failure(), c.failure) << c.name;
    } else {
      // Goes on with the next window, whose close is held by the same gate.
      EXPECT_TRUE(controller->log.contains(QStringLiteral("call.close call-b"))) << c.name;
    }
  }
}

TEST_F(DesktopCallLauncherTest, OperationsRunOneAfterAnother) {
  addCallWindow(QStringLiteral("call-a"), QStringLiteral("irva"));
  controller->closeRemovesWindow = false;
  auto closing = start(launcher->closeAll());
  auto opening = start(launcher->open(request(QStringLiteral("tarvin"))));
  // Installing the handler is the first step of an open, so its absence shows that the queued open
  // has not begun at all.
  EXPECT_FALSE(controller->log.contains(QStringLiteral("handler"))) << "the open waits for closeAll";

  controller->remove(QStringLiteral("call-a"));
  // Set before time moves on, because the poll that ends closeAll also releases the queued open,
  // and both finish within the same 50 ms.
  controller->readyDuringCreate = true;
  advance(*timers, 50);
  EXPECT_TRUE(closing->succeeded());
  EXPECT_TRUE(opening->succeeded()) << opening->failure().toStdString();
  EXPECT_TRUE(controller->log.contains(QStringLiteral("create"))) << "a fresh window, not the closed one";
  EXPECT_EQ(controller->ids(), (QStringList{"main", "call-1"}));

  // And an open that waits for its window delays a following closeAll.
  TearDown();
  SetUp();
  // The fresh controller does not report windows ready during creation, so this open stays
  // suspended and holds the queue.
  auto waiting = start(launcher->open(request(QStringLiteral("irva"))));
  auto after = start(launcher->closeAll());
  EXPECT_FALSE(controller->log.contains(QStringLiteral("call.close call-1")));
  // The open fails at 15 s and the queued closeAll still runs, so a failed operation does not
  // block those behind it. It finds call-1, which the timed-out open left behind, and closes it.
  advance(*timers, 15000);
  EXPECT_EQ(waiting->failure(), "timeout: Call window did not become ready");
  EXPECT_TRUE(after->succeeded()) << after->failure().toStdString();
  EXPECT_TRUE(controller->log.contains(QStringLiteral("call.close call-1")));
}

}  // namespace
}  // namespace velmo::calls::test
