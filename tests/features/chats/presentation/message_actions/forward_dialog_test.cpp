// The "Forward to" dialog over the demonstration chats in the whole main window: every chat of
// the catalog (the open one, the saved messages and the archived ones included), its search, and
// how it ends.
#include "features/chats/presentation/chats_fixture.h"
#include "features/chats/presentation/message_actions/forward_destination_dialog.h"
#include "features/chats/presentation/message_actions/forward_destination_model.h"
#include "support/accessibility_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickWindow>
#include <QTest>

namespace velmo::test {
namespace {

using namespace Qt::StringLiterals;
using chats::ForwardDestinationModel;

struct Opened {
  std::optional<std::optional<QString>> result;
  std::exception_ptr error;
};

class ForwardDialogTest : public ::testing::Test {
 protected:
  void open(ShellHarness::Options shellOptions = {}) {
    ChatsFixtureOptions options;
    options.shell = shellOptions;
    fixture = std::make_unique<ChatsFixture>(options);
    shell().openSession();
    shell().go(u"/chats/irva"_s);
    ASSERT_TRUE(processUntil([&] { return shell().visibleItem(u"conversation-irva"_s) != nullptr; }));
    shell().settle();
  }
  ShellHarness& shell() { return fixture->shell(); }
  QQuickItem* dialogList() { return shell().visibleItem(u"forward-destinations"_s); }

  void start() {
    opened = std::make_unique<Opened>();
    detail::capture(chats::chooseForwardDestination(shell().visibleItem(u"conversation-irva"_s)),
                                   &opened->result, &opened->error);
    ASSERT_TRUE(processUntil([&] { return dialogList() && dialogList()->isVisible(); }));
    // The dialog fades in; it is announced once it shows.
    ASSERT_TRUE(processUntil([&] {
      QQuickItem* item = dialogList();
      while (item && qstrcmp(item->metaObject()->className(), "QQuickPopupItem") != 0) item = item->parentItem();
      return item && item->opacity() >= 1;
    }));
    shell().settle();
  }
  std::optional<QString> finish() {
    EXPECT_TRUE(processUntil([&] { return opened->result.has_value(); }));
    EXPECT_FALSE(opened->error);
    shell().settle();
    return opened->result.value_or(std::nullopt);
  }
  QStringList rowNames() {
    QStringList names;
    for (QQuickItem* row : dialogList()->childItems()) {
      if (row->objectName().startsWith(u"forward-destination-"_s) && row->isVisible())
        names << QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name);
    }
    return names;
  }
  // Presses a row of the dialog (the chat list under it has rows of the same names).
  bool pressRow(const QString& chatId) {
    QQuickItem* row = shell().visibleItem(u"forward-destination-"_s + chatId);
    if (!row) return false;
    const bool pressed = pressAccessible(QAccessible::queryAccessibleInterface(row));
    shell().settle();
    return pressed;
  }
  bool press(const QString& name) {
    QAccessibleInterface* node = findAccessible(shell().window(), QAccessible::Button, name);
    if (!node) return false;
    const bool pressed = pressAccessible(node);
    shell().settle();
    return pressed;
  }

  void TearDown() override {
    if (fixture) {
      EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
    }
    // The window goes first; a dialog still open then ends with nothing on a later turn.
    fixture.reset();
    drainEvents();
    opened.reset();
  }

  std::unique_ptr<ChatsFixture> fixture;
  std::unique_ptr<Opened> opened;
};

TEST_F(ForwardDialogTest, ListsEveryChatOfTheCatalogAndEndsWithTheChosenOne) {
  open();
  start();
  const QStringList names = rowNames();
  // Catalog order; the open chat, the saved messages by that name and the archived chats too.
  EXPECT_EQ(names.size(), 10) << names.join(u", "_s).toStdString();
  EXPECT_TRUE(names.contains(u"Ирва Кравина"_s));
  EXPECT_TRUE(names.contains(u"Saved messages"_s));
  EXPECT_TRUE(names.contains(u"Книжный клуб"_s));
  EXPECT_TRUE(names.contains(u"Поездка"_s));
  EXPECT_NE(findAccessible(shell().window(), QAccessible::Dialog, u"Forward to"_s), nullptr);
  EXPECT_TRUE(expectAccessibleTree(shell().window(), u"forward dialog"_s));
  ASSERT_TRUE(pressRow(u"books"_s));
  EXPECT_EQ(finish(), std::optional<QString>(u"books"_s));
  EXPECT_EQ(dialogList(), nullptr);

  // The saved messages and the open chat itself can be chosen like any other.
  for (const QString& id : {u"saved"_s, u"irva"_s}) {
    start();
    ASSERT_TRUE(pressRow(id));
    EXPECT_EQ(finish(), std::optional<QString>(id));
  }
}

TEST_F(ForwardDialogTest, CancelEscapeAndAnOutsideTapEndWithNothing) {
  open();
  const std::function<void()> closers[] = {
      [&] { ASSERT_TRUE(press(u"Cancel"_s)); },
      [&] { QTest::keyClick(shell().window(), Qt::Key_Escape); },
      [&] { QTest::mouseClick(shell().window(), Qt::LeftButton, {}, QPoint(3, 3)); },
  };
  for (const auto& close : closers) {
    start();
    close();
    EXPECT_EQ(finish(), std::nullopt);
  }
  // Outside a window nothing is shown and nothing is chosen.
  QQuickItem loose;
  EXPECT_EQ(await(chats::chooseForwardDestination(&loose)), std::nullopt);
}

TEST_F(ForwardDialogTest, SearchNarrowsByTheShownNameInTheLanguage) {
  ShellHarness::Options options;
  options.language = theme::LanguagePreference::russian;
  open(options);
  start();
  EXPECT_NE(findAccessible(shell().window(), QAccessible::Dialog, u"Переслать в"_s), nullptr);
  EXPECT_TRUE(rowNames().contains(u"Избранное"_s));
  QQuickItem* search = shell().visibleItem(u"forward-search"_s);
  ASSERT_NE(search, nullptr);
  QMetaObject::invokeMethod(search, "edited", Q_ARG(QString, u"избр"_s));
  shell().settle();
  EXPECT_EQ(rowNames(), QStringList{u"Избранное"_s});
  QMetaObject::invokeMethod(search, "edited", Q_ARG(QString, u"нет такого"_s));
  shell().settle();
  EXPECT_TRUE(rowNames().isEmpty());
  EXPECT_NE(shell().visibleItem(u"forward-nothing-found"_s), nullptr);
  ASSERT_TRUE(press(u"Отмена"_s));
  EXPECT_EQ(finish(), std::nullopt);
}

TEST(ForwardDestinationRulesTest, NamesMatchByTheStartsOfTheirWords) {
  const struct {
    QString name;
    QString query;
    bool matches;
  } cases[] = {
      {u"Книжный клуб"_s, QString(), true},
      {u"Книжный клуб"_s, u"  "_s, true},
      {u"Книжный клуб"_s, u"клу"_s, true},
      {u"Книжный клуб"_s, u"КНИЖ клуб"_s, true},
      {u"Книжный клуб"_s, u"луб"_s, false},
      {u"Ёлка и друзья"_s, u"елка"_s, true},
      {u"Saved messages"_s, u"mess"_s, true},
      {u"Anna-Maria"_s, u"maria"_s, true},
      {u"Team Velmo"_s, u"velmo x"_s, false},
      // Case as message search compares it.
      {u"İstanbul trip"_s, u"istanbul"_s, true},
      {u"Grüße aus der Straße"_s, u"STRASSE"_s, true},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(ForwardDestinationModel::matches(item.name, item.query), item.matches)
        << item.name.toStdString() << " / " << item.query.toStdString();
  }
}

}  // namespace
}  // namespace velmo::test
