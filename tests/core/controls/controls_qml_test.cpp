/*
 * Loads the controls as QML snippets into a real window and checks what they show, how they react
 * to clicks and how they animate. QmlFixture provides the window, the engine, the theme and the
 * list of warnings; a test loads a snippet, finds parts by object name and reads their properties.
 * After a change the event loop has to run before the result is read: drainEvents where the
 * outcome should have settled, processUntil where an animation or a later layout needs time.
 * Platform, theme, language, text scale and animation settings are set on the fixture, not on the
 * loaded item. LineWidths declares Q_OBJECT in this source file, hence the moc include at the end.
 */
#include "qml_fixture.h"

#include <QSignalSpy>
#include <QTest>

namespace velmo::test {
namespace {

using platform::TargetPlatform;

// Reads by name, so a property that does not exist comes back as 0 and not as an error. Keep that
// in mind when an expected value is itself 0.
qreal num(QObject* o, const char* property) { return o->property(property).toReal(); }

// Every control loads and paints without a single QML warning, on desktop and mobile, light and
// dark, in both languages.
class ControlsLoad : public QmlFixture {};

TEST_F(ControlsLoad, EveryControlWithoutWarnings) {
  // One snippet per control or notable variant. A new shared control belongs here, so that its
  // loading and painting are watched for warnings in all four passes below.
  const QByteArray controls[] = {
      "VelmoIcon { name: 'bellOff'; size: 20 }",
      "VelmoIconButton { iconName: 'send'; tooltip: 'Send'; filled: true; pressAction: function () {} }",
      "VelmoIconButton { iconName: 'more'; tooltip: 'More' }",
      "VelmoButton { text: 'Try again'; variant: 'outlined' }",
      "VelmoProgressRing {}",
      "VelmoAvatar { initials: 'AB'; size: 48; accessibleLabel: 'Anna' }",
      "VelmoAvatar { savedMessages: true; size: 48 }",
      "VelmoAvatar { imageSource: 'qrc:/assets/brand/velmo-mark.svg'; size: 48 }",
      "VelmoBadge { count: 120 }",
      "VelmoSearchField { width: 300; hintText: 'Search'; shortcutHint: true }",
      "VelmoStateView { width: 300; height: 300; title: 'T'; message: 'M'; status: 'error'; actionLabel: 'Retry'; "
      "action: function () {} }",
      "VelmoStateView { width: 300; height: 300; title: 'T'; message: 'M'; status: 'loading' }",
      "VelmoMessageBubble { width: 500; text: 'ok'; time: '12:34'; outgoing: true; senderName: 'Anna'; "
      "editedLabel: 'edited'; highlighted: true; statusWidth: 14\n"
      "status: Component { VelmoIcon { name: 'checks'; size: 14 } }\n"
      "contextHeader: Component { Text { text: 'Forwarded' } } }",
      "VelmoMessageBubble { width: 500; text: 'first\\nsecond'; time: '12:35'; content: Component { Text { text: 'x' } } }",
      "VelmoContentPage { width: 600; height: 400; title: 'Settings'; description: 'About'; backAction: function () {}; "
      "Text { text: 'child' } }",
      "VelmoFormSurface { width: 500; height: 400; title: 'Contact'; Text { text: 'body' } "
      "actions: [ VelmoButton { text: 'Save' } ] }",
      "VelmoSnackBarHost { width: 400; height: 300 }",
      "AndroidRootBack { width: 100; height: 100; rootPage: true; Item {} }",
  };
  // One platform from each family stands for desktop and for mobile.
  const TargetPlatform platforms[] = {TargetPlatform::Windows, TargetPlatform::Android};
  for (TargetPlatform platform : platforms) {
    for (bool dark : {false, true}) {
      setPlatform(platform);
      theme::ThemeSettings settings;
      settings.preference = dark ? theme::ThemePreference::dark : theme::ThemePreference::light;
      setThemeSettings(settings);
      // Language is tied to brightness, English with light and Russian with dark. Both get covered
      // in four passes instead of eight, but a warning that needs Russian in the light theme would
      // not show up.
      setRussian(dark);
      for (const QByteArray& qml : controls) {
        QQuickItem* item = load(qml);
        ASSERT_NE(item, nullptr) << qml.toStdString();
        // A control may have its size from the snippet or from its own content, so either one
        // being above 0 is enough.
        EXPECT_GT(item->implicitHeight() + item->height(), 0) << qml.toStdString();
        // Grabbing the window forces a frame to be drawn. Warnings raised during painting
        // therefore arrive before the list is checked on the next line.
        EXPECT_FALSE(window().grabWindow().isNull());
        EXPECT_TRUE(warnings().isEmpty()) << qml.toStdString() << "\n" << warnings().join('\n').toStdString();
        // Emptied so that one control's warnings are not reported again for the next; deleting the
        // item likewise clears the window for it.
        warnings().clear();
        delete item;
      }
    }
  }
}

// ---- icon button ----

class IconButtonQml : public QmlFixture {};

TEST_F(IconButtonQml, SizesFollowPlatformAndVariant) {
  // The same sizes as the C++ rule gives, here through the loaded control, so the link from
  // platform and variant to the item's real width and height is covered too. Tonal counts as not
  // filled and gets 40 on desktop.
  struct Case {
    TargetPlatform platform;
    const char* variant;
    qreal side;
  };
  const Case cases[] = {{TargetPlatform::Windows, "filled: true", 44}, {TargetPlatform::Linux, "tonal: true", 40},
                        {TargetPlatform::Macos, "", 40},               {TargetPlatform::Android, "filled: true", 48},
                        {TargetPlatform::Ios, "", 48}};
  for (const Case& c : cases) {
    // Set before loading, so the button takes its size from this platform from the start.
    setPlatform(c.platform);
    QQuickItem* button = load(QByteArray("VelmoIconButton { iconName: 'plus'; tooltip: 'Add'; ") + c.variant + " }");
    EXPECT_EQ(button->width(), c.side) << c.variant;
    EXPECT_EQ(button->height(), c.side) << c.variant;
    delete button;
  }
}

TEST_F(IconButtonQml, ActionEnablesAndRunsLabelIsTheTooltip) {
  // The two buttons differ in pressAction: a has one, b does not. That alone decides whether the
  // button is enabled.
  QQuickItem* root = load(R"(
    Item {
      property int presses: 0
      property alias enabledButton: a
      property string label: a.Accessible.name
      VelmoIconButton { id: a; objectName: "a"; iconName: 'send'; tooltip: 'Send'; pressAction: function () { presses++ } }
      VelmoIconButton { id: b; objectName: "b"; x: 100; iconName: 'send'; tooltip: 'Send' }
    })");
  QQuickItem* a = child(root, "a");
  QQuickItem* b = child(root, "b");
  EXPECT_TRUE(a->isEnabled());
  EXPECT_FALSE(b->isEnabled());
  EXPECT_EQ(root->property("label").toString(), "Send");
  // mouseClick wants window coordinates, so the point is mapped from the button. (20, 20) lies
  // inside even the smallest 40 px side. Both buttons are clicked, and a total of 1 shows that the
  // disabled one ran nothing.
  QTest::mouseClick(&window(), Qt::LeftButton, {}, a->mapToScene(QPointF(20, 20)).toPoint());
  QTest::mouseClick(&window(), Qt::LeftButton, {}, b->mapToScene(QPointF(20, 20)).toPoint());
  EXPECT_EQ(root->property("presses").toInt(), 1);
}

// A caller's foreground colours the icon while the button is enabled and dims to 38 % when it is
// disabled (a light icon over a picture stays light); without one the variant decides.
TEST_F(IconButtonQml, ForegroundColoursTheIconOnlyWhenEnabled) {
  // "off" leaves out pressAction and is therefore disabled, while "light" has the same foreground
  // and is enabled. "plain" gives no foreground and serves as the contrast.
  QQuickItem* root = load(R"(
    Item {
      VelmoIconButton { objectName: "plain"; iconName: 'send'; tooltip: 'Send'; pressAction: function () {} }
      VelmoIconButton { objectName: "light"; iconName: 'send'; tooltip: 'Send'; foreground: "#fafafa"
                        pressAction: function () {} }
      VelmoIconButton { objectName: "off"; iconName: 'send'; tooltip: 'Send'; foreground: "#fafafa" }
    })");
  const auto colourOf = [&](const char* name) { return child(root, name)->property("iconColor").value<QColor>(); };
  EXPECT_EQ(colourOf("light"), QColor("#fafafa"));
  EXPECT_NE(colourOf("plain"), QColor("#fafafa"));
  const QColor dimmed = colourOf("off");
  // rgb() leaves the alpha out, so this compares the hue alone and the dimming is checked
  // separately. The tolerance allows for alpha being stored in whole steps: 0.38 of 255 is 96.9,
  // not a whole number.
  EXPECT_EQ(dimmed.rgb(), QColor("#fafafa").rgb());
  EXPECT_NEAR(dimmed.alphaF(), 0.38, 0.01);
}

// A new icon cross-fades from the old one; with animations disabled the swap is immediate.
TEST_F(IconButtonQml, IconChangeCrossFadesUnlessAnimationsAreDisabled) {
  for (bool disabled : {false, true}) {
    setAnimationsDisabled(disabled);
    QQuickItem* button = load("VelmoIconButton { iconName: 'play'; tooltip: 'Play'; pressAction: function () {} }");
    // The button holds two icons. On a change the new name goes to the current one and the old
    // name moves to the outgoing one, so both can be drawn during the fade.
    QQuickItem* current = child(button, "icon-button-icon");
    QQuickItem* outgoing = child(button, "icon-button-outgoing-icon");
    button->setProperty("iconName", "pause");
    // A single turn of the event loop starts the fade without waiting for its end. Draining or
    // waiting here would let the animation finish, and the half-way checks below would fail.
    QCoreApplication::processEvents();
    EXPECT_EQ(current->property("name").toString(), "pause");
    EXPECT_EQ(outgoing->property("name").toString(), "play");
    if (disabled) {
      EXPECT_EQ(outgoing->opacity(), 0.0);
      EXPECT_EQ(current->opacity(), 1.0);
    } else {
      EXPECT_GT(outgoing->opacity(), 0.5);  // still fading out
      EXPECT_LT(current->opacity(), 0.5);   // still fading in
      // Waits for both ends of the fade, since the old icon has to be gone as well as the new one
      // fully there.
      EXPECT_TRUE(processUntil([&] { return current->opacity() == 1.0 && outgoing->opacity() == 0.0; }));
    }
    delete button;
  }
}

// ---- avatar, badge ----

// Icons of one look share one drawn picture: a recoloured or resized icon never shows another
// icon's picture, and two icons of the same look draw the same pixels.
TEST_F(IconButtonQml, IconsOfOneLookDrawTheSamePixelsAndARecolouredIconItsOwn) {
  QQuickItem* root = load(R"(
    Item {
      width: 120; height: 40
      VelmoIcon { objectName: "a"; x: 0; size: 32; name: 'check'; color: 'red' }
      VelmoIcon { objectName: "b"; x: 40; size: 32; name: 'check'; color: 'blue' }
      VelmoIcon { objectName: "c"; x: 80; size: 32; name: 'check'; color: 'red' }
    })");
  ASSERT_NE(root, nullptr);
  // Cuts the 32 px square at the icon's place out of the frame. Scene units are used as pixels of
  // the frame, so this counts on a device pixel ratio of 1.
  const auto area = [&](const QImage& frame, const char* name) {
    QQuickItem* icon = child(root, name);
    const QPointF at = icon->mapToScene(QPointF());
    return frame.copy(QRect(at.toPoint(), QSize(32, 32)));
  };
  // The strongest channel among the icon's most covered pixels.
  const auto tint = [](const QImage& picture) {
    // Counts clearly red and clearly blue pixels. The thresholds of 200 and 60 leave out soft
    // edges blended with the background, and white counts as neither because both of its channels
    // are high. A letter is returned only when one colour is present and the other absent; a
    // mixture gives '?' and fails the comparison.
    int red = 0;
    int blue = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const QRgb pixel = picture.pixel(x, y);
        red += qRed(pixel) > 200 && qBlue(pixel) < 60;
        blue += qBlue(pixel) > 200 && qRed(pixel) < 60;
      }
    }
    return red > 0 && blue == 0 ? 'r' : blue > 0 && red == 0 ? 'b' : '?';
  };
  // Converted to one fixed format so that comparing two crops compares their pixels.
  QImage frame = window().grabWindow().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(tint(area(frame, "a")), 'r');
  EXPECT_EQ(tint(area(frame, "b")), 'b');
  EXPECT_EQ(area(frame, "a"), area(frame, "c"));

  // Two changes at once, each of which could wrongly bring up a shared picture: a takes on the
  // look of b, and c keeps its colour but shrinks. Afterwards a has to match b exactly, while c
  // must still be red and differ from b.
  child(root, "a")->setProperty("color", QColor(Qt::blue));
  child(root, "c")->setProperty("size", 24);
  drainEvents();
  frame = window().grabWindow().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(tint(area(frame, "a")), 'b');
  EXPECT_EQ(area(frame, "a"), area(frame, "b"));
  EXPECT_NE(area(frame, "c"), area(frame, "b"));
  EXPECT_EQ(tint(area(frame, "c")), 'r');
}

class AvatarQml : public QmlFixture {};

TEST_F(AvatarQml, ContentPrecedenceAndShape) {
  struct Case {
    const char* props;
    const char* shown;
    qreal radius;
  };
  // An image wins over the saved messages icon, and that wins over the initials. The shape is
  // decided separately: savedMessages gives a radius of 14 even while an image is shown, and
  // otherwise 24, half of 48, makes a circle.
  const Case cases[] = {
      {"initials: 'AB'", "avatar-initials", 24},
      {"initials: 'AB'; savedMessages: true", "avatar-saved", 14},
      {"initials: 'AB'; imageSource: 'qrc:/assets/brand/velmo-mark.svg'", "avatar-image", 24},
      {"savedMessages: true; imageSource: 'qrc:/assets/brand/velmo-mark.svg'", "avatar-image", 14},
  };
  for (const Case& c : cases) {
    QQuickItem* avatar = load(QByteArray("VelmoAvatar { size: 48; ") + c.props + " }");
    for (const char* name : {"avatar-initials", "avatar-saved", "avatar-image"}) {
      // Compares all three parts with the expected name, so the right one must be visible and the
      // other two hidden.
      EXPECT_EQ(child(avatar, name)->isVisible(), qstrcmp(name, c.shown) == 0) << c.props << " " << name;
    }
    EXPECT_EQ(num(avatar, "cornerRadius"), c.radius) << c.props;
    if (qstrcmp(c.shown, "avatar-image") == 0) {
      // 1 is Image.Ready. Nothing waits here, so the image has to be loaded by the time load
      // returns.
      EXPECT_EQ(child(avatar, "avatar-image")->property("status").toInt(), 1) << "image did not load";
    }
    delete avatar;
  }
}

TEST_F(AvatarQml, InitialsColourFollowsBrightness) {
  // The preference is set explicitly, so the result does not depend on the system's own colour
  // scheme. The same avatar is kept across the switch, which shows that its colour follows the
  // theme without a reload. Both values are the pair for "AB": 65 + 66 = 131, remainder 1.
  theme::ThemeSettings light;
  light.preference = theme::ThemePreference::light;
  setThemeSettings(light);
  QQuickItem* avatar = load("VelmoAvatar { size: 48; initials: 'AB' }");
  EXPECT_EQ(child(avatar, "avatar-initials")->property("color").value<QColor>().name(), "#d7cddf");
  theme::ThemeSettings dark;
  dark.preference = theme::ThemePreference::dark;
  setThemeSettings(dark);
  EXPECT_EQ(child(avatar, "avatar-initials")->property("color").value<QColor>().name(), "#64576f");
}

// The widths a text lays its lines out at, as it lays them out.
class LineWidths : public QObject {
  Q_OBJECT
 public:
  // Connects by method index because the signal's argument type, QQuickTextLine, is declared in
  // Qt's private headers. The slot takes the line as a plain QObject. A signal or slot that is not
  // found gives index -1 and leaves connected false, which the test asserts on; otherwise a
  // renamed signal would merely look like a text that was never laid out.
  explicit LineWidths(QQuickItem* text) {
    const int signal = text->metaObject()->indexOfSignal("lineLaidOut(QQuickTextLine*)");
    const int slot = metaObject()->indexOfSlot("laidOut(QObject*)");
    connected = signal >= 0 && slot >= 0 && QMetaObject::connect(text, signal, this, slot);
  }
  bool connected = false;
  QList<qreal> widths;

 public slots:
  // Called while the text is being laid out, so repeated layouts add further entries and the list
  // keeps the discarded ones too.
  void laidOut(QObject* line) { widths << line->property("width").toReal(); }
};

// The initials fit inside the circle, and are laid out only at the avatar's size: laid out while
// they had none (as they are made, before anchors take hold), they tried every font size down to
// a pixel, a font engine and a layout for each; an avatar cost four times what it draws.
TEST_F(AvatarQml, InitialsFitAndAreLaidOutOnlyAtTheAvatarsSize) {
  // Double text scale and the wide "WW" are the hard cases: the font has to shrink to fit, and the
  // size of the box must not change.
  for (const qreal scale : {1.0, 2.0}) {
    theme().setTextScaleFactor(scale);
    for (const char* initials : {"AB", "WW"}) {
      const std::string label = QStringLiteral("%1 at %2").arg(QLatin1String(initials)).arg(scale).toStdString();
      QQmlComponent component(&engine());
      component.setData(QByteArray("import Velmo.Controls\nVelmoAvatar { size: 48; initials: '") + initials + "' }",
                        QUrl(QStringLiteral("file:///velmo-tests/Avatar.qml")));
      // Creation is split in two so that the listener can be attached in between: beginCreate
      // makes the items, and completeCreate finishes them. With a plain load the layouts made
      // during creation would be over before anyone listened.
      std::unique_ptr<QObject> object(component.beginCreate(engine().rootContext()));
      auto* avatar = qobject_cast<QQuickItem*>(object.get());
      ASSERT_NE(avatar, nullptr) << component.errorString().toStdString();
      avatar->setParentItem(window().contentItem());
      QQuickItem* text = child(avatar, "avatar-initials")->childItems().value(0);
      ASSERT_NE(text, nullptr);
      // Declared after the avatar's owner and so destroyed before it.
      LineWidths lines(text);
      ASSERT_TRUE(lines.connected);
      component.completeCreate();
      drainEvents();

      // 70 % of 48 is 33.6. A square of that side has a diagonal of about 47.5, so it just fits
      // inside a circle 48 across.
      const qreal inner = 48 * 0.7;
      // Needed because the loop below would pass without checking anything if no line had been
      // recorded.
      ASSERT_FALSE(lines.widths.isEmpty()) << label;
      for (const qreal width : lines.widths) EXPECT_NEAR(width, inner, 0.5) << label;
      EXPECT_LE(text->property("contentWidth").toReal(), inner + 0.5) << label;
      EXPECT_LE(text->property("contentHeight").toReal(), inner + 0.5) << label;
    }
  }
  // The scale belongs to the theme and outlives the avatars, so it is put back to normal by hand.
  theme().setTextScaleFactor(1.0);
}

TEST_F(AvatarQml, BadgeShowsCappedDigitsAndAnnouncesTheExactCount) {
  for (bool russian : {false, true}) {
    setRussian(russian);
    // The visible digits are capped but the accessible name is not: a screen reader gets 4200
    // where the eye gets "99+". Both languages are tried because the sentence, with its plural
    // form, is translated around the number.
    QQuickItem* root = load(R"(
      Item {
        property string label: badge.Accessible.name
        VelmoBadge { id: badge; objectName: "badge"; count: 4200 }
      })");
    EXPECT_EQ(child(root, "badge-text")->property("text").toString(), "99+");
    EXPECT_EQ(root->property("label").toString(),
              russian ? QString::fromUtf8("4200 непрочитанных сообщений") : QString("4200 unread messages"));
    delete root;
  }
}

// ---- search field, state view ----

class SearchFieldQml : public QmlFixture {};

TEST_F(SearchFieldQml, SuffixFollowsTextAndClearReportsTheChange) {
  QQuickItem* field = load("VelmoSearchField { width: 300; hintText: 'Search'; shortcutHint: true }");
  // The signal is declared in QML and has no C++ member to point to, hence the string form. The
  // spy is set up before any text is changed, so it would also catch a signal sent by the
  // assignment below.
  QSignalSpy edited(field, SIGNAL(edited(QString)));
  EXPECT_EQ(field->property("suffix").toString(), "hint");
  EXPECT_TRUE(child(field, "search-field-hint")->isVisible());
  EXPECT_EQ(child(field, "search-field-hint")->property("text").toString(), "Ctrl K");

  field->setProperty("text", "anna");
  drainEvents();
  EXPECT_EQ(field->property("suffix").toString(), "clear");
  QQuickItem* clear = child(field, "search-field-clear");
  EXPECT_TRUE(clear->isVisible());
  // Clicks the middle of the clear button, through the window, as a user would.
  QTest::mouseClick(&window(), Qt::LeftButton, {}, clear->mapToScene(QPointF(clear->width() / 2, clear->height() / 2)).toPoint());
  drainEvents();
  EXPECT_EQ(field->property("text").toString(), "");
  // Exactly one signal: setting the text from code reported nothing, and the click on clear
  // reported the new, empty text once.
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited.at(0).at(0).toString(), "");
  EXPECT_EQ(field->property("suffix").toString(), "hint");  // the hint is back

  // macOS shows its own shortcut; mobile never shows a hint.
  setPlatform(TargetPlatform::Macos);
  EXPECT_EQ(child(field, "search-field-hint")->property("text").toString(), QString::fromUtf8("\u2318 K"));
  // The text is empty by now, so neither the hint nor the clear button has a reason to show on
  // mobile.
  setPlatform(TargetPlatform::Android);
  EXPECT_EQ(field->property("suffix").toString(), "none");
  EXPECT_FALSE(child(field, "search-field-hint")->isVisible());
  EXPECT_FALSE(child(field, "search-field-clear")->isVisible());
}

TEST_F(SearchFieldQml, StateViewLeadingItem) {
  struct Case {
    const char* status;
    bool animationsDisabled;
    const char* icon;  // empty: the progress indicator
  };
  const Case cases[] = {{"loading", false, ""}, {"loading", true, "chat"}, {"empty", false, "chat"}, {"error", false, "info"}};
  for (const Case& c : cases) {
    setAnimationsDisabled(c.animationsDisabled);
    QQuickItem* view = load(QByteArray("VelmoStateView { width: 300; height: 300; title: 'T'; message: 'M'; iconName: 'chat'; status: '") +
                            c.status + "' }");
    // Progress indicator and icon exclude each other, so this one flag gives the expected
    // visibility of both.
    const bool spinner = qstrlen(c.icon) == 0;
    EXPECT_EQ(child(view, "state-view-progress")->isVisible(), spinner) << c.status;
    EXPECT_EQ(child(view, "state-view-icon")->isVisible(), !spinner) << c.status;
    if (!spinner) {
      EXPECT_EQ(child(view, "state-view-icon")->property("name").toString(), c.icon);
    }
    EXPECT_FALSE(child(view, "state-view-action")->isVisible());  // no label, no action
    delete view;
  }
}

// ---- message bubble ----

class BubbleQml : public QmlFixture {};

TEST_F(BubbleQml, PlacementWidthAndMetadata) {
  QQuickItem* bubble = load("VelmoMessageBubble { width: 1000; text: 'ok'; time: '12:34'; outgoing: true }");
  auto* box = bubble->property("bubbleBox").value<QQuickItem*>();
  ASSERT_NE(box, nullptr);
  // Short text: metadata inline, the body exactly 2 px wider than the text's whole-pixel width.
  EXPECT_TRUE(bubble->property("metadataInline").toBool());
  // The implicit width is what the text would take by itself. The item is made 2 px wider than its
  // rounded-up value so that a fraction of a pixel cannot force a line break.
  QQuickItem* body = child(bubble, "bubble-body");
  const qreal natural = body->implicitWidth();
  EXPECT_EQ(body->width(), std::ceil(natural) + 2);
  // Outgoing: at the end (right) side.
  EXPECT_EQ(box->x() + box->width(), 1000);
  EXPECT_LE(box->width(), 560);

  // A line feed puts the metadata on its own line, at the end side, under the text.
  bubble->setProperty("text", "first line\nsecond");
  drainEvents();
  EXPECT_FALSE(bubble->property("metadataInline").toBool());
  QQuickItem* meta = child(bubble, "bubble-metadata");
  // Position and size are compared within the bubble: the metadata starts no higher than the text
  // ends, and its right edge lines up with the body's.
  EXPECT_GE(meta->y(), body->height());
  EXPECT_NEAR(meta->x() + meta->width(), body->width(), 0.5);

  // Incoming: at the start (left) side. Fill width: exactly the maximum width.
  bubble->setProperty("outgoing", false);
  // With fillWidth even this short text takes the full limit, which on desktop is 560 for a row of
  // 1000. Since the row is wider than that, x at 0 really shows the start side.
  bubble->setProperty("fillWidth", true);
  drainEvents();
  EXPECT_EQ(box->x(), 0);
  EXPECT_EQ(box->width(), 560);

  // Mobile, 400 wide: 352.
  setPlatform(TargetPlatform::Android);
  bubble->setWidth(400);
  drainEvents();
  // 88 % of 400, still below the cap. The platform and the row width changed on a bubble that
  // already existed, so its limit has to be recomputed and not just set on creation.
  EXPECT_DOUBLE_EQ(box->width(), 352);
}

TEST_F(BubbleQml, NeverInlineWithLargeTextOrUnknownStatusWidth) {
  // A status is given but its width is not, so the room the metadata needs is unknown and it has
  // to go below. Supplying 14 settles that and the same short text goes inline.
  QQuickItem* bubble = load(
      "VelmoMessageBubble { width: 1000; text: 'ok'; time: '12:34'; outgoing: true; "
      "status: Component { VelmoIcon { name: 'check'; size: 14 } } }");
  EXPECT_FALSE(bubble->property("metadataInline").toBool());  // no status width
  bubble->setProperty("statusWidth", 14);
  drainEvents();
  EXPECT_TRUE(bubble->property("metadataInline").toBool());
  // 1.3 lies beyond the largest scale that allows inline metadata; the rule's own table shows 1.25
  // still passing.
  theme().setTextScaleFactor(1.3);
  drainEvents();
  EXPECT_FALSE(bubble->property("metadataInline").toBool());
}

// A body the owner gives is made at the width it keeps, so that its text is laid out there
// first rather than at the bubble's widest and then again: a short text beside its metadata, a
// long one that wraps at the bubble's widest.
TEST_F(BubbleQml, AnOwnersBodyIsMadeAtTheWidthItKeeps) {
  for (const QString& text : {QStringLiteral("ok, see you there"), QString("word ").repeated(40).trimmed()}) {
    // The same text goes in twice, as arg replaces each %1: once for the bubble, which decides the
    // width from it, and once for the owner's Text. widthMade keeps the width at the moment of
    // completion, so any later resize shows up as a difference.
    QQuickItem* bubble = load(QStringLiteral(
                                  "VelmoMessageBubble { width: 1000; time: '12:34'; text: '%1'; "
                                  "content: Component { Text { objectName: 'owner-body'; text: '%1'; "
                                  "wrapMode: Text.Wrap; property real widthMade: -1; "
                                  "Component.onCompleted: widthMade = width } } }")
                                  .arg(text)
                                  .toUtf8());
    QQuickItem* body = child(bubble, "owner-body");
    ASSERT_NE(body, nullptr) << text.toStdString();
    // Rules out a match between two widths of 0, which would satisfy the next check without
    // proving anything.
    EXPECT_GT(body->width(), 0) << text.toStdString();
    EXPECT_EQ(body->property("widthMade").toReal(), body->width()) << text.toStdString();
    delete bubble;
  }
}

// A bubble reused for a message without a status hides the status it made (its metadata then
// measures without it) and shows the same item again for the next message with one.
TEST_F(BubbleQml, AStatusGoneAndBackIsHiddenAndShownNotRemade) {
  // Both status and statusWidth are bound to outgoing, so one property switches them together, as
  // when a list reuses the bubble for another message.
  QQuickItem* bubble = load(
      "VelmoMessageBubble { width: 1000; text: 'ok'; time: '12:34'; statusWidth: outgoing ? 14 : -1; "
      "outgoing: true; status: outgoing ? check : null; "
      "property Component check: Component { VelmoIcon { objectName: 'status'; name: 'check'; size: 14 } } }");
  QQuickItem* meta = child(bubble, "bubble-metadata");
  QQuickItem* status = child(bubble, "status");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->isVisible());
  const qreal withStatus = meta->implicitWidth();

  bubble->setProperty("outgoing", false);
  drainEvents();
  // Compares pointers: the item found must be the very one made at the start. A hidden item still
  // counts as found, so this holds while the status is out of sight.
  EXPECT_EQ(child(bubble, "status"), status);
  EXPECT_FALSE(status->isVisible());
  // The row lays its items out again when it is polished.
  EXPECT_TRUE(processUntil([&] { return meta->implicitWidth() < withStatus - 14; }, 2000));

  bubble->setProperty("outgoing", true);
  drainEvents();
  EXPECT_EQ(child(bubble, "status"), status);
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(processUntil([&] { return meta->implicitWidth() == withStatus; }, 2000));
}

TEST_F(BubbleQml, HighlightChangesOnlyTheBorderColour) {
  QQuickItem* bubble = load("VelmoMessageBubble { width: 800; text: 'hello there'; time: '09:00' }");
  auto* box = bubble->property("bubbleBox").value<QQuickItem*>();
  // Position and size are kept from before the change. The border starts fully transparent, so
  // highlighting can be a matter of colour alone and the text inside need not move.
  const QRectF before(box->x(), box->y(), box->width(), box->height());
  EXPECT_EQ(box->property("borderColor").value<QColor>().alpha(), 0);
  bubble->setProperty("highlighted", true);
  drainEvents();
  EXPECT_EQ(QRectF(box->x(), box->y(), box->width(), box->height()), before);
  EXPECT_EQ(box->property("borderColor").value<QColor>(), theme().controlColor());
  EXPECT_EQ(box->property("borderWidth").toReal(), 1);
}

// Joining a group tightens the corner: animated normally, at once with animations disabled.
TEST_F(BubbleQml, CornersAnimateUnlessAnimationsAreDisabled) {
  for (bool disabled : {false, true}) {
    setAnimationsDisabled(disabled);
    QQuickItem* bubble = load("VelmoMessageBubble { width: 800; text: 'hi'; time: '09:00'; outgoing: true }");
    auto* box = bubble->property("bubbleBox").value<QQuickItem*>();
    // The lone outgoing bubble: 17 at the full corners and 5 at the bottom right. Joining both
    // neighbours takes the top right from 17 to 6 and the bottom right from 5 to 6.
    EXPECT_EQ(num(box, "topLeftRadius"), 17);
    EXPECT_EQ(num(box, "topRightRadius"), 17);
    EXPECT_EQ(num(box, "bottomRightRadius"), 5);
    bubble->setProperty("groupedWithNext", true);
    bubble->setProperty("groupedWithPrevious", true);
    // Just one turn of the event loop, so that an animated corner is caught on its way while an
    // unanimated one must already be at its goal.
    QCoreApplication::processEvents();
    if (disabled) {
      EXPECT_EQ(num(box, "bottomRightRadius"), 6);
      EXPECT_EQ(num(box, "topRightRadius"), 6);
    } else {
      EXPECT_GT(num(box, "topRightRadius"), 6);  // on its way
      EXPECT_TRUE(processUntil([&] { return num(box, "topRightRadius") == 6 && num(box, "bottomRightRadius") == 6; }));
    }
    // The left corners are not on the sender's side, so they keep 17 whether or not the change was
    // animated.
    EXPECT_EQ(num(box, "topLeftRadius"), 17);
    EXPECT_EQ(num(box, "bottomLeftRadius"), 17);
    delete bubble;
  }
}

TEST_F(BubbleQml, RightToLeftMirrorsSideAndCorners) {
  // Mirroring is switched on at the parent and handed down by childrenInherit; the bubble itself
  // is given nothing about direction.
  QQuickItem* root = load(R"(
    Item {
      width: 800
      LayoutMirroring.enabled: true
      LayoutMirroring.childrenInherit: true
      VelmoMessageBubble { objectName: "bubble"; width: 800; text: 'hi'; time: '09:00'; outgoing: true }
    })");
  QQuickItem* bubble = child(root, "bubble");
  auto* box = bubble->property("bubbleBox").value<QQuickItem*>();
  EXPECT_EQ(box->x(), 0);  // the end side is the left
  // The tight corner moves along with the bubble: for the same lone outgoing message it is now at
  // the bottom left, and the bottom right has the full 17.
  EXPECT_EQ(num(box, "bottomLeftRadius"), 5);
  EXPECT_EQ(num(box, "bottomRightRadius"), 17);
}

TEST_F(ControlsLoad, TypeVariantsFollowTheTextScale) {
  // Both properties are bindings on VelmoType calls, so they have to be worked out again when the
  // theme's text scale changes, without the item being reloaded.
  QQuickItem* item = load(R"(
Item {
    property font meta: VelmoType.font("labelSmall", 10, 600)
    property real metaLine: VelmoType.lineHeight("labelSmall", 10)
}
)");
  ASSERT_TRUE(item);
  // The line height keeps the ratio of 17 to 12 at any font size: 10 px gives about 14.17, and
  // after doubling the scale 20 px gives about 28.33.
  EXPECT_DOUBLE_EQ(item->property("metaLine").toDouble(), 10 * 17.0 / 12.0);
  theme().setTextScaleFactor(2.0);
  const QFont meta = item->property("meta").value<QFont>();
  EXPECT_EQ(meta.pixelSize(), 20);
  EXPECT_EQ(meta.weight(), 600);
  EXPECT_EQ(meta.family(), QStringLiteral("Inter"));
  EXPECT_DOUBLE_EQ(item->property("metaLine").toDouble(), 20 * 17.0 / 12.0);
  theme().setTextScaleFactor(1.0);
}

// ---- wrapping row ----

class WrapRowQml : public QmlFixture {};

// Items go side by side while they fit; each run is centred, its items on the run's middle line;
// hidden items take no place; right to left each run starts at the right.
TEST_F(WrapRowQml, RunsWrapCentredAndMirrored) {
  for (bool mirrored : {false, true}) {
    // The snippet is glued from two pieces so that the mirrored flag can be set in the middle; the
    // closing brace comes with the second piece.
    QQuickItem* row = load(QByteArray("VelmoWrapRow { width: 100; spacing: 8; runSpacing: 4; mirrored: ") +
                           (mirrored ? "true" : "false") + R"(
      Rectangle { objectName: "a"; width: 40; height: 20 }
      Rectangle { objectName: "hidden"; width: 200; height: 90; visible: false }
      Rectangle { objectName: "b"; width: 40; height: 40 }
      Rectangle { objectName: "c"; width: 40; height: 40 }
    })");
    ASSERT_NE(row, nullptr);
    // The row's layout may not be there yet right after loading, so the positions are read only
    // once it reports a height.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->implicitHeight() > 0; }, 2000));
    const auto at = [&](const char* name) { return child(row, name)->position(); };
    // a and b take 40 + 8 + 40 = 88 of 100, and c would make it 136, so it wraps. The first run
    // starts at (100 - 88) / 2 = 6, which puts b at 54; a is 20 high in a run of 40 and sits at y
    // 10. c is centred at 30, below 40 + 4 = 44. Mirrored, a and b swap places while c stays in
    // the middle.
    EXPECT_EQ(at("a"), mirrored ? QPointF(54, 10) : QPointF(6, 10)) << mirrored;
    EXPECT_EQ(at("b"), mirrored ? QPointF(6, 0) : QPointF(54, 0)) << mirrored;
    EXPECT_EQ(at("c"), QPointF(30, 44)) << mirrored;
    // Two runs and their gap: 40 + 4 + 40 = 84. The width is that of the widest run, 88, and not
    // the 100 given. The hidden item, 200 by 90, would have changed both numbers.
    EXPECT_EQ(row->implicitHeight(), 84);
    EXPECT_EQ(row->implicitWidth(), 88);

    // Wide enough for all three: one run.
    row->setWidth(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->implicitHeight() == 40; }, 2000));
    // All three need 136, so the run starts at (200 - 136) / 2 = 32 and c comes after two items
    // and two gaps: 32 + 96 = 128. Mirrored, c is the leftmost and sits at 32.
    EXPECT_EQ(at("c").x(), mirrored ? 32 : 128);
    delete row;
  }
}

}  // namespace
}  // namespace velmo::test

#include "controls_qml_test.moc"
