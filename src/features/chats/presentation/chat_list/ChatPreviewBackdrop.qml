import QtQuick
import Qt5Compat.GraphicalEffects

// The window behind the chat preview, blurred (sigma 6). Loaded only on the OpenGL scene graph.
Item {
    id: root

    ShaderEffectSource {
        id: source
        anchors.fill: parent
        sourceItem: root.Window.window ? root.Window.window.contentItem : null
        live: false
        visible: false
    }
    GaussianBlur {
        anchors.fill: parent
        source: source
        radius: 12
        samples: 25
        deviation: 6
    }
}
