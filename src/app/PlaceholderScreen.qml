import QtQuick
import Velmo.App
import Velmo.Controls
import Velmo.L10n

// The page of a routed screen whose feature has not arrived yet: the content page frame with the
// screen's title. `backBehaviour` "pop" goes back one page, "settings" goes back or to the
// settings home; empty: the root page of a destination, without a back button.
VelmoContentPage {
    id: root

    property string titleEnglish
    property string titleRussian
    property string backBehaviour

    function goBack() {
        if (root.backBehaviour === "settings") AppShell.popOrGo(root)
        else AppShell.router.pop()
    }

    objectName: "placeholder-screen"
    title: L10n.tr(titleEnglish, titleRussian)
    backAction: backBehaviour.length > 0 ? root.goBack : null
}
