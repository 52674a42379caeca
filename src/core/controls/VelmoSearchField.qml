import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// A single-line search field on the theme's field fill: a search icon before the text and,
// after it, a clear button while there is text or, on desktop when asked, the shortcut hint.
// `edited` reports every change the user makes, clearing included.
T.TextField {
    id: control

    property string hintText
    property bool shortcutHint: false

    // "none", "clear" or "hint", decided from the current text.
    readonly property string suffix: VelmoControlRules.searchSuffix(text, Theme.isDesktop, shortcutHint)

    signal edited(string text)

    implicitWidth: 240
    implicitHeight: Math.max(Theme.isDesktop ? 42 : 48, contentHeight + topPadding + bottomPadding)
    leftPadding: 42
    rightPadding: suffix === "clear" ? Math.max(40, clearButton.width) : suffix === "hint" ? hintLabel.implicitWidth + 24 : 12
    topPadding: 10
    bottomPadding: 10

    font: Theme.bodyLarge
    color: Theme.textPrimary
    selectionColor: Theme.accentSoft
    selectedTextColor: Theme.textPrimary
    placeholderText: hintText
    placeholderTextColor: Theme.textSecondary
    verticalAlignment: TextInput.AlignVCenter
    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
    EnterKey.type: Qt.EnterKeySearch
    selectByMouse: true

    Accessible.role: Accessible.EditableText
    Accessible.name: hintText

    onTextEdited: edited(text)

    function clear() {
        text = ""
        edited("")
    }

    Text {
        textFormat: Text.PlainText
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        elide: Text.ElideRight
        visible: !control.length && !control.preeditText
        Accessible.ignored: true
    }

    VelmoIcon {
        objectName: "search-field-icon"
        x: (42 - size) / 2 + 3
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 18
        color: Theme.textSecondary
    }

    VelmoIconButton {
        id: clearButton
        objectName: "search-field-clear"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: control.suffix === "clear"
        iconName: "close"
        iconSize: 20
        tooltip: L10n.tr("Clear search", "Очистить поиск")
        pressAction: function () { control.clear() }
    }

    Text {
        id: hintLabel
        objectName: "search-field-hint"
        textFormat: Text.PlainText
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: control.suffix === "hint"
        text: VelmoControlRules.searchShortcutHint(Theme.isMacOS)
        font: VelmoType.font("labelSmall", 10, 0)
        color: Theme.labelSmallColor
        Accessible.ignored: true
    }

    background: Rectangle {
        implicitHeight: Theme.isDesktop ? 42 : 48
        radius: 12
        color: Theme.field
        border.width: control.activeFocus ? 1.5 : 0
        border.color: Theme.controlColor
    }
}
