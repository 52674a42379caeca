import QtQuick
import Velmo.App

// The slot of the app-wide mini player between the compact top bar and the destinations. Its
// content comes from the program (the chats feature's player); without one, or while the player
// shows nothing, it takes no space.
Loader {
    id: slot
    objectName: "mini-audio-player-slot"
    readonly property Item content: item as Item
    source: AppShell.miniPlayerSource
    height: content ? content.implicitHeight : 0
}
