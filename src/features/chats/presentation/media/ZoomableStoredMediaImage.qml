import QtQuick
import Velmo.Theme
import Velmo.L10n
import Velmo.Chats.Media

// One stored image that the user zooms and pans: pinch, drag while zoomed, the mouse wheel,
// double tap (2.5 times around the tapped point, or back), or the accessibility increase and
// decrease actions ("Zoom in" / "Zoom out"), which the gallery's zoom keys run too. While zoomed it decodes a sharper frame once the
// scale rests. A one-finger drag over an unzoomed image is left to the surroundings (the gallery's
// paging and dismissal); a single tap is reported once a double tap is ruled out.
Item {
    id: root

    property var attachment
    // The attachment store to read from; null: the signed-in account's.
    property var repository: null
    // The accessibility label; empty: the file name, else "Photo".
    property string semanticLabel
    // Shown while no frame is available, and after a failure.
    property Component placeholder: defaultPlaceholder
    property Component failure: defaultFailure

    readonly property bool zoomed: zoom.zoomed
    readonly property alias imageStatus: image.status

    // A single tap (also the accessibility press).
    signal tapped()
    // Every change of the transform, with its scale.
    signal zoomScaleChanged(real scale)

    clip: true
    Accessible.role: Accessible.Graphic
    Accessible.name: semanticLabel.length > 0 ? semanticLabel
                   : zoom.fileName.length > 0 ? zoom.fileName
                   : L10n.tr("Photo", "Фото")
    Accessible.description: zoom.zoomed ? L10n.tr("Zoom out", "Отдалить") : L10n.tr("Zoom in", "Приблизить")
    Accessible.onPressAction: root.tapped()
    Accessible.onIncreaseAction: root.zoomIn()
    Accessible.onDecreaseAction: root.zoomOut()

    // The accessibility zoom, also for keys: in from the centre, or back out.
    function zoomIn() { zoom.zoomIn() }
    function zoomOut() { zoom.zoomOut() }

    MediaZoomController {
        id: zoom
        objectName: "zoomable-controller"
        attachment: root.attachment
        viewportWidth: root.width
        viewportHeight: root.height
        reducedMotion: Theme.animationsDisabled
        onTapped: root.tapped()
        onScaleReported: (scale) => root.zoomScaleChanged(scale)
        onAnimationRequested: zoomAnimation.restart()
    }

    NumberAnimation {
        id: zoomAnimation
        target: zoom
        property: "animationProgress"
        from: 0
        to: 1
        duration: VelmoMotion.effective(220)
        easing.type: Easing.OutCubic
    }

    Item {
        id: content
        objectName: "zoomable-content"
        width: root.width
        height: root.height
        transform: [
            Scale { xScale: zoom.scale; yScale: zoom.scale },
            Translate { x: zoom.translateX; y: zoom.translateY }
        ]

        StoredMediaImage {
            id: image
            objectName: "zoomable-image"
            anchors.fill: parent
            attachment: root.attachment
            repository: root.repository
            fit: StoredMediaImage.Contain
            resolution: StoredMediaImage.Adaptive
            pixelRatioScale: zoom.refinementScale
            maxDimension: 8192
            maxPixels: 16777216
        }
    }

    // A repeater, not a Loader: the given components may come from a file of bound components,
    // and Qt 6.4's Loader refuses to make those outside the context they were written in.
    Item {
        id: statusLayer
        anchors.fill: parent
        Repeater {
            model: image.status !== StoredMediaImage.Ready ? [image.status] : []
            delegate: image.status === StoredMediaImage.Failed ? root.failure : root.placeholder
            onItemAdded: (index, item) => {
                item.width = Qt.binding(() => statusLayer.width)
                item.height = Qt.binding(() => statusLayer.height)
            }
        }
    }

    PinchHandler {
        id: pinch
        target: null
        onActiveChanged: if (active) zoom.startGesture(centroid.position.x, centroid.position.y)
        onActiveScaleChanged: if (active) zoom.updateGesture(centroid.position.x, centroid.position.y, activeScale)
        onCentroidChanged: if (active) zoom.updateGesture(centroid.position.x, centroid.position.y, activeScale)
    }

    // Only while zoomed: unzoomed, one-finger drags belong to the surroundings.
    DragHandler {
        id: drag
        target: null
        enabled: zoom.zoomed
        maximumPointCount: 1
        onActiveChanged: if (active) zoom.startGesture(centroid.position.x, centroid.position.y)
        onCentroidChanged: if (active) zoom.updateGesture(centroid.position.x, centroid.position.y, 1)
    }

    // Every wheel event over the image is taken, even when the scale is already at its bound.
    WheelHandler {
        target: null
        blocking: true
        onWheel: (event) => {
            zoom.wheel(event.x, event.y, event.angleDelta.y, event.pixelDelta.y)
            event.accepted = true
        }
    }

    TapHandler {
        onSingleTapped: (eventPoint) => zoom.tap(eventPoint.position.x, eventPoint.position.y)
        onDoubleTapped: (eventPoint) => zoom.doubleTap(eventPoint.position.x, eventPoint.position.y)
    }

    Component {
        id: defaultPlaceholder
        MediaStatusPanel { dark: true }
    }
    Component {
        id: defaultFailure
        MediaStatusPanel { dark: true; failed: true }
    }
}
