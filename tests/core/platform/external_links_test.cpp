/*
 * Checks that a link must pass the caller's test before it reaches the launcher, and that the
 * launcher's answer becomes the result of open. Both are lambdas here, so no outside program
 * starts.
 */
#include "core/platform/external_links.h"

#include "core/errors/errors.h"
#include "await_task.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace velmo::platform {
namespace {

using test_helpers::awaitTask;

TEST(PlatformExternalLinksTest, OnlyCheckedLinksReachTheLauncherWhoseAnswerIsReturned) {
  QList<QUrl> launched;
  bool launcherAnswer = true;
  PlatformExternalLinks links([](const QUrl& url) { return url.scheme() == QLatin1String("https"); },
                              [&](const QUrl& url) {
                                // Captured by reference, so the loop below can change the answer
                                // and read the list for each case with one links object.
                                launched.append(url);
                                return launcherAnswer;
                              });
  struct Case {
    QUrl link;
    bool answer;
    bool expected;
    // Tells apart two results that both read false: the refused https link reaches the launcher
    // once, while the file link stops at the check.
    bool reachesLauncher;
  };
  const Case cases[] = {
      {QUrl("https://example.org/a?b=c"), true, true, true},
      {QUrl("https://example.org/refused"), false, false, true},  // the platform refused it
      {QUrl("file:///etc/passwd"), true, false, false},          // fails the check
      {QUrl(), true, false, false},
      {QUrl("https://[broken", QUrl::StrictMode), true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link.toString().toStdString());
    launched.clear();
    launcherAnswer = c.answer;
    EXPECT_EQ(awaitTask(links.open(c.link)), c.expected);
    EXPECT_EQ(launched.size(), c.reachesLauncher ? 1 : 0);
  }
}

TEST(PlatformExternalLinksTest, RequiresALinkCheck) {
  // An empty check is refused at construction, not at the first open.
  EXPECT_THROW(PlatformExternalLinks{PlatformExternalLinks::LinkCheck{}}, ArgumentError);
}

TEST(FakeExternalLinksTest, RecordsLinksAndReportsTheChosenAnswer) {
  FakeExternalLinks links;
  EXPECT_TRUE(awaitTask(links.open(QUrl("https://example.org"))));
  links.setRefusing(true);
  // The refused link is still recorded, which the two-entry list below confirms.
  EXPECT_FALSE(awaitTask(links.open(QUrl("mailto:someone@example.org"))));
  EXPECT_EQ(links.openedLinks(), (QList<QUrl>{QUrl("https://example.org"), QUrl("mailto:someone@example.org")}));
  links.clear();
  EXPECT_TRUE(links.openedLinks().isEmpty());
}

}  // namespace
}  // namespace velmo::platform
