import QtQuick
import Velmo.Chats.MessageViews
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// One display block of a message text: plain text, a code block in its frame with the language
// and "Copy code", or a quote with its rule and, when it can collapse, "Expand quote". The text
// is a read-only TextEdit whose document MessageBlockText fills; the owner drives selection and
// taps through `edit` and `blockText`.
Item {
    id: root

    // The block `blockIndex` of `content`.
    property MessageContentModel content
    property int blockIndex: 0
    property string searchQuery
    property font baseFont
    property real lineHeight: 0
    property color textColor: Theme.textPrimary
    property color linkColor: Theme.primary

    readonly property TextEdit edit: edit
    readonly property MessageBlockText blockText: blockText
    readonly property bool isCode: blockText.code
    readonly property bool isQuote: blockText.isQuote
    readonly property int displayStart: blockText.displayStart
    readonly property real framePadding: isCode || isQuote ? 8 : 0

    signal copyCode(string code)
    signal toggleQuote(string entityKey)
    // Pointer input on the text, in block-relative text positions (the owner maps drags).
    signal textPressed(int position, point scenePoint)
    signal textMoved(point scenePoint)
    signal textReleased(point scenePoint)
    // A secondary press on the text (the owner opens the message menu there; the selection stays).
    signal contextMenuRequested(point scenePoint)
    // Secondary presses are taken here (not left to the tile) only when the owner handles them.
    property bool contextMenuEnabled: false
    // A link pressed through its accessibility node (a pointer tap goes through textReleased).
    signal linkPressed(string link)
    // A spoiler's mask pressed through its accessibility node, with the offset a tap reports.
    signal spoilerPressed(int offset)

    // Made only for the blocks that show them (an empty Repeater would cost every block its own
    // delegate model).
    readonly property Item _header: headerLoader.item as Item
    readonly property Item _toggle: toggleLoader.item as Item

    // Whether the owner reads this block's natural width (implicitWidth). A text edit that has been
    // asked for it once lays its text out twice at every change (unwrapped, then at its width): a
    // bubble that sizes the text itself leaves it unasked.
    property bool naturalWidthNeeded: true
    // The text's natural width while it is needed. Read by handlers, not a binding: the first read
    // lays the text out at once and announces the width it finds, which a binding in the middle
    // of its evaluation would take for a loop.
    property real _textNaturalWidth: 0
    function _readTextNaturalWidth() {
        if (!_naturalWidthHeld) _textNaturalWidth = naturalWidthNeeded ? edit.implicitWidth : 0
    }
    onNaturalWidthNeededChanged: _readTextNaturalWidth()
    // While a list binds the view to another message its owner's inputs change one by one, and
    // `naturalWidthNeeded` may pass through true on the way: the edit, once asked, would measure
    // every later text too. Held from prepareForReuse until the new text is in.
    property bool _naturalWidthHeld: false
    function holdNaturalWidth() { _naturalWidthHeld = true }
    function releaseNaturalWidth() {
        _naturalWidthHeld = false
        _readTextNaturalWidth()
    }
    Component.onCompleted: _readTextNaturalWidth()

    implicitWidth: naturalWidthNeeded
                   ? Math.max(_textNaturalWidth, _header ? _header.implicitWidth : 0,
                              _toggle ? _toggle.implicitWidth : 0) + 2 * framePadding + (isQuote ? 3 : 0)
                   : 0
    implicitHeight: frame.height

    Rectangle {
        id: frame
        width: root.width
        height: column.implicitHeight + 2 * root.framePadding
        radius: root.isCode ? 6 : 0
        color: root.isCode || root.isQuote ? Theme.surfaceContainerHighest : "transparent"

        Rectangle {
            visible: root.isQuote
            width: 3
            height: parent.height
            x: LayoutMirroring.enabled ? parent.width - width : 0
            color: Theme.primary
        }

        Column {
            id: column
            x: root.framePadding + (root.isQuote && !LayoutMirroring.enabled ? 3 : 0)
            y: root.framePadding
            width: frame.width - 2 * root.framePadding - (root.isQuote ? 3 : 0)
            spacing: 4

            // The optional parts below are made by loaders, so their components cannot be bound (a
            // loader makes its item in a context of its own); they read the block through its ids,
            // which qmllint cannot follow.
            // qmllint disable unqualified
            // The language and "Copy code" of a code block; plain blocks make none of it.
            Loader {
                id: headerLoader
                active: root.isCode
                visible: active
                width: column.width
                sourceComponent: Item {
                    height: copyButton.height
                    implicitWidth: languageLabel.implicitWidth + 8 + copyButton.width
                    Text {
                        id: languageLabel
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.blockText.language.length > 0 ? root.blockText.language : L10n.tr("Code", "Код")
                        font: Theme.labelSmall
                        color: Theme.textSecondary
                        Accessible.ignored: true
                    }
                    VelmoIconButton {
                        id: copyButton
                        objectName: "copy-code"
                        anchors.right: parent.right
                        iconName: "copy"
                        iconSize: 20
                        tooltip: L10n.tr("Copy code", "Скопировать код")
                        Accessible.role: Accessible.Button
                        Accessible.name: tooltip
                        onClicked: root.copyCode(root.blockText.plainText)
                    }
                }
            }
            // qmllint enable unqualified

            TextEdit {
                id: edit
                objectName: "message-block-text"
                width: parent.width
                readOnly: true
                selectByMouse: false
                persistentSelection: true
                activeFocusOnPress: false
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: root.baseFont
                color: root.textColor
                // The accent at a third: clear on both bubble colours of both themes (the soft
                // accent nearly matches the dark bubbles).
                selectionColor: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.32)
                selectedTextColor: Theme.textPrimary
                // The message row carries the text for assistive technologies.
                Accessible.ignored: true
                onImplicitWidthChanged: root._readTextNaturalWidth()

                MouseArea {
                    anchors.fill: parent
                    // The pointing hand over what a tap acts on; a block without any takes no
                    // hover (every pointer move over the history would visit it).
                    hoverEnabled: blockText.hasActions
                    onHoverEnabledChanged: if (!hoverEnabled) cursorShape = Qt.IBeamCursor
                    // A drag selects text: the history list must not take it for a scroll.
                    preventStealing: true
                    cursorShape: Qt.IBeamCursor
                    acceptedButtons: root.contextMenuEnabled ? Qt.LeftButton | Qt.RightButton : Qt.LeftButton
                    onPressed: mouse => {
                        if (mouse.button === Qt.RightButton) {
                            root.contextMenuRequested(mapToItem(null, mouse.x, mouse.y))
                            return
                        }
                        root.textPressed(edit.positionAt(mouse.x, mouse.y), mapToItem(null, mouse.x, mouse.y))
                    }
                    onPositionChanged: mouse => {
                        if (pressedButtons & Qt.RightButton) return
                        if (pressed) {
                            root.textMoved(mapToItem(null, mouse.x, mouse.y))
                            return
                        }
                        const action = blockText.actionAt(edit.positionAt(mouse.x, mouse.y))
                        cursorShape = action.kind.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
                    }
                    onReleased: mouse => {
                        if (mouse.button === Qt.LeftButton) root.textReleased(mapToItem(null, mouse.x, mouse.y))
                    }
                }

                // The nodes over the text's links and masked spoilers, made only for a block that
                // has any (most have neither).
                // qmllint disable unqualified
                Loader {
                    active: blockText.hasLinks || blockText.hasSpoiler
                    sourceComponent: Item {
                        // The text is hidden from assistive technologies (the row reads it); its
                        // links are not: each is a link node over its first line, pressed like a tap.
                        Repeater {
                            // Read only when there are links: `links` is made on every read.
                            model: blockText.hasLinks ? blockText.links : 0
                            delegate: Item {
                                id: linkNode
                                required property var modelData
                                // Arguments only tie the boxes to the layout they depend on. While
                                // the text is rebuilt (a search highlight comes or goes) the document
                                // is briefly shorter than the link's place in it: no box until it is
                                // whole.
                                function boxAt(position, layoutWidth, layoutHeight, textLength) {
                                    return position <= textLength ? root.edit.positionToRectangle(position) : Qt.rect(0, 0, 0, 0)
                                }
                                readonly property rect first: boxAt(modelData.start, root.edit.width, root.edit.contentHeight, root.edit.length)
                                readonly property rect last: boxAt(modelData.end, root.edit.width, root.edit.contentHeight, root.edit.length)
                                x: first.x
                                y: first.y
                                width: Math.max(1, last.y === first.y ? last.x - first.x : root.edit.width - first.x)
                                height: Math.max(1, first.height)
                                Accessible.role: Accessible.Link
                                Accessible.name: modelData.text
                                Accessible.description: modelData.value
                                Accessible.onPressAction: root.linkPressed(linkNode.modelData.value)
                            }
                        }

                        // A masked spoiler is a button over its first line that reveals it, as a
                        // tap does.
                        Repeater {
                            // Read only when there are spoilers: `spoilers` is made on every read.
                            model: blockText.hasSpoiler ? blockText.spoilers : 0
                            delegate: Item {
                                id: spoilerNode
                                required property var modelData
                                function boxAt(position, layoutWidth, layoutHeight, textLength) {
                                    return position <= textLength ? root.edit.positionToRectangle(position) : Qt.rect(0, 0, 0, 0)
                                }
                                readonly property rect first: boxAt(modelData.start, root.edit.width, root.edit.contentHeight, root.edit.length)
                                readonly property rect last: boxAt(modelData.end, root.edit.width, root.edit.contentHeight, root.edit.length)
                                objectName: "message-spoiler"
                                x: first.x
                                y: first.y
                                width: Math.max(1, last.y === first.y ? last.x - first.x : root.edit.width - first.x)
                                height: Math.max(1, first.height)
                                Accessible.role: Accessible.Button
                                Accessible.name: L10n.tr("Reveal hidden text", "Показать скрытый текст")
                                Accessible.onPressAction: root.spoilerPressed(spoilerNode.modelData.offset)
                            }
                        }
                    }
                }
                // qmllint enable unqualified
            }

            // "Expand quote" or "Collapse quote", for a quote that can collapse.
            // qmllint disable unqualified
            Loader {
                id: toggleLoader
                active: root.isQuote && root.blockText.expandable
                visible: active
                sourceComponent: VelmoButton {
                    objectName: "quote-toggle"
                    variant: "text"
                    leftPadding: 0
                    text: root.blockText.expanded ? L10n.tr("Collapse quote", "Свернуть цитату")
                                              : L10n.tr("Expand quote", "Развернуть цитату")
                    onClicked: root.toggleQuote(root.blockText.entityKey)
                }
            }
            // qmllint enable unqualified
        }
    }

    MessageBlockText {
        id: blockText
        document: edit.textDocument
        content: root.content
        index: root.blockIndex
        font: root.baseFont
        lineHeight: root.lineHeight
        searchQuery: root.searchQuery
        textColor: root.textColor
        linkColor: root.linkColor
        codeBackground: Theme.surfaceContainerHighest
        highlightColor: Theme.controlColor
        highlightBackground: Theme.accentSoft
    }
}
