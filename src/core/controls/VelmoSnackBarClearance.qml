import QtQuick
import Velmo.Controls

// Keeps the snack bars of the nearest host above `item` while it shows: a composer uses it, as a
// persistent bar ("Chat archived" with "Undo") must never hide what is being typed. The space
// follows the item's height and the host's.
Item {
    id: root

    property Item item: parent

    width: 0
    height: 0

    readonly property var _host: {
        // Found again once the item is in a window and whenever it shows or hides.
        if (!root.item || !Window.window || !root.item.visible) return null
        const host = VelmoControlRules.nearestAncestorObject(root.item, "velmoSnackBarHost")
        return host && typeof host.keepClear === "function" ? host : null
    }
    readonly property real _pixels: {
        const target = root.item
        const host = root._host
        if (!target || !host) return 0
        // mapToItem is no tracked dependency; reading these re-evaluates it as the item grows,
        // moves within its parent or the host resizes.
        const tracked = target.height + target.y + host.height + host.width
        if (!(tracked >= 0)) return 0
        const top = target.mapToItem(host, 0, 0).y
        return Math.max(0, host.height - top)
    }
    property var _requestedAt: null

    function _request() {
        const host = root._host
        if (_requestedAt && _requestedAt !== host) _requestedAt.keepClear(root, 0)
        _requestedAt = host
        if (host) host.keepClear(root, root._pixels)
    }
    on_HostChanged: _request()
    on_PixelsChanged: _request()
    Component.onCompleted: _request()
    Component.onDestruction: if (_requestedAt) _requestedAt.keepClear(root, 0)
}
