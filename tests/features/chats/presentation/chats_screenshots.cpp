// velmo_chats_screenshots <output folder> [picture ...]: renders the chats page with an open
// demonstration conversation, one with every kind of attachment (at its album, at its newest
// message, and with the gallery open over it), with its in-chat search open, with the "Forward to" dialog, with a
// message's menu, with two messages selected, with the removal confirmation, with the
// emoji popover (its categories, and a search in the picture's language), the formatting and group
// chats, the chat's profile inspector (inline at the wide size, over the panes at the narrow one),
// a message body alone, and the composer (empty, with formatted text, a reply bar, an edit bar, a
// notice, the Formatting menu open, the date dialog, a sent message's copy half-way to its bubble,
// during a voice note: see composer_voice_screenshots.h, and the phones' attachment sheet at the
// narrow size: see composer_sheet_screenshots.h),
// the chat list (with a row's menu, the archive view, the mobile arrangement, latest pictures and
// videos as miniatures) and the chat actions: see chat_list_screenshots.h, the contacts page with
// the contact form and the group editor, and the profile of a person and of a group with shared
// media (also with the files, media or music open, and on mobile), at 1280 × 800 and 700 × 800,
// light and dark, English and Russian, over the demonstration chats with a pinned clock and zone.
#include "chat_list_screenshots.h"
#include "chats_fixture.h"
#include "composer_sheet_screenshots.h"
#include "composer_voice_screenshots.h"
#include "core/platform/target_platform.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/composer/message_composer_model.h"
#include "features/chats/presentation/directory/group_editing.h"
#include "features/chats/presentation/directory/group_editor_model.h"
#include "features/chats/presentation/editor/document/message_document_codec.h"
#include "features/chats/presentation/editor/emoji/chat_emoji_overlay.h"
#include "features/chats/presentation/message_actions/forward_destination_dialog.h"
#include "features/chats/presentation/message_views/message_refs.h"
#include "media_fixture.h"
#include "message_fixture.h"
#include "conversation_media_fixture.h"
#include "profile_fixture.h"
#include "screenshot/render_qml.h"
#include "screenshot_window.h"
#include "support/test_support.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velmo_Chats_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_MediaPlugin)

namespace {

using velmo::test::pictureOptions;
using velmo::test::renderChatActions;
using velmo::test::renderChatList;
using velmo::test::renderMobileChatList;
using velmo::test::savePicture;
using velmo::test::settleFor;
using velmo::test::ShellHarness;
using velmo::test::waitForStoredImages;

// What is opened over the conversation before the picture.
enum class Overlay {
  none, forward, emoji, emojiSearch, inspector, profileCategory, messageMenu, selection, removal,
  // Part of the newest message's text selected, then a secondary click in it (the message menu),
  // or, on phones, the toolbar over the selection.
  textSelectionMenu, textSelectionToolbar,
  // The media gallery opened from the second picture of the album.
  gallery
};

struct Shot {
  QString name;
  QString chatId;
  QString location;
  Overlay overlay = Overlay::none;
  // Under the mobile platform override.
  bool mobile = false;
  // Send pictures, files, music, voice messages and links into the chat first.
  bool sharedMedia = false;
  // The shared-media category the profile opens (Overlay::profileCategory).
  QString category{};
  // Send an album, a video, a song, a voice note and a file into the chat first.
  bool conversationMedia = false;
  // Scroll to the newest message before the picture (a chat opens at its first unread one).
  bool newest = false;
};

QQuickItem* findItem(QQuickItem* item, const QString& objectName) {
  if (!item) return nullptr;
  if (item->objectName() == objectName && item->isVisible()) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findItem(child, objectName)) return found;
  }
  return nullptr;
}

// Opens the shot's overlay in the rendered window: the forward dialog, or the emoji popover at
// the place of the composer's emoji button (bottom left of the conversation), on its categories
// or searching in the picture's language.
void openOverlay(const Shot& shot, bool russian, QQuickWindow& window,
                 std::unique_ptr<velmo::chats::ChatEmojiOverlayController>& emoji) {
  if (shot.overlay == Overlay::inspector) {
    // Inline beside the conversation when it fits, else over the panes.
    if (QQuickItem* screen = findItem(window.contentItem(), QStringLiteral("chats-screen"))) {
      screen->setProperty("inspectorOpen", true);
      settleFor(200);
    }
    return;
  }
  if (shot.overlay == Overlay::profileCategory) {
    if (QQuickItem* profile = findItem(window.contentItem(), QStringLiteral("contact-inspector"))) {
      profile->setProperty("openCategory", shot.category);
      settleFor(400);
    }
    return;
  }
  QQuickItem* conversation = findItem(window.contentItem(), QStringLiteral("conversation-") + shot.chatId);
  if (!conversation) return;
  if (shot.overlay == Overlay::gallery) {
    QQuickItem* history = findItem(window.contentItem(), QStringLiteral("conversation-history"));
    QObject* gallery = history ? history->property("mediaGallery").value<QObject*>() : nullptr;
    QQuickItem* tile = findItem(window.contentItem(), QStringLiteral("album-tile-1"));
    if (gallery && tile) {
      QMetaObject::invokeMethod(gallery, "open", Q_ARG(QQuickItem*, tile),
                                Q_ARG(QString, QStringLiteral("media-%1-2").arg(shot.chatId)));
      settleFor(500);
    }
    return;
  }
  if (shot.overlay == Overlay::forward) {
    velmo::chats::chooseForwardDestination(conversation);
    settleFor(400);
    return;
  }
  if (shot.overlay == Overlay::textSelectionMenu || shot.overlay == Overlay::textSelectionToolbar) {
    QQuickItem* list = findItem(window.contentItem(), QStringLiteral("history-list"));
    auto* rows = list ? list->property("model").value<QAbstractItemModel*>() : nullptr;
    if (!rows || rows->rowCount() < 1) return;
    const QString newest = rows->data(rows->index(0, 0), rows->roleNames().key("messageId")).toString();
    QQuickItem* edit = findItem(findItem(window.contentItem(), QStringLiteral("message-") + newest),
                                QStringLiteral("message-block-text"));
    QQuickItem* view = edit;
    while (view && view->metaObject()->indexOfProperty("selectionMenus") < 0) view = view->parentItem();
    QObject* content = view ? view->property("content").value<QObject*>() : nullptr;
    if (!content) return;
    // The first words, up to a space past the first third of the block.
    const QString text = edit->property("text").toString();
    qsizetype end = text.indexOf(QLatin1Char(' '), text.size() / 3);
    if (end < 0) end = text.size();
    QVariantList ranges;
    QMetaObject::invokeMethod(content, "dragSelection", Q_RETURN_ARG(QVariantList, ranges), Q_ARG(int, 0),
                              Q_ARG(int, 0), Q_ARG(int, 0), Q_ARG(int, int(end)));
    QMetaObject::invokeMethod(view, "_applySelection", Q_ARG(QVariant, QVariant(ranges)));
    settleFor(200);
    if (shot.overlay == Overlay::textSelectionMenu) {
      QRectF rect;
      QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, int(end / 2)));
      const QPointF at = edit->mapToScene(rect.center());
      for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, at, Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
      }
    }
    settleFor(400);
    return;
  }
  if (shot.overlay == Overlay::messageMenu || shot.overlay == Overlay::selection || shot.overlay == Overlay::removal) {
    // The newest messages of the history: the menu and the confirmation open on the newest, the
    // selection takes the two newest.
    QQuickItem* list = findItem(window.contentItem(), QStringLiteral("history-list"));
    auto* rows = list ? list->property("model").value<QAbstractItemModel*>() : nullptr;
    if (!rows || rows->rowCount() < 2) return;
    const int idRole = rows->roleNames().key("messageId");
    const QString newest = rows->data(rows->index(0, 0), idRole).toString();
    if (shot.overlay == Overlay::selection) {
      for (int row : {0, 1}) {
        QMetaObject::invokeMethod(rows, "toggleSelection", Q_ARG(QString, rows->data(rows->index(row, 0), idRole).toString()));
      }
      settleFor(200);
      return;
    }
    QQuickItem* tile = findItem(window.contentItem(), QStringLiteral("message-") + newest);
    QObject* actions = tile ? tile->property("actions").value<QObject*>() : nullptr;
    if (!actions) return;
    if (shot.overlay == Overlay::messageMenu) {
      const QPointF centre = tile->mapToScene(QPointF(tile->width() * 0.3, tile->height() / 2));
      QMetaObject::invokeMethod(actions, "showMenuAt", Q_ARG(double, centre.x()), Q_ARG(double, centre.y()));
    } else {
      QMetaObject::invokeMethod(actions, "run", Q_ARG(QString, QStringLiteral("delete")));
    }
    settleFor(400);
    return;
  }
  auto* anchor = new QQuickItem();
  anchor->setParent(window.contentItem());
  anchor->setParentItem(window.contentItem());
  const QPointF origin = conversation->mapToScene(QPointF(0, 0));
  anchor->setPosition(QPointF(origin.x() + 12, window.height() - 52));
  anchor->setSize(QSizeF(40, 40));
  emoji = std::make_unique<velmo::chats::ChatEmojiOverlayController>();
  velmo::chats::ChatEmojiOverlayController::Options options;
  options.onBackspace = [] {};
  emoji->show(conversation, anchor, [](const QString&) {}, options);
  QObject* popup = emoji->popup();
  if (!popup) return;
  QQuickItem* panel = nullptr;
  for (QQuickItem* item : popup->findChildren<QQuickItem*>()) {
    if (item->property("searching").isValid()) panel = item;
  }
  QObject* picker = panel ? panel->property("picker").value<QObject*>() : nullptr;
  if (!picker) return;
  velmo::test::processUntil([&] { return !picker->property("loading").toBool(); });
  if (shot.overlay == Overlay::emojiSearch) {
    QMetaObject::invokeMethod(panel, "openSearch");
    picker->setProperty("searchText", russian ? QStringLiteral("сердце") : QStringLiteral("heart"));
  }
  settleFor(300);
}

// Scrolls the open conversation to its newest message (it opens at the first unread one), so
// that the attachments sent last show.
void showNewestMessages(QQuickWindow& window) {
  QQuickItem* history = findItem(window.contentItem(), QStringLiteral("conversation-history"));
  QObject* model = history ? history->property("history").value<QObject*>() : nullptr;
  if (!model) return;
  QMetaObject::invokeMethod(model, "goToLatest");
  settleFor(600);
}

bool render(const Shot& shot, QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out) {
  const QString file = velmo::screenshot::pictureFileName(shot.name, size, dark, russian);
  ShellHarness::Options options;
  options.themeSettings.preference = dark ? velmo::theme::ThemePreference::dark : velmo::theme::ThemePreference::light;
  options.language = russian ? velmo::theme::LanguagePreference::russian : velmo::theme::LanguagePreference::english;
  options.realWindowManager = false;
  options.load = false;
  if (shot.mobile) options.platform = velmo::platform::TargetPlatform::Android;
  auto clock = std::make_shared<velmo::FakeClock>(velmo::test::chatsFixtureNow());
  auto repository = std::make_shared<velmo::chats::MockChatRepository>(QStringLiteral("Ada Lovelace"), true, *clock);
  if (shot.sharedMedia || shot.conversationMedia) {
    options.overrides.push_back(velmo::test::mediaStoreOverride(velmo::test::mediaFixtureStore()));
  }
  ShellHarness harness(velmo::test::chatsShellOptions(options, repository, clock));
  if (shot.sharedMedia) velmo::test::seedSharedMedia(*repository, shot.chatId);
  if (shot.conversationMedia) velmo::test::seedConversationMedia(*repository, shot.chatId);
  harness.openSession();
  if (shot.chatId == velmo::test::kFormattingChatId) {
    velmo::test::seedFormattingChat(*repository, clock->now().microsecondsSinceEpoch() / 1'000'000);
  }
  harness.router().go(shot.location);
  // The chat's timeline is kept by the scope: load it before the picture, so that it shows the
  // history rather than its spinner.
  auto timeline = harness.scope().read(velmo::chats::chatTimelineProvider(shot.chatId).controller());
  velmo::test::processUntil([&] { return timeline->state().loaded; });
  harness.settle();
  std::unique_ptr<velmo::chats::ChatEmojiOverlayController> emoji;
  if (shot.overlay != Overlay::none || shot.sharedMedia || shot.conversationMedia || shot.newest) {
    velmo::screenshot::setBeforeGrab([&](QQuickWindow& window) {
      if (shot.overlay != Overlay::none) openOverlay(shot, russian, window, emoji);
      if (shot.newest) showNewestMessages(window);
      waitForStoredImages(window.contentItem());
    });
  }
  const bool written = velmo::screenshot::renderPictureToFile(harness.engine(), velmo::app::AppRoot::mainQml, size,
                                                              harness.warnings(), folder, file, out);
  velmo::screenshot::setBeforeGrab({});
  emoji.reset();
  velmo::test::drainEvents();
  return written;
}

// MessageBody on its own (as the chat preview shows it): every block kind and style in one text.
bool renderBody(QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out) {
  using namespace velmo::chats;
  ShellHarness::Options options;
  options.themeSettings.preference = dark ? velmo::theme::ThemePreference::dark : velmo::theme::ThemePreference::light;
  options.language = russian ? velmo::theme::LanguagePreference::russian : velmo::theme::LanguagePreference::english;
  options.realWindowManager = false;
  options.load = false;
  ShellHarness harness(options);
  const QString text = QStringLiteral(
      "Bold and code, a hidden part and https://velmo.example.\nconst x = 1;\nA quoted line\nwith two lines.");
  const FormattedMessageText formatted(
      text, {TextEntity(TextEntityType::bold, 0, 4), TextEntity(TextEntityType::code, 9, 4),
             TextEntity(TextEntityType::spoiler, 17, 11), TextEntity::codeBlock(text.indexOf(QStringLiteral("const")), 12, QStringLiteral("js")),
             TextEntity::blockquote(text.indexOf(QStringLiteral("A quoted")), text.size() - text.indexOf(QStringLiteral("A quoted")))});
  const velmo::screenshot::RenderResult result = velmo::screenshot::renderQmlToImage(
      harness.engine(), QUrl::fromLocalFile(QStringLiteral(VELMO_MESSAGE_BODY_SCENE)), size,
      {{QStringLiteral("formattedText"), QVariant::fromValue(FormattedTextRef{formatted})}});
  const QString file = velmo::screenshot::pictureFileName(QStringLiteral("message-body"), size, dark, russian);
  if (!result.ok() || !result.warnings.isEmpty()) {
    out << file << ": " << result.error << "\n" << result.warnings.join(u'\n') << "\n";
    return false;
  }
  const bool saved = result.image.save(folder.filePath(file));
  out << folder.filePath(file) << "\n";
  return saved;
}

// The composer in a shown window, put into one state through its model and keys, then grabbed.
bool renderComposer(const QString& state, QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out) {
  using namespace velmo::chats;
  const QString file = velmo::screenshot::pictureFileName(QStringLiteral("composer-") + state, size, dark, russian);
  ShellHarness::Options options = pictureOptions(size, dark, russian);
  auto clock = std::make_shared<velmo::FakeClock>(velmo::test::chatsFixtureNow());
  auto repository = std::make_shared<MockChatRepository>(QStringLiteral("Ada Lovelace"), true, *clock);
  ShellHarness harness(velmo::test::chatsShellOptions(options, repository, clock));
  harness.openSession();
  const QString chat = QStringLiteral("irva");
  harness.router().go(QStringLiteral("/chats/") + chat);
  auto timeline = harness.scope().read(chatTimelineProvider(chat).controller());
  velmo::test::processUntil([&] { return timeline->state().loaded; });
  velmo::test::processUntil([&] { return harness.visibleItem(QStringLiteral("message-editor")) != nullptr; });
  harness.settle();
  QQuickItem* editorItem = harness.visibleItem(QStringLiteral("message-editor"));
  QQuickItem* composerItem = harness.visibleItem(QStringLiteral("message-composer"));
  auto* model = composerItem ? qobject_cast<MessageComposerModel*>(composerItem->property("model").value<QObject*>()) : nullptr;
  if (!editorItem || !model || !model->controller()) {
    out << file << ": no composer\n";
    return false;
  }
  editorItem->forceActiveFocus();
  velmo::chats::editor::EditorController& editor = model->controller()->input().editor();
  auto compositions = harness.scope().read(chatCompositionProvider.controller());
  ChatMessagePtr incoming;
  ChatMessagePtr outgoing;
  for (const ChatMessagePtr& m : timeline->state().messages) {
    if (!m->outgoing() && !incoming && !m->text().isEmpty()) incoming = m;
    if (m->outgoing() && !outgoing && !m->text().isEmpty() && !m->attachment()) outgoing = m;
  }
  const QString sample = russian ? QStringLiteral("Встречаемся в субботу у кофейни, подробности по ссылке")
                                 : QStringLiteral("Let's meet on Saturday at the café, details at the link");
  const auto formatted = [&] {
    editor.replaceText(0, 0, sample);
    const qsizetype word = sample.indexOf(u' ');
    editor.updateSelection({word + 1, sample.indexOf(u' ', word + 1)});
    velmo::chats::editor::MessageFormatCommands::toggle(editor, velmo::chats::editor::keys::bold);
    const qsizetype link = sample.lastIndexOf(u' ');
    editor.updateSelection({link + 1, sample.size()});
    velmo::chats::editor::MessageFormatCommands::setLink(editor, QStringLiteral("https://example.com/cafe"));
    editor.updateSelection(velmo::chats::editor::TextSelection::collapsed(sample.size()));
  };
  if (state == QLatin1String("formatted")) {
    formatted();
  } else if (state == QLatin1String("reply") && incoming) {
    compositions->startReply(chat, incoming);
  } else if (state == QLatin1String("edit") && outgoing) {
    compositions->startEdit(chat, outgoing);
  } else if (state == QLatin1String("notice")) {
    editor.replaceText(0, 0, sample);
    // Longer than a message may be: refused, and the notice says why.
    editor.replaceText(sample.size(), 0, QString(4001, u'a'));
  } else if (state == QLatin1String("attach-menu")) {
    // The attach button's menu of sources, as the Menu key opens it.
    QQuickItem* attach = harness.visibleItem(QStringLiteral("message-attach"));
    if (!attach) {
      out << file << ": no attach button\n";
      return false;
    }
    QMetaObject::invokeMethod(attach, "openMenuFromKeyboard");
  } else if (state == QLatin1String("format-menu")) {
    formatted();
    editor.updateSelection({0, sample.indexOf(u' ')});
    harness.settle();
    QObject* menu = editorItem->findChild<QObject*>(QStringLiteral("message-editor-menu"));
    QObject* submenu = editorItem->findChild<QObject*>(QStringLiteral("message-format-menu"));
    if (!menu || !submenu) {
      out << file << ": no menu\n";
      return false;
    }
    QMetaObject::invokeMethod(menu, "popupAt", Q_ARG(QVariant, 120.0), Q_ARG(QVariant, 0.0));
    harness.settle();
    QMetaObject::invokeMethod(submenu, "open");
  } else if (state == QLatin1String("flight")) {
    // A formatted message just sent, its copy caught half-way from the editor to its bubble.
    formatted();
    harness.settle();
    const qsizetype before = timeline->state().messages.size();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(editorItem, &enter);
    QQuickItem* copy = nullptr;
    velmo::test::processUntil([&] {
      if (timeline->state().messages.size() != before + 1) return false;
      QQuickItem* bubble = harness.anyItem(QStringLiteral("outgoing-flight-") + timeline->state().messages.first()->id());
      copy = bubble ? bubble->parentItem() : nullptr;
      return copy != nullptr;
    }, 3000);
    if (!copy) {
      out << file << ": no flight\n";
      return false;
    }
    copy->setProperty("progress", 0.5);
    return savePicture(harness, folder, file, out);
  } else if (state == QLatin1String("date-dialog") || state == QLatin1String("date-calendar")) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(editorItem, &key);
    if (state == QLatin1String("date-calendar")) {
      harness.settle();
      velmo::test::processUntil([&] { return harness.visibleItem(QStringLiteral("message-date-picker")) != nullptr; });
      if (QQuickItem* picker = harness.visibleItem(QStringLiteral("message-date-picker"))) {
        QMetaObject::invokeMethod(picker, "clicked");
      }
    }
  }
  harness.settle();
  velmo::test::processUntil([] { return false; }, 300);  // let menus and dialogs finish their entry
  harness.settle();
  return savePicture(harness, folder, file, out);
}

// The contacts page in a shown window, alone or with the contact form or the group editor over
// it: "contacts", "contact-form" (editing a contact), "group-create" and "group-editor" (the
// demonstration group "team", owned by the user).
bool renderDirectory(const QString& name, QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out) {
  using namespace velmo::chats;
  const QString file = velmo::screenshot::pictureFileName(name, size, dark, russian);
  ShellHarness::Options options = pictureOptions(size, dark, russian);
  auto clock = std::make_shared<velmo::FakeClock>(velmo::test::chatsFixtureNow());
  auto repository = std::make_shared<MockChatRepository>(QStringLiteral("Ada Lovelace"), true, *clock);
  ShellHarness harness(velmo::test::chatsShellOptions(options, repository, clock));
  harness.openSession();
  harness.router().go(QStringLiteral("/contacts"));
  velmo::test::processUntil([&] { return harness.visibleItem(QStringLiteral("contact-irva")) != nullptr; });
  harness.settle();
  QQuickItem* screen = harness.visibleItem(QStringLiteral("contacts-screen"));
  if (!screen) {
    out << file << ": no contacts page\n";
    return false;
  }
  if (name == QLatin1String("contact-form")) {
    QMetaObject::invokeMethod(screen, "editContact", Q_ARG(QVariant, QStringLiteral("irva")));
  } else if (name == QLatin1String("group-create") || name == QLatin1String("group-editor")) {
    GroupEditing().openGroupEditor(screen, name == QLatin1String("group-editor") ? QStringLiteral("team") : QString());
  }
  harness.settle();
  velmo::test::processUntil([] { return false; }, 400);  // let forms load and fade in
  harness.settle();
  if (name == QLatin1String("group-create")) {
    // A name and one member chosen, so the form shows its chips and an enabled Save.
    QQuickItem* form = harness.visibleItem(QStringLiteral("group-editor"));
    if (auto* editor = form ? form->findChild<GroupEditorModel*>() : nullptr) {
      editor->setTitle(russian ? QStringLiteral("Поход в выходные") : QStringLiteral("Weekend hike"));
      editor->selectMember(QStringLiteral("tarvin"), true);
    }
    harness.settle();
  }
  return savePicture(harness, folder, file, out);
}

bool renderAll(const QDir& folder, const QStringList& only, QTextStream& out) {
  const QStringList composerStates{QStringLiteral("empty"),  QStringLiteral("formatted"),   QStringLiteral("reply"),
                                   QStringLiteral("edit"),   QStringLiteral("notice"),      QStringLiteral("format-menu"),
                                   QStringLiteral("date-dialog"), QStringLiteral("date-calendar"), QStringLiteral("flight"),
                                   QStringLiteral("attach-menu")};
  const QList<Shot> shots{
      {QStringLiteral("conversation"), QStringLiteral("irva"), QStringLiteral("/chats/irva")},
      {QStringLiteral("conversation-search"), QStringLiteral("team"), QStringLiteral("/chats/team?search=1")},
      {QStringLiteral("forward-dialog"), QStringLiteral("irva"), QStringLiteral("/chats/irva"), Overlay::forward},
      {QStringLiteral("emoji-popover"), QStringLiteral("irva"), QStringLiteral("/chats/irva"), Overlay::emoji},
      {QStringLiteral("emoji-search"), QStringLiteral("irva"), QStringLiteral("/chats/irva"), Overlay::emojiSearch},
      {QStringLiteral("conversation-formatting"), velmo::test::kFormattingChatId, QStringLiteral("/chats/saved")},
      {QStringLiteral("conversation-group"), QStringLiteral("team"), QStringLiteral("/chats/team")},
      {QStringLiteral("chats-inspector"), QStringLiteral("irva"), QStringLiteral("/chats/irva"), Overlay::inspector},
      {QStringLiteral("profile-person"), QStringLiteral("tarvin"), QStringLiteral("/chats/tarvin/profile"), Overlay::none,
       false, true},
      {QStringLiteral("conversation-attachments"), QStringLiteral("tarvin"), QStringLiteral("/chats/tarvin"),
       Overlay::none, false, true},
      {QStringLiteral("conversation-album"), QStringLiteral("tarvin"), QStringLiteral("/chats/tarvin"), Overlay::none,
       false, false, {}, true},
      {QStringLiteral("conversation-media"), QStringLiteral("tarvin"), QStringLiteral("/chats/tarvin"), Overlay::none,
       false, false, {}, true, true},
      {QStringLiteral("conversation-gallery"), QStringLiteral("tarvin"), QStringLiteral("/chats/tarvin"), Overlay::gallery,
       false, false, {}, true},
      {QStringLiteral("profile-group"), QStringLiteral("team"), QStringLiteral("/chats/team/profile")},
      {QStringLiteral("profile-shared-files"), QStringLiteral("tarvin"), QStringLiteral("/chats/tarvin/profile"),
       Overlay::profileCategory, false, true, QStringLiteral("files")},
      {QStringLiteral("profile-shared-media"), QStringLiteral("tarvin"), QStringLiteral("/chats/tarvin/profile"),
       Overlay::profileCategory, false, true, QStringLiteral("media")},
      {QStringLiteral("profile-shared-music"), QStringLiteral("tarvin"), QStringLiteral("/chats/tarvin/profile"),
       Overlay::profileCategory, false, true, QStringLiteral("music")},
      {QStringLiteral("profile-mobile"), QStringLiteral("tarvin"), QStringLiteral("/chats/tarvin/profile"), Overlay::none,
       true, true},
      {QStringLiteral("message-menu"), QStringLiteral("irva"), QStringLiteral("/chats/irva"), Overlay::messageMenu},
      {QStringLiteral("message-selection"), QStringLiteral("irva"), QStringLiteral("/chats/irva"), Overlay::selection},
      {QStringLiteral("message-delete-dialog"), QStringLiteral("irva"), QStringLiteral("/chats/irva"), Overlay::removal},
      {QStringLiteral("message-text-menu"), QStringLiteral("irva"), QStringLiteral("/chats/irva"),
       Overlay::textSelectionMenu},
      {QStringLiteral("message-text-toolbar"), QStringLiteral("irva"), QStringLiteral("/chats/irva"),
       Overlay::textSelectionToolbar, true},
  };
  bool ok = true;
  for (const QString& state : {QStringLiteral("chat-actions-menu"), QStringLiteral("chat-preview"), QStringLiteral("chat-swipe-row")}) {
    if (!only.isEmpty() && !only.contains(state)) continue;
    for (QSize size : {QSize(1280, 800), QSize(700, 800)}) {
      for (bool dark : {false, true}) {
        for (bool russian : {false, true}) ok = renderChatActions(state, size, dark, russian, folder, out) && ok;
      }
    }
  }
  if (only.isEmpty() || only.contains(QStringLiteral("message-body"))) {
    for (bool dark : {false, true}) {
      for (bool russian : {false, true}) ok = renderBody(QSize(560, 320), dark, russian, folder, out) && ok;
    }
  }
  for (const QString& state : composerStates) {
    if (!only.isEmpty() && !only.contains(QStringLiteral("composer-") + state)) continue;
    for (QSize size : {QSize(1280, 800), QSize(700, 800)}) {
      for (bool dark : {false, true}) {
        for (bool russian : {false, true}) ok = renderComposer(state, size, dark, russian, folder, out) && ok;
      }
    }
  }
  for (const QString& state : velmo::test::composerVoiceStates()) {
    const QString name = QStringLiteral("composer-voice-") + state;
    if (!only.isEmpty() && !only.contains(name)) continue;
    ok = velmo::screenshot::forEachPictureLook([&](QSize size, bool dark, bool russian) {
           const QString file = velmo::screenshot::pictureFileName(name, size, dark, russian);
           return velmo::test::renderComposerVoice(state, pictureOptions(size, dark, russian),
                                                   [&](ShellHarness& harness) { return savePicture(harness, folder, file, out); },
                                                   out);
         }) && ok;
  }
  for (const QString& state : velmo::test::composerSheetStates()) {
    const QString name = QStringLiteral("composer-sheet-") + state;
    if (!only.isEmpty() && !only.contains(name)) continue;
    ok = velmo::screenshot::forEachPictureLook([&](QSize size, bool dark, bool russian) {
           // A phone is narrow: its sheet is looked at in the narrow window only.
           if (size.width() > 700) return true;
           const QString file = velmo::screenshot::pictureFileName(name, size, dark, russian);
           return velmo::test::renderComposerSheet(state, pictureOptions(size, dark, russian),
                                                   [&](ShellHarness& harness) { return savePicture(harness, folder, file, out); },
                                                   out);
         }) && ok;
  }
  for (const QString& state : {QStringLiteral("chat-list"), QStringLiteral("chat-list-menu"),
                               QStringLiteral("chat-list-archive"), QStringLiteral("chat-list-mobile"),
                               QStringLiteral("chat-list-media")}) {
    if (!only.isEmpty() && !only.contains(state)) continue;
    for (QSize size : {QSize(1280, 800), QSize(700, 800)}) {
      for (bool dark : {false, true}) {
        for (bool russian : {false, true}) ok = renderChatList(state, size, dark, russian, folder, out) && ok;
      }
    }
  }
  for (const QString& state : {QStringLiteral("chat-list-mobile-swiped"), QStringLiteral("chat-list-mobile-work")}) {
    if (!only.isEmpty() && !only.contains(state)) continue;
    for (QSize size : {QSize(1280, 800), QSize(700, 800)}) {
      for (bool dark : {false, true}) {
        for (bool russian : {false, true}) ok = renderMobileChatList(state, size, dark, russian, folder, out) && ok;
      }
    }
  }
  for (const QString& name : {QStringLiteral("contacts"), QStringLiteral("contact-form"), QStringLiteral("group-create"),
                              QStringLiteral("group-editor")}) {
    if (!only.isEmpty() && !only.contains(name)) continue;
    for (QSize size : {QSize(1280, 800), QSize(700, 800)}) {
      for (bool dark : {false, true}) {
        for (bool russian : {false, true}) ok = renderDirectory(name, size, dark, russian, folder, out) && ok;
      }
    }
  }
  for (const Shot& shot : shots) {
    // Further arguments name the pictures to render; none renders all.
    if (!only.isEmpty() && !only.contains(shot.name)) continue;
    for (QSize size : {QSize(1280, 800), QSize(700, 800)}) {
      for (bool dark : {false, true}) {
        for (bool russian : {false, true}) ok = render(shot, size, dark, russian, folder, out) && ok;
      }
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  return velmo::screenshot::runScreenshotTool(argc, argv, QStringLiteral("velmo_chats_screenshots <output folder> [picture ...]"),
                                              renderAll);
}
