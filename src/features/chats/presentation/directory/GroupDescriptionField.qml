import QtQuick
import QtQuick.Templates as T
import Velmo.Theme

// The group's description: a multi-line field that grows to three lines and then scrolls, at
// most `maximumLength` characters, with its counter always shown (also as the accessible
// description).
Column {
    id: root

    property string label
    property string text
    property int maximumLength: 500
    property string fieldObjectName

    signal edited(string text)

    spacing: 6

    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: root.label
        font: Theme.labelLarge
        color: root.enabled ? Theme.textPrimary : Theme.textMuted
        Accessible.ignored: true
    }

    Rectangle {
        id: frame
        width: parent.width
        height: Math.max(48, Math.min(area.implicitHeight, lines.height * 3 + area.topPadding + area.bottomPadding))
        radius: 12
        color: Theme.field
        opacity: root.enabled ? 1 : 0.6
        border.width: area.activeFocus ? 2 : 1
        border.color: area.activeFocus ? Theme.controlColor : Theme.border

        FontMetrics {
            id: lines
            font: Theme.bodyLarge
        }

        Flickable {
            id: scroller
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            T.TextArea.flickable: T.TextArea {
                id: area
                objectName: root.fieldObjectName
                textFormat: TextEdit.PlainText
                leftPadding: 13
                rightPadding: 13
                topPadding: 12
                bottomPadding: 12
                text: root.text
                font: Theme.bodyLarge
                color: enabled ? Theme.textPrimary : Theme.textMuted
                selectionColor: Theme.accentSoft
                selectedTextColor: Theme.textPrimary
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                enabled: root.enabled
                Accessible.role: Accessible.EditableText
                Accessible.name: root.label
                Accessible.description: counter.text

                // The limit holds for typing and pasting alike: the excess is cut where it went
                // in, and the caret stays there.
                onTextChanged: {
                    if (length > root.maximumLength) {
                        const over = length - root.maximumLength
                        const at = Math.max(0, cursorPosition - over)
                        remove(at, at + over)
                        return
                    }
                    if (text !== root.text) root.edited(text)
                }
            }
        }
    }

    Text {
        id: counter
        objectName: root.fieldObjectName + "-counter"
        textFormat: Text.PlainText
        anchors.right: parent.right
        text: area.length + "/" + root.maximumLength
        font: Theme.bodySmall
        color: Theme.textSecondary
        Accessible.ignored: true
    }
}
