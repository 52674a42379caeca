pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Chats.Media

// One attachment of a message: an image, a video poster that plays inline, an audio or voice row,
// or a file row that opens the file in another application. `inAlbum` fills a box the parent
// sized (images cover it, a video tap opens instead of playing); `compact` is the miniature form.
// A tap on an image or an album video asks the owner to open the gallery (`openRequested`); a
// picture or video takes the keyboard, and Return or Space on it does what a tap does.
Item {
    id: root

    property var attachment
    property bool inAlbum: false
    property bool compact: false
    property int resolution: StoredMediaImage.Adaptive
    // The width a free-standing image or poster takes when the parent leaves it open.
    property real preferredWidth: 320
    // The place of this attachment in its album (from 0) and the album's size; -1 and 0 outside
    // an album. A screen reader hears it, with the file name, to tell the members apart.
    property int albumPosition: -1
    property int albumCount: 0

    signal openRequested()

    readonly property MessageAttachmentViewModel model: viewModel
    readonly property bool visual: viewModel.presentation === MessageAttachmentViewModel.Image
                                   || viewModel.presentation === MessageAttachmentViewModel.Video
    readonly property string accessibleText: {
        switch (viewModel.presentation) {
        case MessageAttachmentViewModel.Image:
            return L10n.tr("Photo", "Фото")
        case MessageAttachmentViewModel.Video:
            return L10n.tr("Video", "Видео") + ", " + viewModel.durationLabel
        case MessageAttachmentViewModel.Audio:
            return viewModel.voice ? L10n.tr("Voice message", "Голосовое сообщение") + ", " + viewModel.durationLabel
                                   : viewModel.name
        }
        return viewModel.name
    }

    implicitWidth: visual ? preferredWidth : Math.min(preferredWidth, shownForm ? shownForm.implicitWidth : 0)
    implicitHeight: visual ? (inAlbum ? preferredWidth : width / viewModel.aspectRatio)
                           : (shownForm ? shownForm.implicitHeight : 0)

    // "2 of 3" in an album.
    readonly property string positionText: albumCount > 1 && albumPosition >= 0
                                           ? L10n.tr("%1 of %2", "%1 из %2").arg(albumPosition + 1).arg(albumCount) : ""
    // What tells this tile from its neighbours that read the same ("Photo"): its place in the
    // album and its file name; a file's row tells its size (or its failure) instead.
    readonly property string accessibleDetails: {
        const parts = []
        if (positionText.length > 0) parts.push(positionText)
        if (viewModel.presentation === MessageAttachmentViewModel.File)
            parts.push(viewModel.fileError ? L10n.tr("Couldn't read or save the attachment. Check access and try again.",
                                                     "Не удалось прочитать или сохранить вложение. Проверьте доступ и повторите попытку.")
                                           : viewModel.sizeLabel)
        else if (visual && viewModel.name.length > 0)
            parts.push(viewModel.name)
        return parts.join(", ")
    }

    // The tile is one button for assistive technologies: its press does what a tap does.
    Accessible.role: Accessible.Button
    Accessible.name: accessibleText
    Accessible.description: accessibleDetails
    Accessible.onPressAction: root.activate()

    // A picture or a video is a stop of the keyboard (not the chat list's miniatures, which take no
    // input); Return and Space open it as a tap does.
    activeFocusOnTab: visual && !compact
    Keys.onPressed: (event) => {
        if (!root.visual || root.compact || (event.modifiers & ~Qt.KeypadModifier) !== 0) return
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            root.activate()
        }
    }

    // What a tap (or the accessibility press) on the tile does.
    function activate() {
        if (viewModel.presentation === MessageAttachmentViewModel.Video && !root.inAlbum && !root.compact)
            viewModel.playInline()
        else if (root.visual)
            root.openRequested()
        else if (viewModel.presentation === MessageAttachmentViewModel.File)
            viewModel.openFile()
        else if (root.audioRow && !root.compact)
            root.audioRow.status.toggle()
    }

    // A list reuses the row this view is in: an inline video stops and shows its poster again.
    function resetForReuse() { viewModel.resetForReuse() }

    MessageAttachmentViewModel {
        id: viewModel
        attachment: root.attachment
        compact: root.compact
    }

    // What shows: the image, the video's poster or its inline player, the audio row or the file row.
    readonly property string form: {
        switch (viewModel.presentation) {
        case MessageAttachmentViewModel.Image: return "image"
        case MessageAttachmentViewModel.Video: return viewModel.inlinePlaying && !root.inAlbum && !root.compact
                                                      ? "player" : "poster"
        case MessageAttachmentViewModel.Audio: return "audio"
        }
        return "file"
    }
    // The shown form's item; the non-visual forms size the view from it.
    property Item shownForm: null
    property InlineAudio audioRow: null

    // Each form is the delegate of a repeater of at most one item rather than a Loader over
    // Components: with bound components Qt 6.4's Loader refuses to make its item (it builds it in
    // a context of its own), while a repeater makes delegates in the context they were written in.
    function formShown(item) { root.shownForm = item }
    function formGone(item) {
        if (root.shownForm === item)
            root.shownForm = null
    }

    Repeater {
        model: root.form === "image" ? [root.form] : []
        onItemAdded: (index, item) => root.formShown(item)
        onItemRemoved: (index, item) => root.formGone(item)
        delegate: Item {
            id: imageBox
            objectName: "message-attachment-image"
            width: root.width
            height: root.height
            property int retry: 0
            Repeater {
                // A retry or a reset builds a fresh image that loads again.
                model: [viewModel.generation * 1000 + imageBox.retry]
                delegate: StoredMediaImage {
                    id: image
                    required property int modelData
                    width: imageBox.width
                    height: imageBox.height
                    attachment: root.attachment
                    resolution: root.compact ? StoredMediaImage.Thumbnail : root.resolution
                    fit: root.inAlbum ? StoredMediaImage.Cover : StoredMediaImage.Contain
                    pixelRatioScale: 1
                    maxDimension: 4096
                    maxPixels: 4194304
                    radius: root.compact ? 6 : 12
                    MediaStatusPanel {
                        anchors.fill: parent
                        visible: !!root && !root.compact && image.status !== StoredMediaImage.Ready
                        dark: true
                        failed: image.status === StoredMediaImage.Failed
                        retryAction: function() { imageBox.retry += 1 }
                    }
                    VelmoIcon {
                        anchors.centerIn: parent
                        visible: !!root && root.compact && image.status !== StoredMediaImage.Ready
                        name: "image"
                        size: Math.max(0, Math.min(16, Math.min(parent.width, parent.height)))
                        color: Theme.textSecondary
                    }
                }
            }
            TapHandler { onTapped: root.activate() }
        }
    }

    Repeater {
        model: root.form === "poster" ? [root.form] : []
        onItemAdded: (index, item) => root.formShown(item)
        onItemRemoved: (index, item) => root.formGone(item)
        delegate: Rectangle {
            width: root.width
            height: root.height
            objectName: "message-attachment-video-poster"
            color: MediaOverlay.backdrop
            radius: root.compact ? 6 : 12
            clip: true
            StoredMediaImage {
                anchors.fill: parent
                attachment: root.attachment
                resolution: StoredMediaImage.Thumbnail
                fit: StoredMediaImage.Cover
                pixelRatioScale: 1
                maxDimension: 4096
                maxPixels: 4194304
                radius: parent.radius
            }
            TapHandler { onTapped: root.activate() }
            VelmoIcon {
                anchors.centerIn: parent
                visible: root.compact
                name: "play"
                size: Math.max(0, Math.min(16, Math.min(parent.width, parent.height)))
                color: MediaOverlay.lightForeground
            }
            MediaRoundButton {
                objectName: "message-attachment-play"
                anchors.centerIn: parent
                visible: !root.compact
                iconName: "play"
                tooltip: L10n.tr("Play", "Воспроизвести") + " · " + viewModel.name
                dark: true
                size: 52
                pressAction: function() { root.activate() }
            }
            Rectangle {
                visible: !root.compact
                x: 8
                y: parent.height - height - 8
                width: durationText.implicitWidth + 12
                height: durationText.implicitHeight + 4
                radius: height / 2
                color: MediaOverlay.scrim
                Text {
                    id: durationText
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: viewModel.durationLabel
                    font.pixelSize: 12
                    color: MediaOverlay.lightForeground
                }
            }
        }
    }

    Repeater {
        model: root.form === "player" ? [root.form] : []
        onItemAdded: (index, item) => root.formShown(item)
        onItemRemoved: (index, item) => root.formGone(item)
        delegate: Rectangle {
            width: root.width
            height: root.height
            objectName: "message-attachment-inline-video"
            color: MediaOverlay.backdrop
            radius: 12
            clip: true
            // The player (CachedVideo, paused, its controls hiding) is loaded with the first
            // video shown inline: a chat of text loads nothing of it.
            Loader {
                id: player
                anchors.fill: parent
                Component.onCompleted: setSource(Qt.resolvedUrl("CachedVideo.qml"), {
                    attachment: root.attachment,
                    handle: viewModel.playback,
                    initialSnapshot: viewModel.snapshot,
                    fullscreenAction: function () { root.openRequested() }
                })
            }
            Binding { target: player.item; property: "attachment"; value: root.attachment }
            Binding { target: player.item; property: "handle"; value: viewModel.playback }
            Binding { target: player.item; property: "initialSnapshot"; value: viewModel.snapshot }
        }
    }

    Repeater {
        model: root.form === "audio" ? [root.form] : []
        onItemAdded: (index, item) => {
            root.formShown(item)
            root.audioRow = item as InlineAudio
        }
        onItemRemoved: (index, item) => {
            root.formGone(item)
            if (root.audioRow === item)
                root.audioRow = null
        }
        delegate: InlineAudio {
            width: root.width
            objectName: "message-attachment-audio"
            attachment: root.attachment
        }
    }

    Repeater {
        model: root.form === "file" ? [root.form] : []
        onItemAdded: (index, item) => root.formShown(item)
        onItemRemoved: (index, item) => root.formGone(item)
        delegate: Rectangle {
            id: row
            objectName: "message-attachment-file-row"
            width: root.width
            // The natural width comes from the texts alone, measured apart from the laid-out texts
            // (whose own implicit width follows the width they wrap and elide in), and the laid-out
            // width from the row's own: a width that followed the bubble's would shrink with it,
            // pass after pass.
            readonly property real trailingWidth: exportButton.visible ? exportButton.width + 10 : 0
            // A text is laid out as wide as its glyphs are drawn: a last letter that reaches past
            // its advance (the "f" of "itinerary.pdf") takes its overhang too, so the advance
            // alone would wrap that letter onto a line of its own.
            readonly property real textWidth: Math.ceil(Math.max(
                nameMetrics.advanceWidth, nameMetrics.boundingRect.x + nameMetrics.boundingRect.width,
                secondMetrics.advanceWidth, secondMetrics.boundingRect.x + secondMetrics.boundingRect.width))
            implicitWidth: 16 + 54 + textWidth + trailingWidth
            implicitHeight: content.implicitHeight + 16
            radius: 12
            color: rowTap.pressed ? Theme.accentSoft : "transparent"
            TapHandler { id: rowTap; onTapped: root.activate() }
            TextMetrics {
                id: nameMetrics
                font: nameText.font
                text: nameText.text
            }
            TextMetrics {
                id: secondMetrics
                font: secondLine.font
                text: secondLine.text
            }
            Row {
                id: content
                x: 8
                y: 8
                spacing: 10
                Rectangle {
                    width: 44
                    height: 44
                    radius: 22
                    color: Theme.accentSoft
                    anchors.verticalCenter: parent.verticalCenter
                    VelmoIcon {
                        anchors.centerIn: parent
                        size: 32
                        name: "file"
                        color: Theme.controlColor
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(row.textWidth, Math.max(0, row.width - 16 - 54 - row.trailingWidth))
                    Text {
                        id: nameText
                        objectName: "message-attachment-file-name"
                        width: parent.width
                        text: viewModel.name
                        font: Theme.bodyMedium
                        color: Theme.textPrimary
                        maximumLineCount: 2
                        wrapMode: Text.WrapAnywhere
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    Text {
                        id: secondLine
                        objectName: "message-attachment-file-size"
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: viewModel.fileError
                              ? L10n.tr("Couldn't read or save the attachment. Check access and try again.",
                                        "Не удалось прочитать или сохранить вложение. Проверьте доступ и повторите попытку.")
                              : viewModel.sizeLabel
                        font: Theme.labelSmall
                        color: viewModel.fileError ? Theme.error : Theme.textSecondary
                    }
                }
                AttachmentExportButton {
                    id: exportButton
                    objectName: "message-attachment-export"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !root.compact
                    attachment: root.attachment
                }
            }
        }
    }

    // The keyboard's ring over a picture or a video.
    Rectangle {
        objectName: "message-attachment-focus"
        anchors.fill: parent
        visible: root.activeFocus && root.visual
        radius: root.compact ? 6 : 12
        color: "transparent"
        border.width: 2
        border.color: Theme.controlColor
    }
}
