pragma Singleton
import QtQuick
import Velmo.L10n

// The texts of an editor's inline notice, by key: the input's own ("draftSize", "messageLength",
// "pasteRejected", "formattingRemoved") and the composer's send failures ("offline",
// "saveFailed"). Empty for any other key.
QtObject {
    function text(notice) {
        switch (notice) {
        case "draftSize": return L10n.tr("This fragment is too large for the editor. Paste smaller parts.",
                                         "Фрагмент слишком большой для редактора. Вставьте его меньшими частями.")
        case "messageLength": return L10n.tr("Use no more than 4000 characters.", "Не более 4000 символов в сообщении.")
        case "pasteRejected": return L10n.tr("Pasting media is unavailable. Use text only.",
                                             "Вставка медиа недоступна. Можно вставить текст.")
        case "formattingRemoved": return L10n.tr("Unsupported formatting was removed; text is preserved.",
                                                 "Неподдерживаемое форматирование удалено; текст сохранён.")
        case "offline": return L10n.tr("Unavailable offline. Your draft is kept; you can try again.",
                                       "Недоступно без сети. Черновик сохранён — можно повторить.")
        case "saveFailed": return L10n.tr("Couldn't save the message. Your draft is kept; try again.",
                                          "Не удалось сохранить сообщение. Черновик сохранён — попробуйте ещё раз.")
        }
        return ""
    }
}
