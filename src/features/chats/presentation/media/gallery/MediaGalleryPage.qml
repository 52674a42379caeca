pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Chats.Media

// The full-window media gallery: one image or video per page, paged by swipes, the arrow keys
// and (on desktop) the side buttons; Escape closes it, and on touch layouts so does a vertical
// drag. The header, caption and navigation fade with the controls; a tap on an image toggles
// them. MediaGalleryController decides; `gallery.result()` gives the playback positions once it
// has closed (openMediaGallery awaits them).
T.Popup {
    id: popup

    property alias opening: controller.opening
    readonly property alias gallery: controller
    readonly property alias dismiss: dismissal

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: T.Popup.NoAutoClose

    onClosed: controller.finish()

    // The popup's own item is the dialog node around the pages (a Popup takes no Accessible of its
    // own): named by the file shown.
    function _nameNode() {
        const node = popup.contentItem ? popup.contentItem.parent : null
        if (node) node.Accessible.name = controller.fileName
    }
    onAboutToShow: _nameNode()
    // The page itself takes the keyboard (the arrows and Escape), not the first button.
    onOpened: content.forceActiveFocus(Qt.PopupFocusReason)
    Connections {
        target: controller
        function onChanged() { popup._nameNode() }
    }

    MediaGalleryController {
        id: controller
        isDesktop: Theme.isDesktop
        viewportWidth: popup.width
        viewportHeight: popup.height
        textScale: Theme.textScaleFactor
        onPageRequested: (target) => pages.currentIndex = target
        onCloseRequested: popup.close()
        onDetailsRequested: details.open()
    }

    MediaGalleryDismissController {
        id: dismissal
        screenHeight: popup.height
        textScale: Theme.textScaleFactor
        reducedMotion: Theme.animationsDisabled
        onCloseRequested: popup.close()
        onReturnRequested: returning.restart()
    }

    NumberAnimation {
        id: returning
        target: dismissal
        property: "returnProgress"
        from: 0
        to: 1
        duration: 220
        easing.type: Easing.OutCubic
    }

    background: Rectangle {
        color: MediaOverlay.backdrop
        opacity: 1 - 0.65 * dismissal.progress
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: VelmoMotion.effective(220); easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.985; to: 1; duration: VelmoMotion.effective(220); easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: VelmoMotion.effective(220); easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 1; to: 0.985; duration: VelmoMotion.effective(220); easing.type: Easing.OutCubic }
    }

    // In the popup's own content item (an id inside a deferred `contentItem` would be immediate).
    FocusScope {
        id: content
        objectName: "media-gallery"
        anchors.fill: parent
        focus: true
        // The gallery covers the window's own bars: its notices ("Could not export the
        // attachment") show over it.
        property Item velmoSnackBarHost: galleryBars

        // Once open it hides the window under it: what lies there stops animating.
        MediaWindowCover { active: popup.opened }

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                // The details sheet first, when it is open.
                if (details.opened) details.close()
                else controller.requestClose()
            } else if (event.key === Qt.Key_Left) {
                controller.move(-1)
            } else if (event.key === Qt.Key_Right) {
                controller.move(1)
            } else if (!controller.zoomByKey(event.key, event.modifiers)) {
                return  // else a zoom key: + and = zoom the image in, - and 0 back out
            }
            event.accepted = true
        }

        ListView {
            id: pages
            objectName: "media-gallery-pages"
            anchors.fill: parent
            anchors.bottomMargin: controller.captionHeight
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            highlightRangeMode: ListView.StrictlyEnforceRange
            highlightMoveDuration: VelmoMotion.effective(160)
            boundsBehavior: Flickable.StopAtBounds
            interactive: !controller.zoomed && !dismissal.dragging
            clip: true
            model: controller.attachments
            currentIndex: controller.initialIndex
            onCurrentIndexChanged: controller.changePage(currentIndex)
            transform: [
                Scale {
                    origin.x: pages.width / 2
                    origin.y: pages.height / 2
                    xScale: Theme.animationsDisabled ? 1 : 1 - 0.1 * dismissal.progress
                    yScale: xScale
                },
                Translate {
                    x: Theme.animationsDisabled ? 0 : dismissal.offsetX
                    y: Theme.animationsDisabled ? 0 : dismissal.offsetY
                }
            ]

            delegate: Item {
                id: page
                required property int index
                required property var modelData
                readonly property bool video: controller.isVideoAt(index)
                width: pages.width
                height: pages.height

                // An image: made anew on "Try again" and for another account's store.
                Repeater {
                    model: page.video ? [] : [controller.mediaRetryGeneration]
                    delegate: ZoomableStoredMediaImage {
                        id: pageImage
                        objectName: "media-gallery-image"
                        width: page.width
                        height: page.height
                        attachment: page.modelData
                        semanticLabel: controller.controlsVisible ? L10n.tr("Hide controls", "Скрыть управление")
                                                                  : L10n.tr("Show controls", "Показать управление")
                        failure: Component {
                            MediaStatusPanel {
                                dark: true
                                failed: true
                                retryAction: function () { controller.retryMedia() }
                            }
                        }
                        onTapped: controller.toggleControls()
                        // The zoom keys (+, =, - and 0) zoom the current page's image.
                        Connections {
                            target: controller
                            function onZoomRequested(index, step) {
                                if (index !== page.index) return
                                if (step > 0) pageImage.zoomIn()
                                else pageImage.zoomOut()
                            }
                        }
                        onZoomScaleChanged: (scale) => controller.setZoom(page.index, scale)
                    }
                }

                // A video: the player only on the current page once the previous one is captured.
                // A repeater, not a Loader: Qt 6.4's Loader refuses bound components.
                readonly property bool playerShown: page.video && controller.index === page.index && controller.videoActive
                VelmoIcon {
                    anchors.centerIn: parent
                    visible: page.video && !page.playerShown
                    name: "video"
                    size: 20
                    color: MediaOverlay.lightForeground
                }
                Repeater {
                    model: page.playerShown ? [page.index] : []
                    delegate: CachedVideo {
                        objectName: "media-gallery-video"
                        width: page.width
                        height: page.height
                        attachment: page.modelData
                        handle: controller.handle
                        initialSnapshot: controller.snapshotAt(page.index)
                        autoplay: controller.autoplayAt(page.index)
                        isFullscreen: true
                        fullscreenAction: function () { controller.requestClose() }
                        keepControlsVisible: controller.keepControlsVisible
                        onControlsVisibilityChanged: (visible) => controller.setControlsVisible(visible)
                        onInteraction: (active) => controller.setControlsInteraction(active)
                    }
                }
            }
        }

        // The header, caption and navigation: shown with the controls, not while dragged away.
        component Chrome: FocusScope {
            id: chrome
            property string name
            readonly property bool shown: controller.controlsVisible && !dismissal.dragging
            opacity: shown ? 1 : 0
            visible: opacity > 0
            enabled: shown
            Behavior on opacity { NumberAnimation { duration: VelmoMotion.effective(160) } }
            onActiveFocusChanged: controller.setChromeFocus(name, activeFocus)
        }

        Chrome {
            name: "navigation"
            anchors.fill: pages
            visible: controller.showNavigation && opacity > 0
            MediaGalleryNavigation {
                objectName: "media-gallery-navigation"
                anchors.fill: parent
                canGoPrevious: controller.canGoPrevious
                canGoNext: controller.canGoNext
                onMoveRequested: (delta) => controller.move(delta)
            }
        }

        Chrome {
            name: "caption"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: caption.implicitHeight
            visible: controller.hasCaption && opacity > 0
            MediaGalleryCaption {
                id: caption
                objectName: "media-gallery-caption"
                anchors.fill: parent
                authorName: controller.authorName
                hasAuthor: controller.hasAuthor
                caption: controller.caption
                lineCount: controller.captionLineCount
            }
        }

        Chrome {
            name: "header"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: header.implicitHeight
            MediaGalleryHeader {
                id: header
                objectName: "media-gallery-header"
                anchors.fill: parent
                fileName: controller.fileName
                positionText: controller.positionText
                canOpenSource: controller.canOpenSource
                attachment: controller.currentAttachment
                index: controller.index
                onCloseClicked: controller.requestClose()
                onMenuOpenChanged: (open) => controller.setMenuOpen(open)
                onSelected: (value) => controller.selectAction(value)
            }
        }

        // Swipe-to-dismiss on touch layouts: every pointer goes to the dismiss controller, which
        // counts them (a second finger cancels). Passive, so paging and zooming still see them.
        component DismissPoint: PointHandler {
            enabled: !Theme.isDesktop
            acceptedDevices: PointerDevice.TouchScreen | PointerDevice.Mouse
            onActiveChanged: {
                if (active) {
                    dismissal.start(point.position.x, point.position.y, Date.now(), controller.controlsVisible,
                                    !controller.interacting && !controller.zoomed && !Theme.isDesktop,
                                    controller.captionHeight)
                } else {
                    dismissal.end()
                }
            }
            onPointChanged: if (active) dismissal.move(point.position.x, point.position.y, Date.now(), controller.zoomed)
            onCanceled: dismissal.cancelPointers()
        }
        DismissPoint {}
        DismissPoint {}

        VelmoSnackBarHost {
            id: galleryBars
            anchors.fill: parent
            anchors.bottomMargin: controller.captionHeight
        }
    }

    T.Drawer {
        id: details
        objectName: "media-gallery-details-sheet"
        parent: T.Overlay.overlay
        edge: Qt.BottomEdge
        width: parent ? parent.width : 0
        height: Math.min(sheet.implicitHeight + 24, (parent ? parent.height : 0) * 0.8)
        modal: true
        // It takes the keyboard, so that Escape closes the sheet and not the gallery under it.
        focus: true
        interactive: opened
        // A drawer without transitions never moves in.
        enter: Transition {
            NumberAnimation { property: "position"; to: 1; duration: VelmoMotion.effective(220); easing.type: Easing.OutCubic }
        }
        exit: Transition {
            NumberAnimation { property: "position"; to: 0; duration: VelmoMotion.effective(160); easing.type: Easing.InCubic }
        }
        background: Rectangle {
            color: Theme.surface
            radius: 16
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 10
                width: 32
                height: 4
                radius: 2
                color: Theme.onSurfaceVariant
                opacity: 0.4
            }
        }
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }
        MediaGalleryDetails {
            id: sheet
            objectName: "media-gallery-details"
            anchors.fill: parent
            topMargin: 12
            fileName: controller.fileName
            sizeText: details.visible ? controller.detailsSize() : ""
            dimensionsText: details.visible ? controller.detailsDimensions() : ""
            durationText: details.visible ? controller.detailsDuration() : ""
            authorName: controller.authorName
            dateText: details.visible ? controller.detailsDate(L10n.localeName) : ""
            caption: controller.caption
        }
    }
}
