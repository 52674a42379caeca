import QtQuick
import Velmo.App
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The frame around every page of the signed-in application: a navigation rail on a wide desktop,
// a drawer with a top bar on a compact desktop (below 760 px), a floating bottom bar on mobile
// platforms. The five destination branches keep their pages while another one shows. AppLayoutModel
// decides; this file declares.
//
// Published to the pages below (found among their ancestors):
//   velmoNavigationDrawer  the drawer while the layout is compact (settings pages show its button)
//   velmoSearchFocusNode   the chat search focus, which the chat list's search field attaches
//   velmoViewportWidth     the width the layout gives its pages
FocusScope {
    id: root
    objectName: "app-layout"

    readonly property var velmoNavigationDrawer: layout.showDrawer ? drawer : null
    readonly property SearchFocusNode velmoSearchFocusNode: layout.searchFocusNode
    readonly property real velmoViewportWidth: width
    readonly property var currentDestination: layout.destinations[layout.currentDestination]

    AppLayoutModel {
        id: layout
        host: root
        availableWidth: root.width
    }

    // Control on every platform but macOS and iOS, where Qt reads Ctrl as Command.
    Shortcut {
        sequences: ["Ctrl+K"]
        onActivated: layout.focusChatSearch()
    }
    Shortcut {
        sequences: ["Ctrl+N"]
        onActivated: layout.openContacts()
    }
    Shortcut {
        sequences: ["Ctrl+,"]
        onActivated: layout.openSettings()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    AndroidRootBack {
        anchors.fill: parent
        rootPage: layout.atRoot
        focus: true

        DesktopNavigation {
            id: rail
            visible: layout.showRail
            width: visible ? layout.railWidth : 0
            height: parent.height
            current: layout.currentDestination
            destinations: layout.destinations
            accountInitials: layout.accountInitials
            accountLabel: layout.accountLabel
            onNavigateRequested: (index) => layout.navigate(index)
            onSearchRequested: layout.focusChatSearch()
        }

        Item {
            id: content
            objectName: "app-layout-content"
            anchors.left: rail.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: bottomBar.visible ? bottomBar.top : parent.bottom
            anchors.bottomMargin: bottomBar.visible ? 8 : 0

            CompactTopBar {
                id: topBar
                width: parent.width
                height: visible ? 56 : 0
                visible: layout.showTopBar
                title: root.currentDestination ? L10n.tr(root.currentDestination.english, root.currentDestination.russian) : ""
                onMenuRequested: drawer.open()
            }

            MiniAudioPlayer {
                id: miniPlayer
                anchors.top: topBar.bottom
                width: parent.width
            }

            FocusScope {
                id: branches
                objectName: "app-layout-branches"
                anchors.top: miniPlayer.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                focus: true

                PageStack {
                    objectName: "branch-0"
                    anchors.fill: parent
                    pages: layout.ready ? AppShell.router.branchPages(0) : null
                    visible: AppShell.router.activeBranch === 0
                    focus: visible
                }
                PageStack {
                    objectName: "branch-1"
                    anchors.fill: parent
                    pages: layout.ready ? AppShell.router.branchPages(1) : null
                    visible: AppShell.router.activeBranch === 1
                    focus: visible
                }
                PageStack {
                    objectName: "branch-2"
                    anchors.fill: parent
                    pages: layout.ready ? AppShell.router.branchPages(2) : null
                    visible: AppShell.router.activeBranch === 2
                    focus: visible
                }
                PageStack {
                    objectName: "branch-3"
                    anchors.fill: parent
                    pages: layout.ready ? AppShell.router.branchPages(3) : null
                    visible: AppShell.router.activeBranch === 3
                    focus: visible
                }
                PageStack {
                    objectName: "branch-4"
                    anchors.fill: parent
                    pages: layout.ready ? AppShell.router.branchPages(4) : null
                    visible: AppShell.router.activeBranch === 4
                    focus: visible
                }
            }
        }

        MobileNavigation {
            id: bottomBar
            visible: layout.showBottomBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.bottomMargin: Theme.platformName === "ios" ? 18 : 12
            current: layout.currentDestination
            destinations: layout.destinations
            order: layout.mobileDestinations
            iconsOnly: layout.bottomBarIconsOnly
            highContrast: layout.highContrast
            onNavigateRequested: (index) => layout.navigate(index)
        }
    }

    NavigationDrawerMenu {
        id: drawer
        interactive: layout.showDrawer
        current: layout.currentDestination
        destinations: layout.destinations
        onNavigateRequested: (index) => layout.navigate(index)
    }
}
