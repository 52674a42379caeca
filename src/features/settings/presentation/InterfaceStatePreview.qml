pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The view-state sample: chips for loading, empty and error over a state view of the chosen
// status; the error's "Try again" goes back to the empty state. Reports `statusRequested(status)`.
Column {
    id: root

    property string status: "empty"

    signal statusRequested(string status)

    spacing: 12

    readonly property var _labels: ({
        loading: L10n.tr("Loading", "Загрузка"),
        empty: L10n.tr("Empty", "Пусто"),
        error: L10n.tr("Error", "Ошибка")
    })

    Flow {
        width: root.width
        spacing: 8

        Repeater {
            model: ["loading", "empty", "error"]

            VelmoChoiceChip {
                required property string modelData
                objectName: "preview-status-" + modelData
                text: root._labels[modelData]
                selected: root.status === modelData
                onClicked: root.statusRequested(modelData)
            }
        }
    }

    VelmoStateView {
        objectName: "preview-state-view"
        width: root.width
        height: 220
        status: root.status
        iconName: "chat"
        title: root.status === "loading" ? L10n.tr("Loading", "Загрузка")
             : root.status === "error" ? L10n.tr("Couldn’t load the data", "Не удалось загрузить данные")
             : L10n.tr("It’s quiet here", "Здесь пока тихо")
        message: root.status === "loading" ? L10n.tr("Getting things ready…", "Готовим всё необходимое…")
               : root.status === "error" ? L10n.tr("Please try again.", "Попробуйте ещё раз.")
               : L10n.tr("Choose a chat or start a new conversation.", "Выберите чат или начните новый разговор.")
        actionLabel: root.status === "error" ? L10n.tr("Try again", "Повторить") : ""
        action: root.status === "error" ? function () { root.statusRequested("empty") } : null
    }
}
