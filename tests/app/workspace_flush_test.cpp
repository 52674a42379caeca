/*
 * Runs the workspace flush and the closing of the application windows against a recorder that
 * stands in for the call launcher and the flush targets, then compares the steps it logged. The
 * table varies sign-in, whether the workspace is stored and which step fails. A case flushes
 * first, then clears the log and closes the windows in the same scope, so both operations meet the
 * same session and the same failure. The second test overrides nothing and shows how the default
 * providers behave.
 */
#include "core/errors/errors.h"
#include "core/services/call_launcher.h"
#include "core/services/workspace_flush.h"
#include "core/session/client_session.h"
#include "core/state/provider_scope.h"
#include "core/state/ref.h"
#include "shell_harness.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmo::app {
namespace {

using test::FlushRecorder;

std::exception_ptr failure() { return std::make_exception_ptr(FileSystemError(QStringLiteral("disk full"))); }

// The recorder is declared before the scope because the overrides copy the pointer while the scope
// is being initialised. Those copies share one recorder, so launcher and targets write to a single
// log and their relative order can be compared.
struct FlushScope {
  std::shared_ptr<FlushRecorder> recorder = std::make_shared<FlushRecorder>();
  state::ProviderScope scope{{
      services::callLauncherProvider.overrideWith([r = recorder](state::Ref&) { return r->callLauncher(); }),
      services::workspaceFlushTargetsProvider.overrideWith([r = recorder](state::Ref&) { return r->targets(); }),
  }};

  // Cases that skip this call expect no flush step, even with a stored workspace: "signed out"
  // logs just closeAll.
  void signIn() {
    scope.read(sessionControllerProvider.controller())
        ->open(ClientProfile(QStringLiteral("Ada")), ClientHistory::empty, QStringLiteral("ada@example.com"));
  }
};

// Drafts, then the stored workspace, then the assets it does not reference; the first failure
// ends the sequence. Closing the windows flushes first and closes the call windows only after.
TEST(WorkspaceFlushTest, StepsRunInOrderAndAFailureStopsTheRest) {
  const struct {
    const char* name;
    bool signedIn;
    bool stored;
    const char* failing;  // the step that fails, or null
    // A failing step is logged too, so the list ends with the step that threw: "workspace fails"
    // gives drafts, workspace and nothing after.
    QStringList flushLog;
    // The log of the second call alone. It repeats the flush steps and adds closeAll unless one of
    // them failed.
    QStringList closeLog;
  } cases[] = {
      {"signed out", false, true, nullptr, {}, {"closeAll"}},
      {"in-memory repository", true, false, nullptr, {"drafts"}, {"drafts", "closeAll"}},
      {"stored workspace",
       true,
       true,
       nullptr,
       {"drafts", "workspace", "references", "assets:asset-1"},
       {"drafts", "workspace", "references", "assets:asset-1", "closeAll"}},
      {"drafts fail", true, true, "drafts", {"drafts"}, {"drafts"}},
      {"workspace fails", true, true, "workspace", {"drafts", "workspace"}, {"drafts", "workspace"}},
      {"collection fails",
       true,
       true,
       "assets:asset-1",
       {"drafts", "workspace", "references", "assets:asset-1"},
       {"drafts", "workspace", "references", "assets:asset-1"}},
      {"closing the call windows fails",
       true,
       true,
       "closeAll",
       {"drafts", "workspace", "references", "assets:asset-1"},
       {"drafts", "workspace", "references", "assets:asset-1", "closeAll"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlushScope flush;
    if (c.signedIn) flush.signIn();
    flush.recorder->storedWorkspace = c.stored;
    // The key is the step as the log spells it, including the asset suffix in "assets:asset-1".
    if (c.failing) flush.recorder->failures.insert(QString::fromLatin1(c.failing), failure());
    // closeAll is not a flush step. With it as the failing step, the flush must succeed and the
    // later close must throw.
    const bool flushFails = c.failing && QString::fromLatin1(c.failing) != QStringLiteral("closeAll");

    if (flushFails) {
      EXPECT_THROW(test::await(services::flushLocalWorkspace(&flush.scope)), FileSystemError);
    } else {
      test::await(services::flushLocalWorkspace(&flush.scope));
    }
    EXPECT_EQ(flush.recorder->log, c.flushLog);

    flush.recorder->log.clear();
    if (c.failing) {
      EXPECT_THROW(test::await(services::closeApplicationWindows(&flush.scope)), FileSystemError);
    } else {
      test::await(services::closeApplicationWindows(&flush.scope));
    }
    EXPECT_EQ(flush.recorder->log, c.closeLog);
  }
}

TEST(WorkspaceFlushTest, TheDefaultsFlushNothingAndHaveNoCallWindows) {
  state::ProviderScope scope;
  scope.read(sessionControllerProvider.controller())
      ->open(ClientProfile(QStringLiteral("Ada")), ClientHistory::empty, QStringLiteral("ada@example.com"));
  // The session is open here, so the flush having nothing to do comes from the default targets and
  // not from a missing sign-in.
  test::await(services::closeApplicationWindows(&scope));
  try {
    test::await(scope.read(services::callLauncherProvider)->open(services::CallRequest{QStringLiteral("alice"), QStringLiteral("Alice"), QStringLiteral("A"), false, std::nullopt}));
    FAIL() << "open succeeded";
  } catch (const UnsupportedError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Desktop call windows are unavailable"));
  }
}

}  // namespace
}  // namespace velmo::app
