import QtQuick
import QtQuick.Templates as T
import Velmo.Auth
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The frame of the sign-in page: on wide desktop windows the brand panel beside the main column;
// the main column holds the header (back action or the product word, the registration counter,
// the language and theme menus), the scrolling body with the step's content in a column at most
// 408 wide, and the footer with the two document links.
Item {
    id: root

    // Built anew whenever `contentKey` changes, so a new step starts from fresh fields and timers.
    property Component content
    property string contentKey
    // Whether there is a back action (none at the first step); `backRequested` runs it.
    property bool hasBack: false
    // 1, 2 or 3, or 0 for none.
    property int registrationStep: 0
    property bool welcome: false
    property bool form: false

    readonly property bool desktop: Theme.isDesktop
    readonly property bool showsBrandPanel: AuthRules.showsBrandPanel(desktop, width, Theme.textScaleFactor)

    signal backRequested()

    function _reload() {
        // A menu left open belongs to the step that goes.
        preferences.closeMenus()
        contentLoader.sourceComponent = null
        contentLoader.sourceComponent = root.content
        body.contentY = 0
        _settle(true)
        // A new step starts at its title, where a screen reader begins to read it.
        if (contentLoader.item) VelmoControlRules.focusFirstHeading(contentLoader.item)
    }
    // The height the step is centred by. It follows the step's height (layout, width, language)
    // as long as alerts (errors, warning notices) show as they did when it was taken; while one
    // has come or gone since, it stays, so alerts coming and going never move the form's top.
    function _settle(anew) {
        const alerting = contentLoader.item !== null && VelmoControlRules.showsAlert(contentLoader.item)
        if (anew === true) contentColumn.settledWithAlert = alerting
        else if (alerting !== contentColumn.settledWithAlert) return
        contentColumn.settledHeight = contentLoader.implicitHeight
    }
    onContentKeyChanged: _reload()
    onContentChanged: _reload()

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    AuthBrandPanel {
        id: brandPanel
        objectName: "auth-brand-panel"
        visible: root.showsBrandPanel
        width: visible ? Math.round(root.width * 0.46) : 0
        height: root.height
    }

    Item {
        id: main
        x: brandPanel.width
        width: root.width - brandPanel.width
        height: root.height

        // ---- header ----
        Item {
            id: header
            objectName: "auth-header"
            readonly property real sideMargin: root.desktop ? 28 : 16
            readonly property bool compact: AuthRules.compactHeader(width, Theme.textScaleFactor)
            width: main.width
            height: Math.max(AuthRules.headerHeight(Theme.platformName), headerRow.implicitHeight + 16)

            Item {
                id: headerRow
                x: header.sideMargin
                width: header.width - 2 * header.sideMargin
                height: header.height
                implicitHeight: Math.max(navigation.implicitHeight, preferences.implicitHeight)

                Item {
                    id: navigation
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: !root.hasBack ? productWord.implicitWidth
                                 : header.compact ? compactBack.implicitWidth : labelledBack.implicitWidth
                    implicitHeight: !root.hasBack ? productWord.implicitHeight
                                  : header.compact ? compactBack.implicitHeight : labelledBack.implicitHeight
                    width: implicitWidth
                    height: implicitHeight

                    Text {
                        id: productWord
                        objectName: "auth-product-word"
                        textFormat: Text.PlainText
                        visible: !root.hasBack
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Velmo"
                        font: VelmoType.font("titleMedium", 18, 600)
                        color: Theme.textPrimary
                    }
                    VelmoIconButton {
                        id: compactBack
                        objectName: "auth-back"
                        visible: root.hasBack && header.compact
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: "back"
                        iconSize: 20
                        tooltip: L10n.tr("Back", "Назад")
                        pressAction: function () { root.backRequested() }
                    }
                    VelmoAbstractButton {
                        id: labelledBack
                        objectName: "auth-back-labelled"
                        visible: root.hasBack && !header.compact
                        anchors.verticalCenter: parent.verticalCenter
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        leftPadding: 10
                        rightPadding: 14
                        implicitHeight: Math.max(40, implicitContentHeight + 12)
                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                        text: L10n.tr("Back", "Назад")
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        onClicked: root.backRequested()

                        contentItem: Row {
                            spacing: 6
                            VelmoIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "back"
                                size: 20
                                color: Theme.controlColor
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: labelledBack.text
                                font: VelmoType.font("labelLarge", 14, 600)
                                color: Theme.controlColor
                            }
                        }
                        background: Rectangle {
                            radius: height / 2
                            color: Theme.controlColor
                            opacity: labelledBack.pressed ? 0.12 : labelledBack.hovered ? 0.08 : 0
                        }
                    }
                }

                Text {
                    id: stepCounter
                    objectName: "auth-step-counter"
                    textFormat: Text.PlainText
                    anchors.left: navigation.right
                    anchors.leftMargin: 12
                    anchors.right: preferences.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    visible: root.registrationStep > 0
                    text: L10n.text(AuthRules.registrationStepText(root.registrationStep))
                    font: Theme.labelMedium
                    color: Theme.textSecondary
                    elide: Text.ElideRight
                }

                AuthPreferences {
                    id: preferences
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        // ---- body ----
        Flickable {
            id: body
            objectName: "auth-scroll"
            readonly property real sideMargin: root.desktop ? 44 : 24
            readonly property real boxHeight: Math.max(0, height - 40)
            readonly property bool fills: !root.desktop && (root.welcome || root.form)

            anchors.top: header.bottom
            anchors.bottom: footer.visible ? footer.top : parent.bottom
            width: main.width
            clip: true
            contentWidth: width
            contentHeight: Math.max(boxHeight, contentColumn.y - 20 + contentColumn.height) + 40
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: VelmoScrollBar {
                persistent: true
                Accessible.name: L10n.tr("Sign-in", "Вход")
            }
            onMovementStarted: AuthRules.hideKeyboard()
            VelmoFocusReveal { flickable: body }

            Item {
                id: contentColumn
                property real settledHeight: 0
                property bool settledWithAlert: false
                width: Math.min(408, Math.max(0, body.width - 2 * body.sideMargin))
                height: body.fills ? Math.max(body.boxHeight, contentLoader.implicitHeight)
                                   : contentLoader.implicitHeight
                x: Math.round((body.width - width) / 2)
                // Centred in the visible box on desktop (by the settled height), at the top
                // elsewhere.
                y: 20 + (root.desktop ? Math.max(0, (body.boxHeight - settledHeight) / 2) : 0)

                Loader {
                    id: contentLoader
                    objectName: "auth-content"
                    width: contentColumn.width
                    height: body.fills ? contentColumn.height : implicitHeight
                    focus: true
                    onImplicitHeightChanged: root._settle()
                }
            }
        }

        // ---- footer ----
        Item {
            id: footer
            objectName: "auth-footer"
            anchors.bottom: parent.bottom
            width: main.width
            height: Math.max(root.desktop ? 58 : 50, links.implicitHeight + 8)
            visible: !AuthRules.keyboardVisible

            Row {
                id: links
                anchors.centerIn: parent
                spacing: 20

                AuthFooterLink {
                    objectName: "auth-footer-terms"
                    text: L10n.tr("Terms of service", "Условия сервиса")
                    onClicked: root.showDocument(text)
                }
                AuthFooterLink {
                    objectName: "auth-footer-data"
                    text: L10n.tr("Data policy", "Политика данных")
                    onClicked: root.showDocument(text)
                }
            }
        }
    }

    Component {
        id: documentDialog
        VelmoAlertDialog {
            objectName: "auth-document-dialog"
            text: L10n.tr("Legal documents for the service are not published yet. This demonstration does not create a real account or accept an agreement.",
                          "Юридические документы сервиса ещё не опубликованы. Эта демонстрация не создаёт реальный аккаунт и не заключает соглашение.")
            cancelLabel: L10n.tr("Close", "Закрыть")
        }
    }

    // The document dialog titled `title`.
    function showDocument(title) {
        const dialog = documentDialog.createObject(root, { title: title })
        dialog.finished.connect(function () { dialog.destroy() })
        dialog.open()
    }
}
