pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Profile
import Velmo.Chats.Media
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The browser of one shared-media category of a chat: optional category chips, then the media
// grid (three square columns of attachment tiles), the list of attachments or the list of links, then the paging of
// the history. Embedded, it is a plain column that an enclosing scroll view scrolls; otherwise it
// scrolls itself.
Item {
    id: root

    property string chatId
    property string startCategory: "media"
    property bool showChips: false
    property bool embedded: false

    readonly property string category: media.category
    readonly property string categoryLabel: media.categoryLabel

    objectName: "shared-media-tabs"
    implicitHeight: embedded ? content.implicitHeight : 400
    implicitWidth: 320

    SharedMediaModel {
        id: media
        startCategory: root.startCategory
        chatId: root.chatId
    }

    MediaGalleryLauncher {
        id: gallery
    }

    Flickable {
        id: scroller
        objectName: "shared-media-scroll"
        anchors.fill: parent
        interactive: !root.embedded
        clip: !root.embedded
        contentWidth: width
        contentHeight: content.implicitHeight
        // A scroll view that can always be scrolled, even when everything fits.
        boundsBehavior: root.embedded ? Flickable.StopAtBounds : Flickable.DragAndOvershootBounds
        T.ScrollBar.vertical: VelmoScrollBar {
            visible: !root.embedded && scroller.contentHeight > scroller.height
            Accessible.name: root.categoryLabel
        }

        Column {
            id: content
            width: scroller.width
            spacing: 12
            topPadding: root.embedded ? 0 : 12
            bottomPadding: 12

            Flickable {
                id: chipsScroller
                objectName: "shared-media-chips"
                visible: root.showChips
                width: content.width
                height: visible ? chipsRow.height : 0
                contentWidth: chipsRow.width
                contentHeight: chipsRow.height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Row {
                    id: chipsRow
                    spacing: 8
                    leftPadding: 16
                    rightPadding: 16
                    Repeater {
                        model: media.categories
                        delegate: VelmoChoiceChip {
                            required property var modelData
                            objectName: "shared-chip-" + modelData.name
                            text: modelData.label
                            selected: media.category === modelData.name
                            onClicked: media.selectCategory(modelData.name)
                        }
                    }
                }
            }

            // Media: three square columns 3 px apart, each cell the picture or the video's poster
            // (with its duration) cropped into rounded corners; a cell opens the gallery over the
            // whole category.
            Grid {
                id: grid
                objectName: "shared-media-grid"
                visible: media.category === "media" && media.attachments.length > 0
                x: 16
                width: content.width - 32
                columns: 3
                spacing: 3
                readonly property real cell: Math.floor((width - 2 * spacing) / 3)
                Repeater {
                    model: grid.visible ? media.attachments : []
                    delegate: MessageAttachmentView {
                        id: cell
                        required property var modelData
                        required property int index
                        objectName: "shared-media-cell-" + index
                        width: grid.cell
                        height: grid.cell
                        attachment: modelData.attachment
                        inAlbum: true
                        resolution: StoredMediaImage.Thumbnail
                        onOpenRequested: gallery.open(cell, media.galleryOpening(cell.index))
                    }
                }
            }

            // Files, music and voice messages: each attachment in its full form (a file row that
            // opens and saves the file, or a player row).
            Column {
                id: attachmentList
                objectName: "shared-media-attachments"
                visible: media.category !== "media" && media.category !== "links" && media.attachments.length > 0
                x: 8
                width: content.width - 16
                spacing: 4
                Repeater {
                    model: attachmentList.visible ? media.attachments : []
                    delegate: MessageAttachmentView {
                        required property var modelData
                        required property int index
                        objectName: "shared-media-attachment-" + index
                        width: attachmentList.width
                        preferredWidth: attachmentList.width
                        attachment: modelData.attachment
                        resolution: StoredMediaImage.Adaptive
                    }
                }
            }

            // Links: one row per link, opened as a tapped link of a message is.
            Column {
                objectName: "shared-media-links"
                visible: media.category === "links" && media.links.length > 0
                width: content.width
                Repeater {
                    model: parent.visible ? media.links : []
                    delegate: VelmoAbstractButton {
                        id: linkRow
                        required property string modelData
                        required property int index
                        objectName: "shared-media-link-" + index
                        width: content.width
                        implicitHeight: Math.max(48, linkText.implicitHeight + 16)
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.Link
                        Accessible.name: modelData
                        onClicked: media.openLink(linkRow, linkRow.modelData)

                        Rectangle {
                            anchors.fill: parent
                            color: linkRow.pressed ? Theme.accentSoft : linkRow.hovered ? Theme.surfaceRaised : "transparent"
                            border.width: linkRow.visualFocus ? 2 : 0
                            border.color: Theme.controlColor
                        }
                        VelmoIcon {
                            id: linkIcon
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            name: "link"
                            size: 20
                            color: Theme.textSecondary
                        }
                        Text {
                            id: linkText
                            textFormat: Text.PlainText
                            anchors.left: linkIcon.right
                            anchors.leftMargin: 12
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: linkRow.modelData
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font: Theme.bodyMedium
                            color: Theme.controlColor
                        }
                    }
                }
            }

            Text {
                objectName: "shared-media-empty"
                textFormat: Text.PlainText
                visible: media.showsEmpty
                width: content.width
                topPadding: 24
                bottomPadding: 24
                horizontalAlignment: Text.AlignHCenter
                text: L10n.tr("No shared media yet", "Пока нет общих материалов")
                font: Theme.bodyMedium
                color: Theme.textMuted
            }

            VelmoProgressRing {
                objectName: "shared-media-progress"
                visible: media.loading
                anchors.horizontalCenter: parent.horizontalCenter
                width: 28
                height: 28
                Accessible.role: Accessible.ProgressBar
                Accessible.name: L10n.tr("Loading", "Загрузка")
            }

            VelmoButton {
                objectName: "shared-media-paging"
                visible: media.failed || media.hasMore
                enabled: !media.loading
                x: 16
                width: content.width - 32
                variant: "text"
                text: media.failed ? L10n.tr("Try again", "Повторить") : L10n.tr("Load more", "Загрузить ещё")
                onClicked: media.loadMore()
            }
        }
    }
}
