#pragma once

// The chat list and the chat actions, for velmo_chats_screenshots: the list pane at /chats
// ("chat-list"), with a row's actions menu open ("chat-list-menu"), in the archive view
// ("chat-list-archive"), under the mobile platform override ("chat-list-mobile") and with the
// latest pictures and videos as miniatures ("chat-list-media"); the mobile list with a row dragged
// open ("chat-list-mobile-swiped") or on the work folder ("chat-list-mobile-work"); and the chat
// actions: the menu ("chat-actions-menu"), the preview dialog ("chat-preview") and a swipe row
// pulled open ("chat-swipe-row"). Each picture is written to `folder` under the name
// screenshot::pictureFileName gives it.

#include <QDir>
#include <QSize>
#include <QString>
#include <QTextStream>

namespace velmo::test {

// The chat list pane: the list at /chats, with a row's actions menu open, in the archive view, and
// under the mobile platform override.
bool renderChatList(const QString& state, QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out);

// The mobile chat list in the whole window under the mobile platform override: the folder pages
// under the header, one row dragged open on its right-hand actions ("chat-list-mobile-swiped"), or
// the pages moved to the work folder ("chat-list-mobile-work").
bool renderMobileChatList(const QString& state, QSize size, bool dark, bool russian, const QDir& folder,
                          QTextStream& out);

// The chat actions: the menu open on a stand-in anchor (desktop), and under the mobile platform
// override the preview dialog of a chat and a swipe row pulled open on its left side.
bool renderChatActions(const QString& state, QSize size, bool dark, bool russian, const QDir& folder,
                       QTextStream& out);

}  // namespace velmo::test
