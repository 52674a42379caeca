import QtQuick

// The drawer of the frame around an item: the nearest ancestor of `item` declaring a
// `velmoNavigationDrawer` property, and what that property holds now (null when none), as the
// compact desktop frame publishes it. The frame sets and clears that property as the window
// crosses its compact width, so users bind to `drawer` rather than reading it once.
QtObject {
    id: root

    // The item whose ancestors are searched; usually the page.
    property Item item: null
    readonly property var drawer: {
        const host = root._host
        if (host === null) return null
        // Read by name, as the host's type is the frame's own; the read is still a tracked
        // dependency, so the binding follows every change of the frame's drawer.
        const found = host["velmoNavigationDrawer"]
        return found ? found : null
    }

    // An Item property, so it turns null when that ancestor goes away.
    property Item _host: null

    function _findHost() {
        let at = root.item ? root.item.parent : null
        while (at && !("velmoNavigationDrawer" in at))
            at = at.parent
        _host = at ? at : null
    }
    onItemChanged: _findHost()
    Component.onCompleted: _findHost()

    // The page may be moved into a frame after it was made.
    property Connections _watch: Connections {
        target: root.item
        function onParentChanged() { root._findHost() }
    }
}
