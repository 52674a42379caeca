pragma Singleton
import QtQml
import Velmo.L10n

// Texts in the language of this engine's catalogue. Every function reads the active language, so
// a binding that calls one is re-evaluated when the language changes.
QtObject {
    readonly property string localeName: Localization.localeName
    readonly property bool isRussian: Localization.isRussian

    // A fixed pair: the Russian text when the Russian catalogue is active, else the English one.
    function tr(en, ru) {
        return Localization.isRussian ? ru : en
    }

    // The same for a localizedText value handed over by a view model.
    function text(pair) {
        return Localization.isRussian ? pair.ru : pair.en
    }

    // The one text of an attachment that could not be read, stored or sent, wherever it shows.
    function attachmentFailure() {
        return tr("Couldn't read or save the attachment. Check access and try again.",
                  "Не удалось прочитать или сохранить вложение. Проверьте доступ и повторите попытку.")
    }

    // A file over the attachments' size limit (or an empty one).
    function attachmentSizeLimit() {
        return tr("Attachment must be between 1 byte and 25 MiB", "Размер вложения должен быть от 1 байта до 25 МиБ")
    }

    function unreadMessages(count) {
        return Localization.unreadMessages(count, Localization.localeName)
    }
    function chatPreviewAttachments(count) {
        return Localization.chatPreviewAttachments(count, Localization.localeName)
    }
    function chatPreviewFiles(count) {
        return Localization.chatPreviewFiles(count, Localization.localeName)
    }
    function chatPreviewAudioFiles(count) {
        return Localization.chatPreviewAudioFiles(count, Localization.localeName)
    }
    function chatPreviewImages(count) {
        return Localization.chatPreviewImages(count, Localization.localeName)
    }
    function chatPreviewVideos(count) {
        return Localization.chatPreviewVideos(count, Localization.localeName)
    }
    function mediaSelectionCount(count) {
        return Localization.mediaSelectionCount(count, Localization.localeName)
    }
    function attachmentsLeftOut(count, limit) {
        return Localization.attachmentsLeftOut(count, limit, Localization.localeName)
    }
    function colorName(key) {
        return Localization.colorName(key, Localization.localeName)
    }
}
