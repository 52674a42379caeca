/*
 * Loads the QML CallOpener from source text in two provider scopes, one with no launcher override
 * and one whose override records requests, and counts its openFailed signals. A case builds the
 * scope, the engine and the component, calls open by name, drains the event queue and then
 * detaches the scope. The recording launcher is created outside the loop, so its requests are
 * checked after the engines are gone.
 */
#include "core/services/call_launcher.h"
#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <memory>
#include <optional>
#include <vector>

#include "support/test_support.h"

namespace velmo::chats {
namespace {

// The opener reaches the call windows only through the scope's call-launcher port.
class RecordingLauncher final : public services::CallLauncher {
 public:
  QCoro::Task<void> open(services::CallRequest request) override {
    requests.append(request);
    co_return;
  }
  QCoro::Task<void> closeAll() override { co_return; }
  QList<services::CallRequest> requests;
};

TEST(CallOpener, OpensThroughTheScopesLauncherAndSignalsAFailure) {
  auto recording = std::make_shared<RecordingLauncher>();
  struct Case {
    const char* name;
    std::optional<state::Override> launcher;  // none: the default, unavailable launcher
    int failures;
  };
  std::vector<Case> cases;
  cases.push_back({"unavailable", std::nullopt, 1});
  cases.push_back({"desktop", services::callLauncherProvider.overrideWithValue(recording), 0});
  for (Case& c : cases) {
    std::vector<state::Override> overrides;
    if (c.launcher) overrides.push_back(*c.launcher);
    // Declared before the engine, so the scope outlives the engine attached to it.
    state::ProviderScope scope(std::move(overrides));
    QQmlEngine engine;
    services::attachProviderScope(engine, scope);
    QQmlComponent component(&engine);
    component.setData("import Velmo.Chats.Common\nCallOpener {}", QUrl(QStringLiteral("file:///chats/Opener.qml")));
    std::unique_ptr<QObject> opener(component.create());
    ASSERT_NE(opener, nullptr) << component.errorString().toStdString();
    QSignalSpy failures(opener.get(), SIGNAL(openFailed()));
    // The opener is known here as a plain QObject, so the method is found by name and by argument
    // types. The empty last string must arrive as an absent value, as the nullopt in the expected
    // request shows.
    QMetaObject::invokeMethod(opener.get(), "open", Q_ARG(QString, "irva"), Q_ARG(QString, "Irva"),
                              Q_ARG(QString, "I"), Q_ARG(bool, true), Q_ARG(QString, ""));
    velmo::test::drainEvents();
    EXPECT_EQ(failures.count(), c.failures) << c.name;
    services::detachProviderScope(engine);
  }
  // One request from two cases: the unavailable launcher must not have reached the recorder.
  ASSERT_EQ(recording->requests.size(), 1);
  EXPECT_EQ(recording->requests[0], (services::CallRequest{"irva", "Irva", "I", true, std::nullopt}));
}

}  // namespace
}  // namespace velmo::chats
