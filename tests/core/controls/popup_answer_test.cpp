/*
 * Checks how controls::awaitPopupAnswer turns the finished signal of a QML item into an awaited
 * optional value. Two bare Items play the popups and count the calls to their opening method. A
 * test loads one, starts the task, emits finished by name and only then awaits, so the answer has
 * to be kept from the signal until the await.
 */
#include "core/controls/popup_answer.h"
#include "qml_fixture.h"

#include <QPointer>

namespace velmo::test {
namespace {

// The answer of a popup made from C++: a confirmation's boolean, a menu's value, what a dialog
// chose, and none when the popup goes first. The popup is shown once and deleted once it answered.
class PopupAnswerQml : public QmlFixture {};

constexpr const char* kConfirmation = R"(
    Item {
      signal finished(bool confirmed)
      property int opened: 0
      property string chosen: "chat-2"
      function open() { opened += 1 }
    })";

constexpr const char* kMenu = R"(
    Item {
      signal finished(var choice)
      property int shown: 0
      function show() { shown += 1 }
    })";

TEST_F(PopupAnswerQml, AConfirmationAnswersWithItsBooleanOnceAndGoes) {
  for (const bool confirmed : {true, false}) {
    // A guarded pointer, because the popup is deleted during the test: it turns null then, which
    // the wait at the end of the loop watches for.
    QPointer<QQuickItem> popup = load(kConfirmation);
    QCoro::Task<std::optional<QVariant>> answer = controls::awaitPopupAnswer(popup);
    // The popup is opened within the call itself: the count is 1 before anything is awaited.
    EXPECT_EQ(popup->property("opened").toInt(), 1);
    QMetaObject::invokeMethod(popup, "finished", Q_ARG(bool, confirmed));
    QMetaObject::invokeMethod(popup, "finished", Q_ARG(bool, !confirmed));  // a second answer changes nothing
    const std::optional<QVariant> result = await(std::move(answer));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toBool(), confirmed);
    processUntil([&] { return popup.isNull(); });
    EXPECT_TRUE(popup.isNull());
  }
}

TEST_F(PopupAnswerQml, AMenuAnswersWithItsValueThroughItsShowMethod) {
  QPointer<QQuickItem> popup = load(kMenu);
  QCoro::Task<std::optional<QVariant>> answer = controls::awaitPopupAnswer(popup, "show");
  EXPECT_EQ(popup->property("shown").toInt(), 1);
  const QVariantMap choice{{QStringLiteral("command"), QStringLiteral("copy")}};
  // A QML var parameter is a QVariant to C++, so the map is wrapped in one for the argument types
  // to match.
  QMetaObject::invokeMethod(popup, "finished", Q_ARG(QVariant, QVariant(choice)));
  const std::optional<QVariant> result = await(std::move(answer));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->toMap(), choice);
}

TEST_F(PopupAnswerQml, TheReaderTakesWhatTheDialogChoseWhileItExists) {
  QPointer<QQuickItem> popup = load(kConfirmation);
  // What the reader returns replaces the boolean as the answer: true becomes "chat-2".
  const controls::PopupAnswerReader read = [](QObject& dialog, const QVariant& confirmed) {
    return confirmed.toBool() ? dialog.property("chosen") : QVariant();
  };
  QCoro::Task<std::optional<QVariant>> answer = controls::awaitPopupAnswer(popup, "open", read);
  QMetaObject::invokeMethod(popup, "finished", Q_ARG(bool, true));
  const std::optional<QVariant> result = await(std::move(answer));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->toString(), QStringLiteral("chat-2"));
}

TEST_F(PopupAnswerQml, APopupDestroyedBeforeItAnswersGivesNone) {
  QPointer<QQuickItem> popup = load(kConfirmation);
  QCoro::Task<std::optional<QVariant>> answer = controls::awaitPopupAnswer(popup);
  delete popup.data();
  EXPECT_FALSE(await(std::move(answer)));
  // A null popup ends the same way, with an empty optional.
  EXPECT_FALSE(await(controls::awaitPopupAnswer(nullptr)));
}

}  // namespace
}  // namespace velmo::test
