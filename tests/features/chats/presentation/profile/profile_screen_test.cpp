// The profile in the whole main window over the demonstration chats: the route page of a person,
// a group and the saved messages, its actions (call, mute, copy, search, manage group), the shared
// media on desktop (categories that open a browser) and on mobile (the browser with chips), the
// states of the route page, and that every shown control can be used with assistive technology.
#include "features/chats/presentation/chats_fixture.h"
#include "features/chats/presentation/media_fixture.h"
#include "features/chats/presentation/profile_fixture.h"

#include "core/navigation/navigation_providers.h"
#include "core/platform/clipboard.h"
#include "core/platform/external_links.h"
#include "core/platform/platform_providers.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/conversation/conversation_history_model.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/presentation/media/stored_media_image_item.h"
#include "support/accessibility_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QJSValue>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <algorithm>

namespace velmo::test {
namespace {

QAccessibleInterface* accessibleOf(ShellHarness& shell, const QString& name) {
  QQuickItem* item = shell.visibleItem(name);
  return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

void press(ShellHarness& shell, const QString& name) {
  QAccessibleInterface* node = accessibleOf(shell, name);
  ASSERT_NE(node, nullptr) << name.toStdString();
  ASSERT_TRUE(pressAccessible(node)) << name.toStdString();
  shell.settle();
}

QString accessibleName(ShellHarness& shell, const QString& name) {
  QAccessibleInterface* node = accessibleOf(shell, name);
  return node ? node->text(QAccessible::Name) : QStringLiteral("<none: %1>").arg(name);
}

bool waitText(ShellHarness& shell, const QString& name, const QString& text) {
  return processUntil([&] {
    QQuickItem* item = shell.visibleItem(name);
    return item && item->property("text").toString() == text;
  }, 4000);
}

std::string warnings(ShellHarness& shell) { return shell.warnings().join(u'\n').toStdString(); }

// The text of the first item named `child` inside the shown item named `name`.
QString textInside(ShellHarness& shell, const QString& name, const QString& child) {
  QQuickItem* item = shell.visibleItem(name);
  const QList<QQuickItem*> found = item ? itemsNamed(item, child) : QList<QQuickItem*>{};
  return found.isEmpty() ? QStringLiteral("<none: %1>").arg(child) : found.first()->property("text").toString();
}

// The profile gives the focus to its back or close button, which must be a named control. The
// window frame's focus scope is an accessible pane that also reports the focus while a control
// inside holds it, so the control lets go before the tree is walked.
void expectUsableTree(ShellHarness& shell, const QString& where) {
  QQuickItem* focused = shell.window()->activeFocusItem();
  ASSERT_NE(focused, nullptr) << where.toStdString();
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(focused);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Button) << where.toStdString();
  EXPECT_FALSE(node->text(QAccessible::Name).isEmpty()) << where.toStdString();
  focused->setFocus(false);
  expectAccessibleTree(shell.window(), where);
}

TEST(ProfileScreenTest, APersonsProfileCallsMutesCopiesAndSearches) {
  auto clipboard = std::make_shared<platform::FakeClipboard>();
  ChatsFixtureOptions options;
  options.shell.overrides.push_back(
      platform::clipboardProvider.overrideWithValue(std::shared_ptr<platform::Clipboard>(clipboard)));
  ChatsFixture fixture(std::move(options));
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  shell.go(QStringLiteral("/chats/irva/profile"));
  ASSERT_TRUE(waitVisible(shell, "contact-inspector", 4000)) << warnings(shell);
  EXPECT_EQ(shell.visibleItem("profile-title")->property("text").toString(), QStringLiteral("Profile"));
  EXPECT_EQ(shell.visibleItem("profile-name")->property("text").toString(), QStringLiteral("Ирва Кравина"));
  EXPECT_EQ(shell.visibleItem("profile-about-text")->property("text").toString(),
            QStringLiteral("Собирать впечатления,\nа не уведомления. 🌿"));
  // A person: groups in common, no group management.
  EXPECT_NE(shell.visibleItem("profile-groups-in-common"), nullptr);
  EXPECT_EQ(shell.visibleItem("profile-manage-group"), nullptr);
  ASSERT_TRUE(processUntil([&] {
    return shell.visibleItem("profile-groups-empty") || shell.visibleItem("profile-group-team") ||
           shell.visibleItem("profile-group-weekend");
  })) << warnings(shell);

  // The user name copies itself.
  EXPECT_EQ(accessibleName(shell, "profile-username"), QStringLiteral("Copy username: @irva.kr"));
  press(shell, "profile-username");
  ASSERT_TRUE(processUntil([&] { return await(clipboard->text()) == std::optional<QString>(QStringLiteral("@irva.kr")); }));

  // Voice call opens the call window for this chat on desktop.
  EXPECT_EQ(accessibleName(shell, "profile-voice-call-button"), QStringLiteral("Voice call"));
  press(shell, "profile-voice-call-button");
  ASSERT_TRUE(processUntil([&] { return shell.flush().log.contains(QStringLiteral("open:irva")); }));

  // Mute follows the chat list.
  EXPECT_EQ(accessibleName(shell, "profile-mute-button"), QStringLiteral("Mute notifications"));
  press(shell, "profile-mute-button");
  ASSERT_TRUE(processUntil([&] { return accessibleName(shell, "profile-mute-button") == QStringLiteral("Unmute notifications"); }));
  press(shell, "profile-mute-button");
  ASSERT_TRUE(processUntil([&] { return accessibleName(shell, "profile-mute-button") == QStringLiteral("Mute notifications"); }));

  expectUsableTree(shell, QStringLiteral("person's profile"));

  // Search opens the conversation's message search.
  press(shell, "profile-search-button");
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats/irva?search=1"));
  ASSERT_TRUE(waitVisible(shell, "message-search", 4000)) << warnings(shell);
  EXPECT_TRUE(shell.warnings().isEmpty()) << warnings(shell);
}

TEST(ProfileScreenTest, AGroupOffersManagementThroughTheGivenEditor) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  shell.go(QStringLiteral("/chats/team/profile"));
  ASSERT_TRUE(waitVisible(shell, "contact-inspector", 4000)) << warnings(shell);
  EXPECT_EQ(shell.visibleItem("profile-groups-in-common"), nullptr);
  EXPECT_EQ(shell.visibleItem("profile-username"), nullptr);
  EXPECT_EQ(shell.visibleItem("profile-about-text")->property("text").toString(),
            QStringLiteral("Место для разговоров и общих идей."));
  shell.settle();
  // The route page offers the group editor; a profile given another editor calls that one.
  EXPECT_NE(shell.visibleItem("profile-manage-group"), nullptr);

  QQuickItem* view = shell.visibleItem("contact-inspector");
  QJSValue editor = shell.engine().evaluate(QStringLiteral("(function edit(id) { edit.chatId = id })"));
  view->setProperty("manageGroup", QVariant::fromValue(editor));
  ASSERT_TRUE(waitVisible(shell, "profile-manage-group", 4000)) << warnings(shell);
  EXPECT_EQ(accessibleName(shell, "profile-manage-group"), QStringLiteral("Manage group"));
  press(shell, "profile-manage-group");
  EXPECT_EQ(editor.property(QStringLiteral("chatId")).toString(), QStringLiteral("team"));
  expectUsableTree(shell, QStringLiteral("group's profile"));
  EXPECT_TRUE(shell.warnings().isEmpty()) << warnings(shell);
}

TEST(ProfileScreenTest, TheSavedMessagesShowTheBookmarkAndNoPersonOrGroupSections) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  shell.go(QStringLiteral("/chats/saved/profile"));
  ASSERT_TRUE(waitVisible(shell, "contact-inspector", 4000)) << warnings(shell);
  EXPECT_EQ(shell.visibleItem("profile-name")->property("text").toString(), QStringLiteral("Saved messages"));
  EXPECT_TRUE(shell.visibleItem("profile-avatar")->property("savedMessages").toBool());
  for (const char* shown : {"profile-voice-call", "profile-mute", "profile-search", "profile-about", "profile-privacy",
                            "desktop-shared-media-categories"}) {
    EXPECT_NE(shell.visibleItem(QString::fromLatin1(shown)), nullptr) << shown;
  }
  EXPECT_EQ(shell.visibleItem("profile-manage-group"), nullptr);
  EXPECT_EQ(shell.visibleItem("profile-groups-in-common"), nullptr);
  // The privacy notice does nothing and says so.
  QAccessibleInterface* privacy = accessibleOf(shell, "profile-privacy");
  ASSERT_NE(privacy, nullptr);
  EXPECT_EQ(privacy->role(), QAccessible::StaticText);
  EXPECT_EQ(privacy->text(QAccessible::Name), QStringLiteral("Privacy and security"));
  EXPECT_EQ(privacy->text(QAccessible::Description), QStringLiteral("Unavailable action"));
}

TEST(ProfileScreenTest, TheRoutePageOfAnUnknownChatLeadsBackToTheChats) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  shell.go(QStringLiteral("/chats/nobody/profile"));
  ASSERT_TRUE(waitVisible(shell, "profile-not-found", 4000)) << warnings(shell);
  EXPECT_EQ(shell.visibleItem("profile-not-found")->property("title").toString(), QStringLiteral("Profile not found"));
  EXPECT_EQ(shell.visibleItem("contact-inspector"), nullptr);
  QAccessibleInterface* back = findAccessible(shell.window(), QAccessible::Button, QStringLiteral("Back to chats"));
  ASSERT_NE(back, nullptr) << dumpAccessibleTree(shell.window()).toStdString();
  ASSERT_TRUE(pressAccessible(back));
  shell.settle();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));
}

TEST(ProfileScreenTest, ClosingThePageGoesBackOrElseToTheChat) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  // Opened directly: nothing to go back to, so closing shows the chat.
  shell.go(QStringLiteral("/chats/tarvin/profile"));
  ASSERT_TRUE(waitVisible(shell, "profile-back", 4000)) << warnings(shell);
  EXPECT_EQ(accessibleName(shell, "profile-back"), QStringLiteral("Close profile"));
  EXPECT_EQ(shell.visibleItem("profile-close"), nullptr);
  press(shell, "profile-back");
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats/tarvin"));
}

TEST(ProfileScreenTest, DesktopCategoriesCountTheLoadedHistoryAndOpenABrowser) {
  auto links = std::make_shared<platform::FakeExternalLinks>();
  ChatsFixtureOptions options;
  options.shell.overrides.push_back(
      navigation::externalLinksProvider.overrideWithValue(std::shared_ptr<navigation::ExternalLinks>(links)));
  ChatsFixture fixture(std::move(options));
  ShellHarness& shell = fixture.shell();
  seedSharedMedia(fixture.repository(), QStringLiteral("tarvin"));
  shell.openSession();
  shell.go(QStringLiteral("/chats/tarvin/profile"));
  ASSERT_TRUE(waitVisible(shell, "desktop-shared-media-categories", 4000)) << warnings(shell);
  // All of this chat fits in one page: plain counts whose tooltips are the labels. A picture and
  // a song sent as files count as files; the guide linked twice counts once.
  const QStringList names{"media", "files", "music", "voice", "links"};
  const QStringList counts{"3", "3", "1", "1", "2"};
  for (int i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(waitText(shell, "shared-category-count-text-" + names[i], counts[i]))
        << names[i].toStdString() << ": " << shell.visibleItem("shared-category-count-text-" + names[i])->property("text").toString().toStdString();
  }
  EXPECT_EQ(accessibleName(shell, "shared-category-files"), QStringLiteral("Files, 3"));
  EXPECT_EQ(accessibleOf(shell, "shared-category-voice")->text(QAccessible::Description), QStringLiteral("Voice messages"));
  EXPECT_EQ(shell.visibleItem("shared-media-categories-paging"), nullptr);

  press(shell, "shared-category-files");
  ASSERT_TRUE(waitVisible(shell, "shared-media-attachments", 4000)) << warnings(shell);
  EXPECT_EQ(shell.visibleItem("profile-title")->property("text").toString(), QStringLiteral("Files"));
  EXPECT_EQ(accessibleName(shell, "profile-back"), QStringLiteral("Back to profile"));
  EXPECT_EQ(shell.visibleItem("shared-media-chips"), nullptr);
  // Each file is the attachment view's file row: its name, its size in binary units, and a
  // button that saves a copy.
  EXPECT_EQ(accessibleName(shell, "shared-media-attachment-0"), QStringLiteral("demo-track.flac"));
  EXPECT_EQ(textInside(shell, "shared-media-attachment-0", "message-attachment-file-size"), QStringLiteral("17.5 MiB"));
  EXPECT_EQ(textInside(shell, "shared-media-attachment-1", "message-attachment-file-name"), QStringLiteral("itinerary.pdf"));
  EXPECT_EQ(textInside(shell, "shared-media-attachment-1", "message-attachment-file-size"), QStringLiteral("94.2 KiB"));
  EXPECT_NE(itemsNamed(shell.visibleItem("shared-media-attachment-2"), "message-attachment-export").value(0), nullptr);
  EXPECT_NE(shell.visibleItem("shared-media-attachment-2"), nullptr);
  EXPECT_EQ(shell.visibleItem("shared-media-attachment-3"), nullptr);
  expectUsableTree(shell, QStringLiteral("files of a chat"));

  // Back returns to the details; opening links lists each link once.
  press(shell, "profile-back");
  ASSERT_TRUE(waitVisible(shell, "desktop-shared-media-categories", 4000));
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats/tarvin/profile"));
  press(shell, "shared-category-links");
  ASSERT_TRUE(waitVisible(shell, "shared-media-links", 4000));
  // Newest first: the guide was linked last, and again before the map.
  EXPECT_EQ(accessibleName(shell, "shared-media-link-0"), QStringLiteral("https://velmo.example/guide"));
  EXPECT_EQ(accessibleName(shell, "shared-media-link-1"), QStringLiteral("https://maps.example/harbour"));
  EXPECT_EQ(shell.visibleItem("shared-media-link-2"), nullptr);
  // A link opens as a tapped link of a message does; one the platform refuses is reported.
  press(shell, "shared-media-link-1");
  ASSERT_TRUE(processUntil([&] { return links->openedLinks().size() == 1; }));
  EXPECT_EQ(links->openedLinks().first(), QUrl(QStringLiteral("https://maps.example/harbour")));
  links->setRefusing(true);
  press(shell, "shared-media-link-0");
  ASSERT_TRUE(processUntil([&] {
    QQuickItem* bar = shell.visibleItem("snack-bar");
    return bar && QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name) ==
                      QStringLiteral("Couldn't open the link. You can copy it instead.");
  })) << warnings(shell);
  // Another chat returns the pane to its details.
  shell.visibleItem("contact-inspector")->setProperty("chatId", QStringLiteral("irva"));
  shell.settle();
  EXPECT_NE(shell.visibleItem("desktop-shared-media-categories"), nullptr);
  EXPECT_EQ(shell.visibleItem("profile-title")->property("text").toString(), QStringLiteral("Profile"));
  EXPECT_TRUE(shell.warnings().isEmpty()) << warnings(shell);
}

TEST(ProfileScreenTest, TheMediaGridShowsThumbnailsAndOpensTheGalleryOverTheCategory) {
  ChatsFixtureOptions options;
  const std::shared_ptr<chats::AttachmentRepository> profileStore = mediaFixtureStore();
  options.shell.overrides.push_back(mediaStoreOverride(profileStore));
  ChatsFixture fixture(std::move(options));
  ShellHarness& shell = fixture.shell();
  seedSharedMedia(fixture.repository(), QStringLiteral("tarvin"));
  shell.openSession();
  shell.go(QStringLiteral("/chats/tarvin/profile"));
  ASSERT_TRUE(waitVisible(shell, "shared-category-media", 4000)) << warnings(shell);
  press(shell, "shared-category-media");
  ASSERT_TRUE(waitVisible(shell, "shared-media-cell-2", 4000)) << warnings(shell);
  EXPECT_EQ(shell.visibleItem("shared-media-cell-3"), nullptr) << "a picture sent as a file is no cell";

  // Newest first: the sunset, the video's poster with its duration, the harbour; square cells.
  EXPECT_EQ(accessibleName(shell, "shared-media-cell-0"), QStringLiteral("Photo"));
  EXPECT_EQ(accessibleName(shell, "shared-media-cell-1"), QStringLiteral("Video, 0:42"));
  EXPECT_EQ(accessibleName(shell, "shared-media-cell-2"), QStringLiteral("Photo"));
  QQuickItem* cell = shell.visibleItem("shared-media-cell-0");
  EXPECT_EQ(cell->width(), cell->height());
  EXPECT_GT(cell->width(), 40);
  EXPECT_EQ(shell.visibleItem("shared-media-cell-1")->x() - cell->x(), cell->width() + 3);
  // Every cell shows the stored thumbnail.
  for (const char* name : {"shared-media-cell-0", "shared-media-cell-1", "shared-media-cell-2"}) {
    const QList<chats::media::StoredMediaImageItem*> shown = shownStoredImages(shell.visibleItem(name));
    ASSERT_EQ(shown.size(), 1) << name;
    EXPECT_EQ(shown.first()->resolution(), chats::media::StoredMediaImageItem::Thumbnail) << name;
    EXPECT_TRUE(processUntil([&] { return shown.first()->status() == chats::media::StoredMediaImageItem::Ready; }, 4000))
        << name << ": " << shown.first()->errorMessage().toStdString();
    EXPECT_LE(std::max(shown.first()->frameSize().width(), shown.first()->frameSize().height()), 256) << name;
  }
  expectUsableTree(shell, QStringLiteral("media grid"));

  // A cell opens the gallery over the whole category at that picture; Escape closes it.
  press(shell, "shared-media-cell-2");
  ASSERT_TRUE(waitText(shell, "media-gallery-position", QStringLiteral("3 / 3"))) << warnings(shell);
  EXPECT_EQ(shell.visibleItem("media-gallery-name")->property("text").toString(), QStringLiteral("harbour.jpg"));
  // Its header saves a copy of the picture shown.
  QQuickItem* save = itemsNamed(shell.visibleItem("media-gallery-save"), "attachment-export").value(0);
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isEnabled());
  QAccessibleInterface* saveNode = QAccessible::queryAccessibleInterface(save);
  ASSERT_NE(saveNode, nullptr);
  EXPECT_EQ(saveNode->text(QAccessible::Name), QStringLiteral("Save a copy"));
  pressAccessible(saveNode);
  auto* store = static_cast<chats::media::test::MemoryAttachmentRepository*>(profileStore.get());
  EXPECT_TRUE(processUntil([&] { return store->exported() == QStringList{QStringLiteral("harbour.jpg")}; }, 4000));
  QTest::keyClick(shell.window(), Qt::Key_Escape);
  EXPECT_TRUE(waitGone(shell, "media-gallery", 4000));
  EXPECT_NE(shell.visibleItem("shared-media-cell-2"), nullptr);
  EXPECT_TRUE(shell.warnings().isEmpty()) << warnings(shell);
}

// A page of the shared-media gallery carries its message: the details name who sent it, and
// "Show in conversation" closes the gallery and opens the chat at that message, as a search
// result does, from the route page and from the pane beside the conversation alike.
TEST(ProfileScreenTest, ShowInConversationFromTheSharedMediaGalleryOpensTheChatAtThatMessage) {
  for (const bool pane : {false, true}) {
    SCOPED_TRACE(pane ? "pane" : "route page");
    ChatsFixtureOptions options;
    options.shell.overrides.push_back(mediaStoreOverride(mediaFixtureStore()));
    ChatsFixture fixture(std::move(options));
    ShellHarness& shell = fixture.shell();
    seedSharedMedia(fixture.repository(), QStringLiteral("tarvin"));
    shell.openSession();
    shell.go(pane ? QStringLiteral("/chats/tarvin") : QStringLiteral("/chats/tarvin/profile"));
    if (pane) {
      ASSERT_TRUE(waitVisible(shell, "chats-screen", 4000));
      shell.visibleItem("chats-screen")->setProperty("inspectorOpen", true);
      shell.settle();
    }
    ASSERT_TRUE(waitVisible(shell, "shared-category-media", 4000)) << warnings(shell);
    press(shell, "shared-category-media");
    ASSERT_TRUE(waitVisible(shell, "shared-media-cell-2", 4000)) << warnings(shell);

    // The harbour, the oldest picture.
    press(shell, "shared-media-cell-2");
    ASSERT_TRUE(waitText(shell, "media-gallery-position", QStringLiteral("3 / 3"))) << warnings(shell);
    press(shell, "media-gallery-menu");
    ASSERT_TRUE(waitVisible(shell, "media-gallery-menu-source", 3000)) << warnings(shell);
    press(shell, "media-gallery-menu-source");
    EXPECT_TRUE(waitGone(shell, "media-gallery", 4000));
    ASSERT_TRUE(processUntil([&] {
      return shell.router().location() == QStringLiteral("/chats/tarvin?message=shared-tarvin-1");
    }, 4000)) << shell.router().location().toStdString();
    ASSERT_TRUE(processUntil([&] {
      QQuickItem* history = shell.visibleItem("conversation-history");
      auto* model = history ? qvariant_cast<chats::ConversationHistoryModel*>(history->property("history")) : nullptr;
      return model && model->controller() && model->controller()->highlightedId() == QStringLiteral("shared-tarvin-1");
    }, 4000)) << warnings(shell);
    EXPECT_TRUE(shell.warnings().isEmpty()) << warnings(shell);
  }
}

TEST(ProfileScreenTest, AChatWithoutSharedMaterialsSaysSo) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  shell.go(QStringLiteral("/chats/nelya/profile"));
  ASSERT_TRUE(waitVisible(shell, "shared-category-voice", 4000)) << warnings(shell);
  ASSERT_TRUE(waitText(shell, "shared-category-count-text-voice", QStringLiteral("0")));
  press(shell, "shared-category-voice");
  ASSERT_TRUE(waitVisible(shell, "shared-media-empty", 4000)) << warnings(shell);
  EXPECT_EQ(shell.visibleItem("shared-media-empty")->property("text").toString(), QStringLiteral("No shared media yet"));
}

TEST(ProfileScreenTest, OnMobileTheCallIsUnavailableAndTheBrowserSitsInThePage) {
  ChatsFixtureOptions options;
  options.shell.platform = platform::TargetPlatform::Android;
  options.shell.size = QSize(400, 800);
  ChatsFixture fixture(std::move(options));
  ShellHarness& shell = fixture.shell();
  seedSharedMedia(fixture.repository(), QStringLiteral("tarvin"));
  shell.openSession();
  shell.go(QStringLiteral("/chats/tarvin/profile"));
  ASSERT_TRUE(waitVisible(shell, "contact-inspector", 4000)) << warnings(shell);
  // "Voice call" is shown, does nothing and says why.
  QQuickItem* call = shell.visibleItem("profile-voice-call");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->property("tooltipText").toString(), QStringLiteral("Unavailable action"));
  QAccessibleInterface* callNode = accessibleOf(shell, "profile-voice-call-button");
  ASSERT_NE(callNode, nullptr);
  EXPECT_FALSE(call->property("available").toBool());
  EXPECT_EQ(callNode->text(QAccessible::Description), QStringLiteral("Unavailable action"));
  pressAccessible(callNode);
  shell.settle();
  EXPECT_FALSE(shell.flush().log.contains(QStringLiteral("open:tarvin")));

  // The browser with chips, starting at the media, instead of the category list.
  EXPECT_EQ(shell.visibleItem("desktop-shared-media-categories"), nullptr);
  ASSERT_TRUE(waitVisible(shell, "shared-media-cell-2", 4000)) << warnings(shell);
  EXPECT_EQ(shell.visibleItem("shared-media-cell-3"), nullptr);
  QAccessibleInterface* chip = accessibleOf(shell, "shared-chip-music");
  ASSERT_NE(chip, nullptr);
  EXPECT_FALSE(chip->state().checked);
  press(shell, "shared-chip-music");
  ASSERT_TRUE(waitVisible(shell, "shared-media-attachment-0", 4000));
  EXPECT_TRUE(accessibleOf(shell, "shared-chip-music")->state().checked);
  // A song plays in its row.
  EXPECT_EQ(accessibleName(shell, "shared-media-attachment-0"), QStringLiteral("morning-song.mp3"));
  EXPECT_NE(itemsNamed(shell.visibleItem("shared-media-attachment-0"), "message-attachment-audio").value(0), nullptr);
  EXPECT_EQ(shell.visibleItem("shared-media-grid"), nullptr);
  expectUsableTree(shell, QStringLiteral("mobile profile"));
  EXPECT_TRUE(shell.warnings().isEmpty()) << warnings(shell);
}

TEST(ProfileScreenTest, ARefusedMuteKeepsTheLabelAndSaysSo) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  shell.go(QStringLiteral("/chats/irva/profile"));
  ASSERT_TRUE(waitVisible(shell, "profile-mute-button", 4000)) << warnings(shell);
  shell.settle();
  // The engine goes away under the profile: every change fails from now on.
  fixture.repository().close();
  press(shell, "profile-mute-button");
  ASSERT_TRUE(processUntil([&] {
    QQuickItem* bar = shell.visibleItem("snack-bar");
    return bar && QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name) ==
                      QStringLiteral("Couldn't update the chat. Try again.");
  })) << warnings(shell);
  EXPECT_EQ(accessibleName(shell, "profile-mute-button"), QStringLiteral("Mute notifications"));
}

}  // namespace
}  // namespace velmo::test
