#pragma once

// Every QML module of the chats screens lives in a static library: a program that shows them
// includes this header in exactly one of its files, which imports the plugin of every room. A new
// room adds its line here.

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velmo_ChatsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_MessageViewsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_ComposerPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_MessageActionsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_ConversationPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_ChatListPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_DirectoryPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_ProfilePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_Media_VoicePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_Media_PreviewPlugin)
