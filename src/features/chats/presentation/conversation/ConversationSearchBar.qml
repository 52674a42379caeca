pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Conversation
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The in-chat search: the field and its close button, and (unless compact) the results panel
// with the count, previous/next match and the list of results.
Column {
    id: root

    required property ConversationSearchModel search
    property bool compact: false
    // The window height, for the results list's 22 % cap.
    property real windowHeight: 800

    readonly property Item field: searchField

    function focusField() { searchField.forceActiveFocus() }

    Connections {
        target: root.search
        function onClearRequested() { searchField.clear() }
    }

    Rectangle {
        width: root.width
        implicitHeight: barRow.implicitHeight + (root.compact ? 0 : 24)
        color: Theme.surface

        Row {
            id: barRow
            x: root.compact ? 8 : 12
            y: root.compact ? 0 : 12
            width: parent.width - 2 * x
            spacing: 8

            VelmoSearchField {
                id: searchField
                objectName: "message-search"
                width: barRow.width - closeButton.width - barRow.spacing
                hintText: L10n.tr("Search messages", "Поиск сообщений")
                onTextChanged: root.search.setSearch(text)
            }
            VelmoIconButton {
                id: closeButton
                objectName: "message-search-close"
                anchors.verticalCenter: searchField.verticalCenter
                iconName: "close"
                tooltip: L10n.tr("Close search", "Закрыть поиск")
                pressAction: function () { root.search.toggleSearch() }
            }
        }
    }

    Rectangle {
        objectName: "message-search-progress"
        visible: !root.compact && root.search.panel === "progress"
        width: root.width
        height: 2
        color: Theme.accentSoft
        Rectangle {
            id: bar
            width: parent.width * 0.3
            height: parent.height
            color: Theme.accent
            NumberAnimation on x {
                running: bar.visible && !Theme.animationsDisabled
                loops: Animation.Infinite
                from: -bar.width
                to: root.width
                duration: 1200
            }
        }
    }

    Item {
        visible: !root.compact && root.search.panel === "failed"
        width: root.width
        implicitHeight: retryButton.implicitHeight + 8
        height: visible ? implicitHeight : 0
        VelmoButton {
            id: retryButton
            objectName: "message-search-retry"
            anchors.centerIn: parent
            variant: "text"
            text: L10n.tr("Try again", "Повторить")
            onClicked: root.search.retry()
        }
    }

    Rectangle {
        objectName: "message-search-results"
        visible: !root.compact && root.search.panel === "results"
        width: root.width
        height: visible ? resultsColumn.implicitHeight : 0
        color: Theme.surfaceRaised

        Column {
            id: resultsColumn
            width: parent.width

            Item {
                width: parent.width
                implicitHeight: Theme.actionTarget + 4
                Text {
                    objectName: "message-search-count"
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.search.results.length > 0
                          ? L10n.tr(root.search.totalMatches + " results", "Найдено: " + root.search.totalMatches)
                          : L10n.tr("Nothing found", "Ничего не найдено")
                    font: Theme.labelLarge
                    color: Theme.textSecondary
                }
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    VelmoIconButton {
                        objectName: "message-search-previous"
                        iconName: "back"
                        tooltip: L10n.tr("Previous match", "Предыдущее совпадение")
                        pressAction: root.search.hasPrevious ? function () { root.search.previousResult() } : null
                    }
                    VelmoIconButton {
                        objectName: "message-search-next"
                        iconName: "arrowDown"
                        tooltip: L10n.tr("Next match", "Следующее совпадение")
                        pressAction: root.search.hasNext ? function () { root.search.nextResult() } : null
                    }
                }
            }

            ListView {
                id: resultList
                objectName: "message-search-list"
                width: parent.width
                height: Math.min(contentHeight, root.windowHeight * 0.22)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.search.results
                Accessible.role: Accessible.List
                Accessible.name: L10n.tr("Search messages", "Поиск сообщений")

                delegate: T.ItemDelegate {
                    id: resultRow
                    required property var modelData
                    required property int index
                    objectName: "message-search-result-" + index
                    width: ListView.view.width
                    implicitHeight: Math.max(48, implicitContentHeight + 16)
                    leftPadding: 16
                    rightPadding: 16
                    hoverEnabled: true
                    text: modelData.snippet
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.snippet + ", " + modelData.time
                    Accessible.onPressAction: root.search.selectResult(resultRow.index)
                    onClicked: root.search.selectResult(index)

                    background: Rectangle {
                        color: resultRow.index === root.search.activeIndex ? Theme.accentSoft
                             : resultRow.hovered ? Theme.surfaceContainerHigh : "transparent"
                    }
                    contentItem: Item {
                        implicitHeight: Math.min(2, Math.max(1, Math.ceil(resultRow.modelData.snippet.length / 60))) * 20
                        Text {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.rightMargin: 64
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.StyledText
                            text: ConversationRules.highlightSnippet(resultRow.modelData.snippet,
                                                                     root.search.text, Theme.controlColor.toString())
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font: Theme.bodyMedium
                            color: Theme.textPrimary
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: resultRow.modelData.time
                            font: Theme.labelSmall
                            color: Theme.textMuted
                        }
                    }
                }

            }

            Item {
                width: parent.width
                height: root.search.canLoadMore ? loadMoreButton.implicitHeight + 8 : 0
                VelmoButton {
                    id: loadMoreButton
                    objectName: "message-search-load-more"
                    visible: root.search.canLoadMore
                    anchors.centerIn: parent
                    variant: "text"
                    enabled: !root.search.loadingMore
                    text: L10n.tr("Load earlier messages", "Загрузить более ранние сообщения")
                    onClicked: root.search.loadMore()
                }
            }
        }
    }
}
