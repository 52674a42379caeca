pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.ChatList
import Velmo.Chats.Common
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The chat list's header: the title with the contacts button, the search field, the filter tabs
// and the archive entry. It holds no state: it shows the pane model and calls it.
Column {
    id: header

    property ChatListPaneModel paneModel: null
    // The shell's chat search focus: Ctrl+K lands in the field while it is attached.
    property var searchFocusNode: null
    readonly property alias searchField: searchField
    // The mobile folder pager: the tabs page it, and dragging the tab strip sideways drags its pages.
    property ChatFolderPager folderPager: null

    readonly property bool desktop: Theme.isDesktop
    readonly property bool archive: paneModel !== null && paneModel.archive

    topPadding: 12
    bottomPadding: 4
    spacing: 0

    Item {
        id: heading
        x: 16
        width: header.width - 32
        height: Math.max(title.implicitHeight, contactsButton.height)

        Text {
            id: title
            objectName: "chat-list-title"
            textFormat: Text.PlainText
            anchors.left: parent.left
            anchors.right: contactsButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: header.archive ? L10n.tr("Archive", "Архив") : L10n.tr("Chats", "Чаты")
            font: {
                const shown = VelmoType.font("titleLarge", header.desktop ? 22 : 24, 700)
                shown.letterSpacing = -0.4
                return shown
            }
            color: Theme.textPrimary
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        VelmoIconButton {
            id: contactsButton
            objectName: "chat-list-contacts"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            tonal: true
            iconName: "edit"
            iconSize: 20
            tooltip: L10n.tr("Choose a contact", "Выбрать собеседника")
            pressAction: function () { ChatNavigation.go(contactsButton, "/contacts") }
        }
    }

    Item { width: 1; height: 12 }

    VelmoSearchField {
        id: searchField
        objectName: "chat-search"
        x: 16
        width: header.width - 32
        hintText: L10n.tr("Search", "Поиск")
        shortcutHint: true
        onEdited: text => { if (header.paneModel) header.paneModel.setQuery(text) }
        Keys.onEscapePressed: event => {
            if (text.length > 0) {
                clear()
                event.accepted = true
            } else {
                event.accepted = false
            }
        }
        Component.onCompleted: {
            text = header.paneModel ? header.paneModel.query : ""
            if (header.searchFocusNode)
                header.searchFocusNode.attach(searchField)
        }
        Component.onDestruction: if (header.searchFocusNode) header.searchFocusNode.detach(searchField)
    }

    // A query set elsewhere (a reset, another screen) reaches the field with the cursor at its end.
    Connections {
        target: header.paneModel
        function onStateChanged() {
            if (header.paneModel.query !== searchField.text) {
                searchField.text = header.paneModel.query
                searchField.cursorPosition = searchField.text.length
            }
        }
    }
    onSearchFocusNodeChanged: if (searchFocusNode) searchFocusNode.attach(searchField)

    Item {
        width: 1
        height: 8
        visible: stripHost.visible
    }

    // The filter strip. Over it sits the mobile pager's drag: it sees presses first, leaves taps
    // to the tabs and takes the pointer once it moves sideways.
    Item {
        id: stripHost
        width: header.width
        height: filterStrip.height
        visible: header.paneModel !== null && header.paneModel.hasChats

        Flow {
            id: filterStrip
            objectName: "chat-filters"
            x: 12
            width: header.width - 24
            spacing: 4
            Accessible.role: Accessible.PageTabList
            Accessible.name: L10n.tr("Filters", "Фильтры")

            Repeater {
                model: ["all", "unread", "work"]
                delegate: T.TabButton {
                    id: tab
                    required property string modelData
                    readonly property bool current: header.paneModel !== null && header.paneModel.filter === modelData
                    objectName: "chat-filter-" + modelData
                    implicitWidth: Math.max(48, label.implicitWidth + 24)
                    implicitHeight: Math.max(48, label.implicitHeight + 12 + 3 + 12)
                    hoverEnabled: Theme.isDesktop
                    focusPolicy: Qt.StrongFocus
                    // The catalog's filter decides which tab is current, not a click of its own.
                    checkable: false
                    checked: current
                    text: modelData === "all" ? L10n.tr("All", "Все")
                        : modelData === "unread" ? L10n.tr("Unread ", "Непрочитанные ") + (header.paneModel ? header.paneModel.unreadCountText : "0")
                        : L10n.tr("Work", "Работа")
                    Accessible.role: Accessible.PageTab
                    Accessible.name: text
                    Accessible.selectable: true
                    Accessible.selected: current
                    Accessible.onPressAction: tab.clicked()
                    onClicked: {
                        if (header.folderPager) header.folderPager.selectFilter(modelData)
                        else if (header.paneModel) header.paneModel.setFilter(modelData)
                    }

                    background: Rectangle {
                        radius: 12
                        color: Theme.textPrimary
                        opacity: tab.pressed ? 0.08 : tab.hovered ? 0.04 : 0
                        border.width: tab.visualFocus ? 2 : 0
                        border.color: Theme.controlColor
                    }
                    Item {
                        anchors.fill: parent
                        Text {
                            id: label
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: Math.round((parent.height - implicitHeight - 12 - 3) / 2)
                            text: tab.text
                            font: VelmoType.font("labelLarge", 0, 600)
                            color: tab.current ? Theme.controlColor : Theme.textSecondary
                            Accessible.ignored: true
                        }
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.top: label.bottom
                            anchors.topMargin: 12
                            width: 28
                            height: 3
                            radius: 1.5
                            color: tab.current ? Theme.accent : "transparent"
                            Behavior on color {
                                ColorAnimation {
                                    duration: VelmoMotion.effective(160)
                                    easing.type: Easing.BezierSpline
                                    easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
                                }
                            }
                        }
                    }
                }
            }
        }

        Item {
            anchors.fill: parent
            DragHandler {
                id: stripDrag
                property real lastX: 0
                property real lastVelocity: 0
                target: null
                enabled: header.folderPager !== null
                xAxis.enabled: true
                yAxis.enabled: false
                onActiveChanged: {
                    if (active) {
                        lastX = 0
                        lastVelocity = 0
                        header.folderPager.startHeaderDrag()
                    } else if (header.folderPager) {
                        header.folderPager.endHeaderDrag(lastVelocity)
                    }
                }
                onTranslationChanged: {
                    if (!active) return
                    header.folderPager.updateHeaderDrag(translation.x - lastX)
                    lastX = translation.x
                    lastVelocity = centroid.velocity.x
                }
                onCanceled: if (header.folderPager) header.folderPager.cancelHeaderDrag()
            }
        }
    }

    T.AbstractButton {
        id: archiveEntry
        objectName: "chat-archive-entry"
        x: 8
        width: header.width - 16
        visible: header.archive || (header.paneModel !== null && header.paneModel.archivedCount > 0)
        implicitHeight: Math.max(header.desktop ? 44 : 48, 40 + 8)
        leftPadding: 8
        rightPadding: 12
        hoverEnabled: Theme.isDesktop
        focusPolicy: Qt.StrongFocus
        text: header.archive ? L10n.tr("Back to chats", "Назад к чатам") : L10n.tr("Archive", "Архив")
        Accessible.role: Accessible.Button
        Accessible.name: header.archive || !header.paneModel ? text : text + ", " + header.paneModel.archivedCount
        Accessible.onPressAction: archiveEntry.clicked()
        onClicked: if (header.paneModel) header.paneModel.toggleArchive()

        background: Rectangle {
            radius: 9
            color: Theme.textPrimary
            opacity: archiveEntry.pressed ? 0.08 : archiveEntry.hovered ? 0.04 : 0
            border.width: archiveEntry.visualFocus ? 2 : 0
            border.color: Theme.controlColor
        }
        Item {
            anchors.fill: parent
            anchors.leftMargin: archiveEntry.leftPadding
            anchors.rightMargin: archiveEntry.rightPadding
            Rectangle {
                id: archiveCircle
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                radius: 20
                color: Theme.surfaceRaised
                VelmoIcon {
                    anchors.centerIn: parent
                    name: header.archive ? "back" : "archive"
                    size: 20
                    color: Theme.textSecondary
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.left: archiveCircle.right
                anchors.leftMargin: 16
                anchors.right: archiveCount.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: archiveEntry.text
                font: Theme.bodyMedium
                color: Theme.textPrimary
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Text {
                id: archiveCount
                objectName: "chat-archive-count"
                textFormat: Text.PlainText
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !header.archive
                text: header.paneModel ? String(header.paneModel.archivedCount) : ""
                font: Theme.labelSmall
                color: Theme.labelSmallColor
                Accessible.ignored: true
            }
        }
    }
}
