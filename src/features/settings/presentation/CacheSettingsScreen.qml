import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Settings

// The storage page: the cache on this device with its breakdown and "Clear cache", the error card,
// the automatic cleanup policy, and what clearing keeps (images in memory, stored messages).
SettingsPage {
    id: root

    objectName: "cache-settings-screen"
    title: Theme.textScaleFactor > 1.3 ? L10n.tr("Storage", "Память")
                                       : L10n.tr("Storage usage", "Использование памяти")
    backToSettings: true

    CacheSettingsModel {
        id: storage
        page: root
    }

    // The dialogs belong to this page: when the page goes first, so do they, and their answers are
    // never acted on.
    function showDialog(component, properties, onAnswer) {
        const dialog = component.createObject(root, properties)
        dialog.finished.connect(function (confirmed) {
            const chosen = dialog.chosen
            dialog.destroy()
            onAnswer(confirmed, chosen)
        })
        dialog.open()
        return dialog
    }
    function chooseOption(kind) {
        const selected = kind === "limit" ? storage.limit : storage.retention
        let dialog = null
        const options = storage.options(kind).map(function (option) {
            return {
                key: option.key,
                label: option.label,
                checked: option.name === selected,
                choose: function () { if (dialog) dialog.choose(option.name) }
            }
        })
        dialog = showDialog(choiceDialog, {
            title: kind === "limit" ? L10n.tr("Cache limit", "Лимит кэша") : L10n.tr("Keep media", "Хранить медиа"),
            options: options
        }, function (confirmed, chosen) { if (confirmed && chosen.length > 0) storage.choose(kind, chosen) })
    }
    function clearCache() {
        storage.beginClear()
        showDialog(clearDialog, {}, function (confirmed) { if (confirmed) storage.confirmClear() })
    }

    Component {
        id: choiceDialog
        VelmoAlertDialog {
            id: dialog
            // Maps of `key`, `label`, `checked` and `choose` (a function).
            property var options: []
            property string chosen
            function choose(name) {
                chosen = name
                finish(true)
            }
            objectName: "cache-choice-dialog"
            cancelLabel: L10n.tr("Cancel", "Отмена")
            extraContent: Repeater {
                model: dialog.options
                delegate: VelmoRadioRow {
                    required property var modelData
                    objectName: modelData.key
                    title: L10n.text(modelData.label)
                    checked: modelData.checked
                    onChosen: modelData.choose()
                }
            }
        }
    }
    Component {
        id: clearDialog
        VelmoAlertDialog {
            property string chosen
            objectName: "cache-clear-dialog"
            title: L10n.tr("Clear cache?", "Очистить кэш?")
            text: L10n.tr("Messages and saved attachments will stay. Files currently in use will leave the cache after they are released. Files opened in another app are kept temporarily.",
                          "Сообщения и сохранённые вложения останутся. Используемые сейчас файлы будут удалены из кэша после освобождения. Файлы, открытые в другом приложении, временно сохранятся.")
            cancelLabel: L10n.tr("Cancel", "Отмена")
            confirmLabel: L10n.tr("Clear cache", "Очистить кэш")
        }
    }

    // The usage summary.
    SettingsSection {
        objectName: "cache-usage-summary"
        padding: 18

        Column {
            spacing: 12

            Item {
                width: parent.width
                implicitHeight: Math.max(tile.height, refreshButton.height)

                Rectangle {
                    id: tile
                    y: Math.round((parent.height - height) / 2)
                    width: 44
                    height: 44
                    radius: 12
                    color: Theme.accentSoft
                    VelmoIcon {
                        anchors.centerIn: parent
                        name: "archive"
                        size: 22
                        color: Theme.accent
                    }
                }
                VelmoIconButton {
                    id: refreshButton
                    objectName: "cache-refresh"
                    anchors.right: parent.right
                    y: Math.round((parent.height - height) / 2)
                    iconName: "refresh"
                    iconSize: 20
                    tooltip: L10n.tr("Refresh cache size", "Обновить размер кэша")
                    pressAction: storage.refreshEnabled ? function () { storage.refresh() } : null
                }
            }

            Column {
                width: parent.width
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: L10n.tr("Cache on this device", "Кэш на устройстве")
                    font: Theme.bodyMedium
                    color: Theme.textSecondary
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "cache-disk-size"
                    textFormat: Text.PlainText
                    // The figures arrive after the page is built: the name follows the text.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: parent.width
                    text: L10n.text(storage.diskSize)
                    font: VelmoType.font("headlineLarge", 0, 700)
                    color: Theme.textPrimary
                    wrapMode: Text.Wrap
                }
            }

            // The breakdown: a progress bar while measuring or working.
            Rectangle {
                id: progress
                objectName: "cache-progress"
                visible: storage.loading || storage.busy
                width: parent.width
                height: 4
                radius: 2
                color: Theme.accentSoft
                clip: true
                Accessible.role: Accessible.ProgressBar
                Accessible.name: L10n.tr("Storage usage", "Использование памяти")

                Rectangle {
                    id: runner
                    width: parent.width * 0.3
                    height: parent.height
                    radius: 2
                    color: Theme.accent
                    NumberAnimation on x {
                        running: progress.visible && !Theme.animationsDisabled
                        loops: Animation.Infinite
                        from: -runner.width
                        to: progress.width
                        duration: 1200
                    }
                }
            }
            Text {
                objectName: "cache-nothing-cached"
                textFormat: Text.PlainText
                visible: !progress.visible && storage.nothingCached
                width: parent.width
                text: L10n.tr("No cached files yet", "Кэш пока пуст")
                font: Theme.bodyMedium
                color: Theme.textSecondary
                wrapMode: Text.Wrap
            }
            Column {
                visible: !progress.visible && !storage.nothingCached
                width: parent.width
                spacing: 6

                Repeater {
                    model: [
                        { key: "cache-available-row", label: L10n.tr("Available to clear", "Можно очистить"),
                          size: L10n.text(storage.availableSize) },
                        { key: "cache-memory-row", label: L10n.tr("Images in memory", "Кэш изображений в памяти"),
                          size: L10n.text(storage.memoryOnlySize) },
                        { key: "cache-in-use-row", label: L10n.tr("Currently in use", "Используется сейчас"),
                          size: L10n.text(storage.inUseSize) }
                    ]
                    delegate: Flow {
                        required property var modelData
                        objectName: modelData.key
                        visible: modelData.size.length > 0
                        width: parent.width
                        spacing: 16
                        // The label at the start and the size at the end; under each other when
                        // they do not fit side by side.
                        readonly property bool _fits: rowLabel.implicitWidth + rowSize.implicitWidth + 16 <= width
                        Text {
                            id: rowLabel
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            width: parent._fits ? parent.width - rowSize.implicitWidth - 16 : parent.width
                            text: parent.modelData.label
                            font: Theme.bodyMedium
                            color: Theme.textSecondary
                            wrapMode: Text.Wrap
                        }
                        Text {
                            id: rowSize
                            objectName: "cache-row-size"
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: parent.modelData.size
                            font: Theme.bodyMedium
                            color: Theme.textPrimary
                        }
                    }
                }
            }

            VelmoButton {
                objectName: "cache-clear"
                variant: "filled"
                enabled: storage.clearEnabled
                text: L10n.tr("Clear cache", "Очистить кэш")
                onClicked: root.clearCache()
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: L10n.tr("Previously opened media is reused from the cache. Cleared copies can be recreated from attachments saved on this device.",
                              "Повторно открытые медиа берутся из кэша. После очистки копии восстановятся из сохранённых вложений на этом устройстве.")
                font: Theme.bodySmall
                color: Theme.textSecondary
                lineHeight: Theme.bodySmallLineHeight
                lineHeightMode: Text.FixedHeight
                wrapMode: Text.Wrap
            }
        }
    }

    SettingsSaveError {
        visible: storage.error.length > 0
        message: storage.error === "policy"
                 ? L10n.tr("Could not read or save cache preferences. Please try again.",
                           "Не удалось прочитать или сохранить настройки кэша. Попробуйте ещё раз.")
                 : L10n.tr("Could not update storage usage or complete the cache operation. Try again.",
                           "Не удалось обновить данные или завершить операцию с кэшем. Попробуйте ещё раз.")
        retry: function () { storage.retry() }
    }

    SettingsSection {
        objectName: "cache-policy-section"
        title: L10n.tr("Automatic cleanup", "Автоматическая очистка")
        SettingsRowGroup {
            SettingsRow {
                objectName: "cache-limit-row"
                iconName: "archive"
                title: L10n.tr("Maximum cache size", "Максимальный размер кэша")
                value: L10n.text(storage.limitLabel)
                description: L10n.tr("When the disk cache exceeds this limit, the least recently used copies are removed first. Files in use may temporarily exceed the limit.",
                                     "Если дисковый кэш превысит лимит, сначала удалятся давно не использовавшиеся копии. Активные файлы могут временно превышать лимит.")
                enabled: storage.policyEnabled
                action: function () { root.chooseOption("limit") }
            }
            Text {
                objectName: "cache-limit-description"
                textFormat: Text.PlainText
                leftPadding: 51
                rightPadding: 18
                bottomPadding: 14
                text: L10n.tr("When the disk cache exceeds this limit, the least recently used copies are removed first. Files in use may temporarily exceed the limit.",
                              "Если дисковый кэш превысит лимит, сначала удалятся давно не использовавшиеся копии. Активные файлы могут временно превышать лимит.")
                font: Theme.bodySmall
                color: Theme.textSecondary
                lineHeight: Theme.bodySmallLineHeight
                lineHeightMode: Text.FixedHeight
                wrapMode: Text.Wrap
            }
            SettingsRow {
                objectName: "cache-retention-row"
                iconName: "clock"
                title: L10n.tr("Keep unused media", "Хранить неиспользуемые медиа")
                value: L10n.text(storage.retentionLabel)
                description: L10n.tr("Measured from the last use. Automatic cleanup runs while the app is running.",
                                     "Срок отсчитывается от последнего использования. Автоочистка выполняется, пока приложение работает.")
                enabled: storage.policyEnabled
                action: function () { root.chooseOption("retention") }
            }
            Text {
                objectName: "cache-retention-description"
                textFormat: Text.PlainText
                leftPadding: 51
                rightPadding: 18
                bottomPadding: 14
                text: L10n.tr("Measured from the last use. Automatic cleanup runs while the app is running.",
                              "Срок отсчитывается от последнего использования. Автоочистка выполняется, пока приложение работает.")
                font: Theme.bodySmall
                color: Theme.textSecondary
                lineHeight: Theme.bodySmallLineHeight
                lineHeightMode: Text.FixedHeight
                wrapMode: Text.Wrap
            }
        }
    }

    SettingsSection {
        objectName: "cache-stored-data"
        padding: 18

        Column {
            spacing: 4

            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: L10n.tr("Images in memory", "Кэш изображений в памяти")
                font: Theme.bodyLarge
                color: Theme.textPrimary
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "cache-memory-size"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: L10n.text(storage.memorySize)
                font: VelmoType.font("titleMedium", 0, 600)
                color: Theme.textPrimary
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: L10n.tr("Speeds up image display and is released when memory is low.",
                              "Этот кэш ускоряет показ изображений и освобождается при нехватке оперативной памяти.")
                font: Theme.bodySmall
                color: Theme.textSecondary
                wrapMode: Text.Wrap
            }
            Item {
                width: parent.width
                height: 25
                Rectangle {
                    y: 12
                    width: parent.width
                    height: 1
                    color: Theme.border
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: L10n.tr("Messages and attachments", "Сообщения и вложения")
                font: Theme.bodyLarge
                color: Theme.textPrimary
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "cache-local-size"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: storage.localDataKnown
                width: parent.width
                text: L10n.text(storage.localDataSize)
                font: VelmoType.font("titleMedium", 0, 600)
                color: Theme.textPrimary
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: L10n.tr("Saved history and original attachments. Clearing the cache keeps this data.",
                              "Это сохранённая история и оригиналы вложений. Очистка кэша их не удаляет.")
                font: Theme.bodySmall
                color: Theme.textSecondary
                wrapMode: Text.Wrap
            }
        }
    }
}
