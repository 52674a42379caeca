pragma Singleton
import QtQml
import Velmo.Theme

// Every animation duration passes through effective(): zero when the platform asks to disable
// animations. Functions here read Theme's properties, so bindings that call them stay live.
QtObject {
    function effective(ms) {
        return Theme.animationsDisabled ? 0 : ms
    }

    // Popup menus keep the toolkit's own animation on mobile; desktop menus open and close over
    // 120 ms; with animations disabled they open and close at once on every platform.
    readonly property bool menuHasOwnStyle: Theme.animationsDisabled || Theme.isDesktop
    readonly property int menuEnterDuration: Theme.animationsDisabled ? 0 : (Theme.isDesktop ? 120 : 0)
    readonly property int menuExitDuration: menuEnterDuration
}
