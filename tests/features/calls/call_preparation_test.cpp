/*
 * Checks the call preparation screen at three levels: the model that holds the request and the
 * chosen mode, the arithmetic that lays controls out in centred rows, and the QML view driven by
 * simulated mouse clicks. The view tests go through a fixture that builds an engine and a window,
 * loads a small QML scene and then hands the model its request. After a change they drain the
 * event loop before reading item properties, so that pending updates and layout are done. Items
 * are found by object name, so renaming one in the QML breaks these tests.
 */
#include "core/services/qml_scope.h"
#include "core/state/providers.h"
#include "core/theme/fonts.h"
#include "core/theme/theme.h"
#include "features/calls/call_preparation_model.h"
#include "l10n/localization.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

#include "support/test_support.h"

// The QML modules are linked in statically, so their plugins have to be referenced here; otherwise
// the linker can drop them and `import Velmo.Calls` fails at run time.
Q_IMPORT_QML_PLUGIN(Velmo_CallsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_L10nPlugin)

namespace velmo::calls {
namespace {

CallRequest call(const QString& chatId, bool video) {
  return CallRequest{chatId, QStringLiteral("Name"), QStringLiteral("N"), video, std::nullopt};
}

// The steps share one model, so each expected mode depends on the steps before it. A request that
// differs in chat, call type or name sets the mode from its own video flag, while an equal request
// leaves a flipped mode alone.
TEST(CallPreparationModel, ANewCallResetsTheModeAndTheSameCallKeepsTheUsersChoice) {
  CallPreparationModel model;
  QSignalSpy requests(&model, &CallPreparationModel::requestChanged);
  struct Step {
    const char* name;
    std::optional<CallRequest> request;  // none: the user flips the mode
    bool video;
  };
  const Step steps[] = {
      {"first call", call("irva", true), true},
      {"flip", std::nullopt, false},
      {"the same call again", call("irva", true), false},
      {"another chat", call("tarvin", true), true},
      {"flip", std::nullopt, false},
      {"same chat, other call type", call("tarvin", false), false},
      {"flip", std::nullopt, true},
      {"same chat, other name", CallRequest{"tarvin", "Renamed", "N", false, std::nullopt}, false},
  };
  for (const Step& step : steps) {
    if (step.request) {
      model.setRequest(*step.request);
    } else {
      model.toggleVideo();
    }
    EXPECT_EQ(model.video(), step.video) << step.name;
  }
  // Five requests are set, but the repeated "irva" one equals the current request and is not
  // announced. The three flips do not count either.
  EXPECT_EQ(requests.count(), 4);
}

// Relative, ":/" and "/" paths all end up under "qrc:/", and a path that already has the scheme is
// not prefixed a second time.
TEST(CallPreparationModel, AvatarAssetsAreResourcePaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"assets/illustrations/avatar-irva.svg", "qrc:/assets/illustrations/avatar-irva.svg"},
      {":/assets/a.svg", "qrc:/assets/a.svg"},
      {"/assets/a.svg", "qrc:/assets/a.svg"},
      {"qrc:/assets/a.svg", "qrc:/assets/a.svg"},
  };
  for (const auto& [asset, source] : cases) {
    EXPECT_EQ(CallPreparationModel::assetSource(QString::fromUtf8(asset)), QString::fromUtf8(source)) << asset;
  }
}

// A row takes items while their widths plus the 24 gaps fit: three items need 3 * 120 + 2 * 24 =
// 408. The reported size is the widest row by the summed row heights and the 16 gaps between rows.
TEST(CentredWrap, RowsTakeWhatFitsAndAreCentred) {
  const QList<QSizeF> three{{120, 80}, {120, 80}, {120, 96}};
  struct Case {
    qreal available;
    QList<QPointF> positions;
    QSizeF size;
  };
  // At 600 the row starts at (600 - 408) / 2 = 96. At 407 the third item wraps: the first row
  // starts at (407 - 264) / 2 = 71.5, cut to 71, and the second lies at 80 + 16 = 96. At 100 each
  // item is wider than the space but still gets a row, sticking out evenly at (100 - 120) / 2 =
  // -10.
  const Case cases[] = {
      {600, {{96, 0}, {240, 0}, {384, 0}}, {408, 96}},
      {408, {{0, 0}, {144, 0}, {288, 0}}, {408, 96}},
      {407, {{71, 0}, {215, 0}, {143, 96}}, {264, 192}},
      {100, {{-10, 0}, {-10, 96}, {-10, 192}}, {120, 288}},
  };
  for (const Case& c : cases) {
    const CentredWrap wrap = centredWrap(c.available, three, 24, 16);
    EXPECT_EQ(wrap.positions, c.positions) << c.available;
    EXPECT_EQ(wrap.size, c.size) << c.available;
  }
}

// The screen in a shown offscreen window; any QML warning fails the test.
class CallPreparationViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    theme::registerBundledFonts();
    engine = std::make_unique<QQmlEngine>();
    // The modules' QML lives in the resources, so the engine has to search there to resolve the
    // imports made in load().
    engine->addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(engine.get(), &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
      for (const QQmlError& error : list) warnings << error.toString();
    });
    window = std::make_unique<QQuickWindow>();
    window->resize(720, 524);
    window->show();
  }
  // The root goes first because setParentItem() makes the window its visual parent, not its owner,
  // and QML objects must not outlive their engine. The warnings are checked last, so those raised
  // while the scene is torn down count too.
  void TearDown() override {
    delete root;
    window.reset();
    engine.reset();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
  }

  void load(const QByteArray& qml) {
    QQmlComponent component(engine.get());
    // The text has no file of its own; the made-up URL serves as its base address and names it in
    // error messages.
    component.setData("import QtQuick\nimport Velmo.Calls\n" + qml, QUrl(QStringLiteral("file:///calls/Test.qml")));
    root = qobject_cast<QQuickItem*>(component.create());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    root->setParentItem(window->contentItem());
    velmo::test::drainEvents();
  }
  void showView(bool video = true) {
    load(R"(
      Item {
        width: 720; height: 524
        property int closes: 0
        property alias model: model
        CallPreparationModel { id: model }
        CallPreparationView {
          anchors.fill: parent
          model: model
          closeAction: function () { parent.closes += 1 }
        }
      })");
    // The request arrives after the scene is built, so the view has to follow the model's change
    // signals and not just its state at creation.
    model()->setRequest(CallRequest{"irva", "Irva Kravina", "IK", video, std::nullopt});
    velmo::test::drainEvents();
  }
  CallPreparationModel* model() const { return root->property("model").value<CallPreparationModel*>(); }
  QQuickItem* item(const char* name) const { return root->findChild<QQuickItem*>(QString::fromUtf8(name)); }
  QString text(const char* name) const { return item(name)->property("text").toString(); }
  // Clicks the centre of the item through the window, so the event takes the normal delivery path
  // and a disabled or covered control does not react as if it had been called directly.
  void click(const char* name) {
    QQuickItem* target = item(name);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    velmo::test::drainEvents();
  }
  void setRussian(bool russian) {
    l10n::Localization::of(engine.get())
        ->setLanguagePreference(russian ? theme::LanguagePreference::russian : theme::LanguagePreference::english);
    velmo::test::drainEvents();
  }

  std::unique_ptr<QQmlEngine> engine;
  std::unique_ptr<QQuickWindow> window;
  QQuickItem* root = nullptr;
  QStringList warnings;
};

// The switch names the mode it leads to, not the current one: during a video call it reads "Voice
// call" with the phone icon.
TEST_F(CallPreparationViewTest, TheModeSwitchOffersTheOtherModeInBothLanguages) {
  showView(true);
  struct Case {
    bool russian;
    const char* mode;
    const char* switchLabel;
    const char* switchIcon;
  };
  const Case cases[] = {
      {false, "Video call", "Voice call", "phone"},
      {false, "Voice call", "Video call", "video"},
      {true, "Видеозвонок", "Голосовой звонок", "phone"},
      {true, "Голосовой звонок", "Видеозвонок", "video"},
  };
  for (const Case& c : cases) {
    setRussian(c.russian);
    // The video flag is derived from the expected label in either language. After the first case
    // it differs from the one before, so the model takes each as a new call and resets its mode.
    model()->setRequest(CallRequest{"irva", "Irva Kravina", "IK", QString::fromUtf8(c.mode) == "Video call" ||
                                                                      QString::fromUtf8(c.mode) == "Видеозвонок",
                                    std::nullopt});
    velmo::test::drainEvents();
    EXPECT_EQ(text("call-mode"), QString::fromUtf8(c.mode));
    EXPECT_EQ(item("call-mode-switch")->property("label").toString(), QString::fromUtf8(c.switchLabel));
    EXPECT_EQ(item("call-mode-switch")->property("iconName").toString(), QString::fromUtf8(c.switchIcon));
  }
  // The last case leaves the interface in Russian, and the notice below is compared in English.
  setRussian(false);
  EXPECT_EQ(text("call-name"), "Irva Kravina");
  EXPECT_EQ(text("call-unavailable"), "Calls will be available when the calling service is connected.");
  EXPECT_EQ(item("call-avatar")->property("initials").toString(), "IK");
  EXPECT_EQ(item("call-avatar")->width(), 144);
}

TEST_F(CallPreparationViewTest, SwitchingFlipsTheModeCancelClosesAndCallNeverReacts) {
  showView(true);
  click("call-mode-switch-button");
  EXPECT_FALSE(model()->video());
  EXPECT_EQ(text("call-mode"), "Voice call");
  click("call-mode-switch-button");
  EXPECT_TRUE(model()->video());

  // The call control is disabled, so clicking it must change neither the mode nor the close count.
  EXPECT_FALSE(item("call-start-button")->isEnabled());
  click("call-start-button");
  EXPECT_TRUE(model()->video());
  EXPECT_EQ(root->property("closes").toInt(), 0);

  click("call-cancel-button");
  EXPECT_EQ(root->property("closes").toInt(), 1);
}

TEST_F(CallPreparationViewTest, TheBlocksShareTheHeightAndTheControlsWrapWhenNarrow) {
  showView(true);
  QQuickItem* recipient = item("call-recipient");
  QQuickItem* actions = item("call-actions");
  const qreal above = recipient->y();
  const qreal between = actions->y() - recipient->y() - recipient->height();
  // The y positions are relative to a content area 48 shorter than the view, so the space below is
  // measured from 524 - 48 = 476. The three gaps may differ by one pixel through rounding.
  const qreal below = (524 - 48) - actions->y() - actions->height();
  EXPECT_GT(above, 0);
  EXPECT_NEAR(above, between, 1);
  EXPECT_NEAR(above, below, 1);
  EXPECT_EQ(item("call-cancel")->y(), item("call-start")->y()) << "one row when wide";

  // Only the root is narrowed; the view follows through its anchors while the window keeps its
  // size.
  root->setWidth(420);
  velmo::test::drainEvents();
  EXPECT_GT(item("call-start")->y(), item("call-cancel")->y()) << "the call control wraps to a second row";
  // The content area is 420 - 48 = 372 wide, so a centred control has its middle at 186.
  const qreal rowCentre = item("call-start")->x() + item("call-start")->width() / 2;
  EXPECT_NEAR(rowCentre, (420 - 48) / 2.0, 1) << "the second row is centred";
}

TEST_F(CallPreparationViewTest, TheCallsPageShowsTheNotice) {
  load(R"(
    Item {
      width: 720; height: 524
      CallsScreen { anchors.fill: parent }
    })");
  EXPECT_EQ(root->findChild<QQuickItem*>(QStringLiteral("content-page-title"))->property("text").toString(), "Calls");
  EXPECT_EQ(text("calls-screen-text"), "Calls will be available when the calling service is connected.");
  // The page is already loaded here, so the title must follow a language change without being
  // rebuilt.
  setRussian(true);
  EXPECT_EQ(root->findChild<QQuickItem*>(QStringLiteral("content-page-title"))->property("text").toString(), "Звонки");
}

}  // namespace
}  // namespace velmo::calls
