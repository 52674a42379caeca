pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Chats.Media.Preview
import Velmo.Chats.Media
import Velmo.Controls
import Velmo.Theme

// One staged item's content: its stored thumbnail in a tile, or its original at full size (a
// zoomable image, a video or audio player, or the icon of a file, which reads nothing). While the
// bytes are read a loading panel shows; after a failure the original offers "Try again", which
// reads again and starts the image or the player from nothing. The inputs are read once: give the
// control a new identity for another item.
Item {
    id: root

    property var attachment
    property var repository
    property bool thumbnail: false
    // The corners of a tile's thumbnail.
    property real radius: 0

    readonly property alias loader: media

    AttachmentPreviewMediaLoader {
        id: media
        attachment: root.attachment
        repository: root.repository
        thumbnail: root.thumbnail
    }

    readonly property bool loading: media.status === AttachmentPreviewMediaLoader.Loading
    readonly property bool unavailable: media.status === AttachmentPreviewMediaLoader.Unavailable
    readonly property bool ready: media.status === AttachmentPreviewMediaLoader.Ready

    // The original image: on the media backdrop, its own loading and failure panels.
    Rectangle {
        anchors.fill: parent
        visible: media.shown === AttachmentPreviewMediaLoader.Image
        color: MediaOverlay.backdrop
        Repeater {
            model: media.shown === AttachmentPreviewMediaLoader.Image ? [media.generation] : []
            delegate: ZoomableStoredMediaImage {
                objectName: "attachment-preview-image"
                width: root.width
                height: root.height
                attachment: root.attachment
                repository: root.repository
                semanticLabel: media.name
                placeholder: Component { MediaStatusPanel { dark: true } }
                failure: Component { MediaStatusPanel { dark: true; failed: true; retryAction: () => media.retry() } }
            }
        }
    }

    MediaStatusPanel {
        objectName: "attachment-preview-status"
        anchors.fill: parent
        visible: media.shown !== AttachmentPreviewMediaLoader.Image
                 && (root.loading || (root.unavailable && !root.thumbnail))
        failed: root.unavailable
        dark: media.visual
        retryAction: root.unavailable ? () => media.retry() : null
    }

    // The tile's thumbnail, decoded to the tile's size.
    Repeater {
        model: media.shown === AttachmentPreviewMediaLoader.Thumbnail && root.ready ? [media.generation] : []
        delegate: BoundedMediaImage {
            id: thumbnailImage
            objectName: "attachment-preview-thumbnail"
            width: root.width
            height: root.height
            bytes: media.bytes
            fit: BoundedMediaImage.Cover
            radius: root.radius
            maxDimension: 4096
            maxPixels: 4194304
            pixelRatioScale: 1
            sourceWidth: media.sourceWidth
            sourceHeight: media.sourceHeight
            VelmoIcon {
                anchors.centerIn: parent
                visible: thumbnailImage.status === BoundedMediaImage.Failed
                name: media.iconName
                size: 20
                color: Theme.onSurface
            }
        }
    }

    // The kind's icon: a file's original, or a tile without a readable thumbnail.
    VelmoIcon {
        objectName: "attachment-preview-icon"
        anchors.centerIn: parent
        visible: (media.shown === AttachmentPreviewMediaLoader.Icon && root.ready)
                 || (root.thumbnail && root.unavailable)
        name: media.iconName
        size: 20
        color: Theme.onSurface
    }

    // The players of a video, an audio file or a voice note; one plays at a time.
    Repeater {
        model: root.ready && (media.shown === AttachmentPreviewMediaLoader.Video
                              || media.shown === AttachmentPreviewMediaLoader.Audio
                              || media.shown === AttachmentPreviewMediaLoader.Voice) ? [media.generation] : []
        delegate: MediaPlayback {
            objectName: "attachment-preview-player"
            width: root.width
            height: root.height
            bytes: media.bytes
            isVideo: media.shown === AttachmentPreviewMediaLoader.Video
            compact: media.shown === AttachmentPreviewMediaLoader.Voice
            samples: media.waveform
            autoplay: false
            retryAction: () => media.retry()
        }
    }
}
