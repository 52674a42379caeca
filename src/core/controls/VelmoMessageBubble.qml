import QtQuick
import Velmo.Controls
import Velmo.Theme

// One chat message as a rounded bubble: outgoing at the end side in the outgoing fill, incoming at
// the start side. Optional sender name and context header above the body; the metadata (edited
// label, time, status) sits on the text's line when it fits, else on a line of its own. Inner
// corners tighten inside a group of one sender's messages and animate when the group changes.
// The owner sets the width: it is the width available to the bubble.
Item {
    id: root

    property string text
    property string time
    property bool outgoing: false
    // objectName of the visible bubble box, so the owner can find it on screen.
    property string bubbleObjectName
    property string senderName
    // Delivery status indicator, the last item of the metadata.
    property Component status: null
    // Replaces the default text body (formatted text, attachments, albums).
    property Component content: null
    // Forwarded-from line and reply quote, above the body.
    property Component contextHeader: null
    property string editedLabel
    property bool highlighted: false
    property bool fillWidth: false
    property bool groupedWithPrevious: false
    property bool groupedWithNext: false
    property bool inlineMetadataAllowed: true
    // Font used to draw and measure the text; null: the default body style.
    property var bodyStyle: null
    // Width of the status indicator; negative when unknown (the metadata then never goes inline).
    property real statusWidth: -1
    // Colours, the theme's unless given (a preview draws the bubble under another theme).
    property color fillColor: outgoing ? Theme.bubbleOutgoing : Theme.bubbleIncoming
    property color textColor: Theme.textPrimary
    property color metadataColor: outgoing ? Theme.onBubbleOutgoing : Theme.textMuted
    property color accentColor: Theme.controlColor

    readonly property Item bubbleBox: box
    // The status indicator made from `status`, while it is shown.
    readonly property Item statusItem: statusLoader.visible ? statusLoader.item as Item : null
    readonly property bool metadataInline: metadataLayout.placeInline
    // The status component last shown (see the status loader).
    property Component _statusMade: null
    onStatusChanged: if (status !== null) _statusMade = status
    readonly property real maxWidth: VelmoControlRules.bubbleMaxWidth(width, Theme.isDesktop)
    // Start and end follow the layout direction (LayoutMirroring set by the application).
    readonly property bool rightToLeft: LayoutMirroring.enabled

    readonly property var _corners: VelmoControlRules.bubbleCorners(outgoing, groupedWithPrevious, groupedWithNext,
                                                                    Theme.isDesktop, rightToLeft)
    readonly property real _topPadding: VelmoControlRules.bubbleTopPadding(groupedWithPrevious)
    readonly property real _bodySize: Theme.isDesktop ? 15 : 16
    readonly property font _bodyFont: bodyStyle ? bodyStyle : VelmoType.font("bodyLarge", _bodySize, 0)
    readonly property real _bodyLineHeight: _bodySize * (Theme.isDesktop ? 1.5 : 1.45) * Theme.textScaleFactor
    readonly property font _metaFont: VelmoType.font("labelSmall", 10, 0)
    readonly property real _metaLineHeight: 10 * 1.4 * Theme.textScaleFactor
    readonly property color _metaColor: metadataColor
    readonly property real _innerWidth: Math.max(0, box.width - 24)
    readonly property Item _body: contentLoader
    // An owner's body measures its text only once it is complete: until then a bubble with text
    // takes its widest, so that the text's first layout is at a width it may keep rather than at
    // the metadata's few pixels (a long text laid out there breaks at nearly every character).
    readonly property real _bodyNaturalWidth: contentLoader.implicitWidth > 0 || root.text.length === 0
        ? contentLoader.implicitWidth : root.maxWidth
    readonly property real _contentNaturalWidth: Math.max(
        metadataInline ? metadataLayout.bodyWidth + 8 + metaRow.implicitWidth
                       : Math.max(_bodyNaturalWidth, metaRow.implicitWidth),
        senderLabel.visible ? senderLabel.implicitWidth : 0,
        headerLoader.active ? headerLoader.implicitWidth : 0)

    implicitHeight: box.height

    // The corners follow _corners; a change after the bubble is made animates over 160 ms from
    // where they are. The animation is made the first time it runs: a history has many bubbles
    // and few of them ever change their group.
    property bool _made: false
    property var _cornerAnimation: null
    on_CornersChanged: _placeCorners(_made)
    Component.onCompleted: {
        _made = true
        _placeCorners(false)
        if (status !== null) _statusMade = status
    }

    // A list that reuses the bubble for another message: the corners take the next message's
    // grouping at once instead of animating from the previous one's (finishReuse once it is set).
    function prepareForReuse() {
        if (root._cornerAnimation) root._cornerAnimation.stop()
        root._made = false
    }
    function finishReuse() {
        root._made = true
        root._placeCorners(false)
    }

    function _placeCorners(animated) {
        const corners = root._corners
        const duration = VelmoMotion.effective(160)
        if (root._cornerAnimation) root._cornerAnimation.stop()
        if (!animated || duration <= 0) {
            box.topLeftRadius = corners.topLeft
            box.topRightRadius = corners.topRight
            box.bottomRightRadius = corners.bottomRight
            box.bottomLeftRadius = corners.bottomLeft
            return
        }
        if (!root._cornerAnimation)
            root._cornerAnimation = cornerAnimation.createObject(root, { box: box })
        root._cornerAnimation.corners = corners
        root._cornerAnimation.duration = duration
        root._cornerAnimation.start()
    }

    Component {
        id: cornerAnimation
        ParallelAnimation {
            id: animation
            required property Item box
            property var corners: ({ topLeft: 0, topRight: 0, bottomRight: 0, bottomLeft: 0 })
            property int duration: 0
            NumberAnimation {
                target: animation.box; property: "topLeftRadius"; to: animation.corners.topLeft
                duration: animation.duration; easing.type: Easing.OutCubic
            }
            NumberAnimation {
                target: animation.box; property: "topRightRadius"; to: animation.corners.topRight
                duration: animation.duration; easing.type: Easing.OutCubic
            }
            NumberAnimation {
                target: animation.box; property: "bottomRightRadius"; to: animation.corners.bottomRight
                duration: animation.duration; easing.type: Easing.OutCubic
            }
            NumberAnimation {
                target: animation.box; property: "bottomLeftRadius"; to: animation.corners.bottomLeft
                duration: animation.duration; easing.type: Easing.OutCubic
            }
        }
    }

    // The body of a bubble whose owner gives none: its text, plain. (Made by the body's loader in a
    // context of its own; it reads the bubble through its id, which qmllint cannot follow.)
    // qmllint disable unqualified
    Component {
        id: plainBody
        Text {
            objectName: "bubble-body"
            // A text that starts empty would otherwise cost every scrolled frame of a list.
            Component.onCompleted: VelmoTextViewport.settle(this)
            text: root.text
            font: root._bodyFont
            color: root.textColor
            lineHeight: root._bodyLineHeight
            lineHeightMode: Text.FixedHeight
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
    // qmllint enable unqualified

    VelmoRoundedBox {
        id: box
        x: root.outgoing !== root.rightToLeft ? root.width - width : 0
        y: Math.max(0, Math.round((root.height - height) / 2))
        width: root.fillWidth ? root.maxWidth : Math.min(root.maxWidth, Math.ceil(root._contentNaturalWidth) + 24)
        height: Math.ceil(column.implicitHeight + root._topPadding + 4)
        objectName: root.bubbleObjectName
        color: root.fillColor
        borderWidth: 1
        borderColor: root.highlighted ? root.accentColor : "transparent"
        // The texts lie here, with their glyphs' antialiased margins (which reach past the
        // text items' sides): the box keeps its translucent edge out of it, so the history's
        // texts draw together instead of one row at a time.
        contentArea: Qt.rect(column.x - 2, column.y - 1, column.width + 4, height - column.y - 3)

        // Set by _placeCorners: at once when the bubble is made, animated on later changes.

        Column {
            id: column
            x: 12
            y: root._topPadding
            width: root._innerWidth

            // The sender's name and the edited label are made by the first message that shows
            // them and kept, hidden, by a bubble reused for one that does not (a history alternates
            // between them). Most bubbles never show either. The loaders make them in contexts of
            // their own, which qmllint cannot follow to the ids they read.
            // qmllint disable unqualified
            Loader {
                id: senderLabel
                width: parent.width
                active: root.senderName.length > 0 || senderLabel.item !== null
                visible: root.senderName.length > 0
                sourceComponent: Text {
                    objectName: "bubble-sender"
                    textFormat: Text.PlainText
                    text: root.senderName
                    font: VelmoType.font("labelMedium", 0, 600)
                    color: root.accentColor
                    lineHeight: Theme.labelMediumLineHeight
                    lineHeightMode: Text.FixedHeight
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            // qmllint enable unqualified
            Item { width: 1; height: 2; visible: senderLabel.visible }

            Loader {
                id: headerLoader
                width: parent.width
                active: root.contextHeader !== null
                visible: active
                sourceComponent: root.contextHeader
            }

            Item {
                id: bodyArea
                width: parent.width
                height: root.metadataInline ? Math.max(root._body.height, metaRow.height)
                                            : root._body.height + 2 + metaRow.height
                // Inline: exactly the text's width + 2 at the start, shrinking if squeezed. Only the
                // largest width squeezes it (the box grows to fit it): bound to that rather than to
                // the box, the text is not laid out at the widths the box passes through.
                readonly property real bodyWidth: root.metadataInline
                    ? Math.max(0, Math.min(metadataLayout.bodyWidth, root.maxWidth - 24 - 8 - metaRow.width))
                    : width

                // The owner's body, or the plain text when the owner gives none.
                Loader {
                    id: contentLoader
                    objectName: "bubble-content"
                    width: bodyArea.bodyWidth
                    x: root.rightToLeft ? bodyArea.width - width : 0
                    sourceComponent: root.content !== null ? root.content : plainBody
                }

                Row {
                    id: metaRow
                    objectName: "bubble-metadata"
                    spacing: 8
                    x: root.rightToLeft ? 0 : bodyArea.width - width
                    y: root.metadataInline ? bodyArea.height - height : root._body.height + 2

                    // qmllint disable unqualified
                    Loader {
                        id: editedLabel
                        anchors.verticalCenter: parent.verticalCenter
                        active: root.editedLabel.length > 0 || editedLabel.item !== null
                        visible: root.editedLabel.length > 0
                        sourceComponent: Text {
                            objectName: "bubble-edited"
                            textFormat: Text.PlainText
                            text: root.editedLabel
                            font: root._metaFont
                            color: root._metaColor
                            lineHeight: root._metaLineHeight
                            lineHeightMode: Text.FixedHeight
                        }
                    }
                    // qmllint enable unqualified
                    Text {
                        objectName: "bubble-time"
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.time
                        font: root._metaFont
                        color: root._metaColor
                        lineHeight: root._metaLineHeight
                        lineHeightMode: Text.FixedHeight
                    }
                    // A bubble reused for a message without a status keeps the status it made,
                    // hidden: a history alternating between directions would make and destroy one
                    // at every reuse.
                    Loader {
                        id: statusLoader
                        anchors.verticalCenter: parent.verticalCenter
                        active: root._statusMade !== null
                        visible: root.status !== null
                        sourceComponent: root._statusMade
                    }
                }
            }
        }
    }

    // Made last, so completed first: a body the owner gives is made while its loader completes,
    // and its text is then laid out at the width this decides instead of at the bubble's widest
    // and again at this one.
    VelmoBubbleMetadataLayout {
        id: metadataLayout
        text: root.text
        time: root.time
        editedLabel: root.editedLabel
        inlineAllowed: root.inlineMetadataAllowed
        fillWidth: root.fillWidth
        hasStatus: root.status !== null
        statusWidth: root.statusWidth
        textScale: Theme.textScaleFactor
        bodyFontSize: root._bodySize
        maxWidth: root.maxWidth
        bodyFont: root._bodyFont
        metadataFont: root._metaFont
    }
}
