pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Composer
import Velmo.Controls
import Velmo.L10n
import Velmo.Theme

// The phones' attachment sheet over the bottom of the screen: the device library as a grid whose
// items are selected in order, the preview button that imports the selection, and the sources
// (the gallery, files, music, the clipboard). Its height drags between 0.42 and 0.95 of the screen
// and settles at the nearest of those or 0.72. `result` is what it closed with: true when
// something was staged, false after a file dialog without a choice, undefined otherwise.
T.Popup {
    id: root

    property alias session: sheetModel.session
    property var result: undefined
    property real share: sheetModel.openingShare
    readonly property real screenHeight: parent ? parent.height : 0

    objectName: "mobile-attachment-sheet"
    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    padding: 0
    x: 0
    y: screenHeight - height
    width: parent ? parent.width : 0
    height: Math.round(screenHeight * share)
    // A released drag glides to its stop; while dragging the sheet follows the finger.
    Behavior on share {
        enabled: !drag.active
        NumberAnimation { duration: VelmoMotion.effective(200); easing.type: Easing.OutCubic }
    }
    background: Rectangle {
        color: Theme.surface
        radius: 16
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
    }
    T.Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.4)
    }

    MobileAttachmentSheetModel {
        id: sheetModel
        onCloseRequested: value => {
            root.result = value
            root.close()
        }
    }
    onClosed: sheetModel.cancel()

    Item {
        anchors.fill: parent
        Accessible.role: Accessible.Dialog
        Accessible.name: L10n.tr("Gallery", "Галерея")

        // The grab bar drags the sheet's height.
        Item {
            id: grab
            objectName: "mobile-attachment-sheet-grab"
            width: parent.width
            height: 16
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8
                width: 32
                height: 4
                radius: 2
                color: Theme.textMuted
            }
            DragHandler {
                id: drag
                // A 16-pixel bar is a small target for a thumb: the drag starts a little around it.
                margin: 12
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                property real startShare: root.share
                onActiveChanged: {
                    if (active) {
                        startShare = root.share
                    } else {
                        root.share = sheetModel.snapShare(root.share)
                    }
                }
                onTranslationChanged: {
                    if (active && root.screenHeight > 0)
                        root.share = sheetModel.dragShare(startShare - translation.y / root.screenHeight)
                }
            }
        }

        // The header: cancel, the title, and the preview of the selection.
        Item {
            id: header
            anchors.top: grab.bottom
            width: parent.width
            height: 56
            Item {
                width: 72
                height: parent.height
                VelmoIconButton {
                    objectName: "mobile-attachment-cancel"
                    anchors.centerIn: parent
                    iconName: "close"
                    iconSize: 20
                    tooltip: L10n.tr("Cancel", "Отмена")
                    pressAction: function () { sheetModel.cancel() }
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: L10n.tr("Gallery", "Галерея")
                font: Theme.titleMedium
                color: Theme.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item {
                anchors.right: parent.right
                width: 72
                height: 56
                VelmoAbstractButton {
                    id: previewButton
                    objectName: "attachment-preview-selected"
                    readonly property string label: L10n.tr("Preview (", "Просмотр (") + sheetModel.selectedCount + ")"
                    visible: sheetModel.selectedCount > 0
                    enabled: !sheetModel.busy
                    anchors.centerIn: parent
                    implicitWidth: Math.max(64, previewRow.implicitWidth + 24)
                    implicitHeight: 48
                    Accessible.role: Accessible.Button
                    Accessible.name: label
                    onClicked: sheetModel.importSelected()
                    opacity: enabled ? 1 : 0.5
                    background: Rectangle {
                        radius: height / 2
                        color: Theme.primary
                    }
                    Row {
                        id: previewRow
                        anchors.centerIn: parent
                        spacing: 4
                        VelmoIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            size: 24
                            name: "check"
                            color: Theme.onPrimary
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: sheetModel.selectedCount
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: Theme.onPrimary
                        }
                    }
                    VelmoToolTip {
                        text: previewButton.label
                        visible: previewButton.hovered
                    }
                }
            }
        }

        // The library: the grid, or one line that says why it is empty.
        Item {
            id: library
            objectName: "mobile-attachment-library"
            anchors.top: header.bottom
            anchors.bottom: failure.visible ? failure.top : sources.top
            width: parent.width
            clip: true

            GridView {
                id: grid
                objectName: "mobile-attachment-grid"
                anchors.fill: parent
                // Three square columns 2 apart: each cell carries the gap after its tile, and the
                // last column's gap lies past the clipped edge.
                anchors.rightMargin: -2
                visible: sheetModel.showsGrid
                model: sheetModel.tiles
                cellWidth: width / 3
                cellHeight: cellWidth
                delegate: MobileLibraryTile {
                    id: libraryTile
                    width: grid.cellWidth - 2
                    height: grid.cellHeight - 2
                    enabled: !sheetModel.busy
                    onToggleRequested: sheetModel.toggle(libraryTile.libraryId)
                    Component.onCompleted: sheetModel.loadThumbnail(libraryTile.index)
                }
                bottomMargin: sheetModel.hasMore ? 56 : 0

                // "Load more" after the last row while the library may have more. (In the content
                // rather than the view's footer: Qt 6.4 cannot make a footer from a bound component.)
                Item {
                    parent: grid.contentItem
                    y: grid.originY + grid.contentHeight
                    width: grid.width - 2
                    height: 56
                    visible: sheetModel.hasMore
                    VelmoButton {
                        objectName: "mobile-attachment-load-more"
                        anchors.centerIn: parent
                        variant: "text"
                        text: L10n.tr("Load more", "Загрузить ещё")
                        enabled: !sheetModel.busy
                        onClicked: sheetModel.loadMore()
                    }
                }
            }
            Column {
                anchors.fill: parent
                anchors.margins: 24
                visible: !sheetModel.showsGrid
                spacing: 16
                Text {
                    objectName: "mobile-attachment-empty"
                    textFormat: Text.PlainText
                    width: parent.width
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    text: sheetModel.showsAccessHint
                          ? L10n.tr("Allow photo and video access or choose files with the system picker.",
                                    "Разрешите доступ к фото и видео или выберите файлы через системное окно.")
                          : L10n.tr("No shared media yet", "Здесь пока нет материалов")
                    font: Theme.bodyMedium
                    color: Theme.textSecondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                VelmoProgressRing {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: sheetModel.busy
                }
            }
        }

        Text {
            id: failure
            objectName: "mobile-attachment-failure"
            textFormat: Text.PlainText
            anchors.bottom: sources.top
            x: 16
            width: parent.width - 32
            visible: sheetModel.failed
            height: visible ? implicitHeight + 8 : 0
            wrapMode: Text.Wrap
            text: sheetModel.sizeLimitFailed ? L10n.attachmentSizeLimit() : L10n.attachmentFailure()
            font: Theme.bodySmall
            color: Theme.error
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // The sources, under a line.
        Flickable {
            id: sources
            objectName: "mobile-attachment-sources"
            anchors.bottom: parent.bottom
            width: parent.width
            height: 96
            contentWidth: sourceRow.width
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Rectangle {
                width: Math.max(sources.width, sourceRow.width)
                height: 1
                color: Theme.border
            }
            Row {
                id: sourceRow
                y: 8
                leftPadding: 8
                rightPadding: 8
                Repeater {
                    model: [
                        { name: "library", icon: "image", label: L10n.tr("Gallery", "Галерея"), highlighted: true },
                        { name: "files", icon: "file", label: L10n.tr("Files", "Файлы"), highlighted: false },
                        { name: "music", icon: "music", label: L10n.tr("Music", "Музыка"), highlighted: false },
                        { name: "clipboard", icon: "copy", label: L10n.tr("Paste", "Буфер"), highlighted: false }
                    ]
                    delegate: VelmoAbstractButton {
                        id: source
                        required property var modelData
                        objectName: "mobile-attachment-source-" + modelData.name
                        width: Math.min(120, Math.max(84, 80 * Theme.textScaleFactor))
                        height: 80
                        enabled: !sheetModel.busy
                        opacity: enabled ? 1 : 0.5
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.label
                        onClicked: {
                            if (modelData.name === "library") sheetModel.requestAccess()
                            else if (modelData.name === "files") sheetModel.chooseFiles()
                            else if (modelData.name === "music") sheetModel.chooseMusic()
                            else sheetModel.paste()
                        }
                        background: Item {}
                        contentItem: Column {
                            spacing: 6
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 44
                                height: 44
                                radius: 22
                                color: source.modelData.highlighted ? Theme.accentSoft : Theme.surfaceRaised
                                VelmoIcon {
                                    anchors.centerIn: parent
                                    size: 20
                                    name: source.modelData.icon
                                    color: source.modelData.highlighted ? Theme.controlColor : Theme.textSecondary
                                }
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: source.width
                                horizontalAlignment: Text.AlignHCenter
                                text: source.modelData.label
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                font: Theme.labelSmall
                                color: source.modelData.highlighted ? Theme.controlColor : Theme.textSecondary
                            }
                        }
                    }
                }
            }
        }
    }
}
