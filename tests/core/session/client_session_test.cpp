/*
 * Checks the values a session derives from its profile and account key, and how the session
 * controller publishes changes. open() and close() replace the current session, a null pointer
 * meaning signed out; after flush() listeners receive the previous and next session, and providers
 * that watch it are rebuilt. Two small providers stand for the two ways of following the session,
 * watch and listen. They count in globals, which each test using them resets first.
 */
#include "core/session/client_session.h"

#include <gtest/gtest.h>

#include "core/state/provider.h"
#include "core/state/provider_scope.h"
#include "support/test_support.h"

using namespace velmo;
using namespace velmo::state;

namespace {

// Reads up to the terminating zero, so a literal must not contain one. The escapes keep invisible
// characters visible in the tables below.
QString u(const char16_t* s) { return QString::fromUtf16(s); }

ClientSession session(const QString& accountKey) {
  return ClientSession(ClientProfile(QStringLiteral("Ann")), ClientHistory::empty, accountKey);
}

// Trimming covers more than ASCII: U+FEFF, U+3000 and U+0085 are dropped as well. Lower-casing is
// Unicode-aware too, turning U+00C9 into U+00E9. A key of blanks gives the same empty id as no key
// at all.
TEST(ClientSession, AccountIdIsTheTrimmedLowerCasedAccountKey) {
  struct Case {
    QString key;
    QString id;
  } cases[] = {
      {QStringLiteral("ann@example.com"), QStringLiteral("ann@example.com")},
      {QStringLiteral("  Ann@Example.COM \t"), QStringLiteral("ann@example.com")},
      {u(u"\uFEFF\u3000ANN@EXAMPLE.COM\u0085"), QStringLiteral("ann@example.com")},
      {u(u"\u00C9MILE@example.com"), u(u"\u00E9mile@example.com")},
      {QStringLiteral("  "), QString()},
      {QString(), QString()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(session(c.key).accountId(), c.id) << c.key.toStdString();
    EXPECT_EQ(session(c.key).accountKey(), c.key) << "the key itself is kept as given";
  }
}

// Words are split at runs of whitespace, counting U+3000 and U+FEFF, and a third word is ignored.
// Initials are upper-cased, U+044F becoming U+042F. A letter such as U+1D49C takes two UTF-16
// units, so taking the first QChar would cut it in half.
TEST(ClientSession, InitialsTakeTheFirstCodePointsOfTheFirstTwoWords) {
  struct Case {
    QString name;
    QString initials;
  } cases[] = {
      {QStringLiteral("ann lee"), QStringLiteral("AL")},
      {QStringLiteral("  ann \t  lee  "), QStringLiteral("AL")},
      {QStringLiteral("ann"), QStringLiteral("A")},
      {QStringLiteral("ann lee marie"), QStringLiteral("AL")},
      {QString(), QString()},
      {QStringLiteral("   "), QString()},
      {u(u"\U0001D49C\U0001D4B7 bee"), u(u"\U0001D49CB")},  // a whole supplementary-plane letter
      {u(u"\u3000\u044F\u043D\u0430\uFEFF\u0431\u043E\u0440"), u(u"\u042F\u0411")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClientProfile(c.name).initials(), c.initials) << c.name.toStdString();
  }
}

// A provider that, like everything derived from the account, watches the session.
int gLabelBuilds = 0;
// watch() makes the provider depend on the session, so each new session runs this function again.
// The null check covers the signed-out state.
const Provider<QString> accountLabelProvider{Lifetime::kept, [](Ref& ref) {
                                               ++gLabelBuilds;
                                               const ClientSessionPtr current = ref.watch(sessionControllerProvider);
                                               return current ? current->accountId() : QStringLiteral("<none>");
                                             }};

struct Change {
  ClientSessionPtr previous;
  ClientSessionPtr next;
};

TEST(SessionController, OpenCloseAndReplaceNotifyListenersAndRebuildWatchers) {
  gLabelBuilds = 0;
  ProviderScope scope;
  std::vector<Change> changes;
  // The subscription is declared after the vector it fills, so it is destroyed first and cannot
  // call into a dead vector.
  auto listener = scope.subscribe(sessionControllerProvider, [&changes](ClientSessionPtr previous, ClientSessionPtr next) {
    changes.push_back({previous, next});
  });
  QStringList labels;
  auto label = scope.subscribe(accountLabelProvider, [&labels](const QString& next) { labels.append(next); });
  auto controller = scope.read(sessionControllerProvider.controller());
  EXPECT_EQ(scope.read(sessionControllerProvider), nullptr) << "every run starts signed out";
  // This accounts for the first of the five builds counted at the end.
  EXPECT_EQ(label.read(), QStringLiteral("<none>"));

  const ClientProfile ann(QStringLiteral("Ann Lee"), QStringLiteral("ann"));
  controller->open(ann, ClientHistory::examples, QStringLiteral(" Ann@Example.com"));
  // Every step is flushed on its own, so that listeners see it as a separate change.
  scope.flush();
  const ClientSessionPtr first = scope.read(sessionControllerProvider);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->profile(), ann);
  EXPECT_EQ(first->history(), ClientHistory::examples);
  EXPECT_EQ(first->accountKey(), QStringLiteral(" Ann@Example.com"));

  // The same values again: a new session, which is a change of its own.
  controller->open(ann, ClientHistory::examples, QStringLiteral(" Ann@Example.com"));
  scope.flush();
  const ClientSessionPtr second = scope.read(sessionControllerProvider);
  // The pointers are compared here, not the contents, which are equal.
  EXPECT_NE(second, first);

  controller->open(ClientProfile(QStringLiteral("Bob")), ClientHistory::empty, QStringLiteral("bob@example.com"));
  scope.flush();
  const ClientSessionPtr third = scope.read(sessionControllerProvider);

  controller->close();
  scope.flush();
  controller->close();  // already signed out: nothing changes
  scope.flush();
  EXPECT_EQ(scope.read(sessionControllerProvider), nullptr);

  // Five controller calls give four changes, because the second close() finds nothing to close.
  // Each change's previous session is the one before it in the chain, so no step is lost or
  // merged.
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].previous, nullptr);
  EXPECT_EQ(changes[0].next, first);
  EXPECT_EQ(changes[1].previous, first);
  EXPECT_EQ(changes[1].next, second);
  EXPECT_EQ(changes[2].previous, second);
  EXPECT_EQ(changes[2].next, third);
  EXPECT_EQ(changes[3].previous, third);
  EXPECT_EQ(changes[3].next, nullptr);

  // The watcher rebuilt for each change; the replacement with equal values rebuilt it too, though
  // its label came out the same (so its own subscribers were not called for it).
  EXPECT_EQ(gLabelBuilds, 5);
  EXPECT_EQ(labels, (QStringList{"ann@example.com", "bob@example.com", "<none>"}));
}

// Like the call launcher: closes its windows when the signed-in account changes or goes, and
// when it is disposed itself.
int gClosings = 0;
const Provider<int> closerProvider{Lifetime::kept, [](Ref& ref) {
                                     // listen() runs a callback for each change without rebuilding
                                     // the provider, which is how the callback gets the previous
                                     // session to compare with.
                                     ref.listen(sessionControllerProvider,
                                                [](const ClientSessionPtr& previous, const ClientSessionPtr& next) {
                                                  // Coming from the signed-out state, there is no
                                                  // earlier account whose windows would need closing.
                                                  if (!previous) return;
                                                  if (!next || previous->accountId() != next->accountId()) ++gClosings;
                                                });
                                     ref.onDispose([] { ++gClosings; });
                                     return 0;
                                   }};

TEST(SessionController, AListenerComparesPreviousAndNextAccountsAndCleansUpOnDisposal) {
  struct Step {
    const char* name;
    std::optional<QString> accountKey;  // none: close
    // A running total, not the number for this step: signing in after the sign-out leaves it at 2.
    int closings;
  } steps[] = {
      {"sign in", QStringLiteral("ann@example.com"), 0},
      {"the same account again", QStringLiteral(" ANN@example.com "), 0},
      {"another account", QStringLiteral("bob@example.com"), 1},
      {"sign out", std::nullopt, 2},
      {"sign in after sign-out", QStringLiteral("ann@example.com"), 2},
  };
  gClosings = 0;
  {
    ProviderScope scope;
    // This read creates the provider and thereby installs its listener. The value is of no
    // interest, and the kept lifetime lets it live on with no subscriber.
    scope.read(closerProvider);
    auto controller = scope.read(sessionControllerProvider.controller());
    for (const auto& step : steps) {
      SCOPED_TRACE(step.name);
      if (step.accountKey) {
        controller->open(ClientProfile(QStringLiteral("Ann")), ClientHistory::empty, *step.accountKey);
      } else {
        controller->close();
      }
      scope.flush();
      EXPECT_EQ(gClosings, step.closings);
    }
  }
  // Checked after the scope has ended: the two account changes plus one from onDispose.
  EXPECT_EQ(gClosings, 3) << "disposal cleans up";
}

TEST(SessionController, TheProviderIsKeptWithoutReaders) {
  ProviderScope scope;
  scope.read(sessionControllerProvider.controller())
      ->open(ClientProfile(QStringLiteral("Ann")), ClientHistory::empty, QStringLiteral("ann@example.com"));
  scope.flush();
  // Gives any disposal waiting in the event loop its chance to happen.
  velmo::test::drainEvents();
  // Asked before reading, since a read could create the provider afresh and hide that it had been
  // dropped.
  ASSERT_TRUE(scope.exists(sessionControllerProvider));
  ASSERT_NE(scope.read(sessionControllerProvider), nullptr);
  EXPECT_EQ(scope.read(sessionControllerProvider)->accountId(), QStringLiteral("ann@example.com"));
}

}  // namespace
