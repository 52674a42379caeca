/*
 * Supplies the file dialogs with texts in the application's language. The override builds the
 * dialogs with a callback that takes the QML engine, finds its catalogue and turns it into a full
 * set of texts.
 */
#include "app/wiring/file_dialog_texts.h"

#include "core/platform/platform_providers.h"
#include "core/platform/quick_file_dialogs.h"
#include "l10n/localization.h"

namespace velmo::app {

platform::FileDialogTexts fileDialogTexts(const l10n::AppLocalizations& catalogue) {
  // Both strings go to the catalogue, which returns the text to use; fromUtf16() gets no length
  // and so relies on the literals' terminating zero.
  const auto tr = [&catalogue](const char16_t* en, const char16_t* ru) {
    return catalogue.text(QString::fromUtf16(en), QString::fromUtf16(ru));
  };
  // Designated initializers must follow the order in which FileDialogTexts declares its members,
  // so a new text goes in at its declared position.
  return {.openTitle = tr(u"Choose files", u"Выбрать файлы"),
          .saveTitle = tr(u"Save a copy", u"Сохранить копию"),
          .parentFolder = tr(u"Parent folder", u"Родительская папка"),
          .folder = tr(u"Folder", u"Папка"),
          .files = tr(u"Files", u"Файлы"),
          .fileType = tr(u"File type", u"Тип файлов"),
          .allFiles = tr(u"All files", u"Все файлы"),
          .fileName = tr(u"File name", u"Имя файла"),
          .open = tr(u"Open", u"Открыть"),
          .save = tr(u"Save", u"Сохранить"),
          .cancel = tr(u"Cancel", u"Отмена")};
}

state::Override localizedFileDialogsOverride() {
  return platform::fileDialogsProvider.overrideWith([](state::Ref&) -> std::shared_ptr<platform::FileDialogs> {
    return std::make_shared<platform::QuickFileDialogs>(platform::QuickFileDialogs::WindowSource{}, [](QQmlEngine* engine) {
      // The language is read when a dialog opens, so a dialog follows a change made before it.
      return fileDialogTexts(l10n::Localization::of(engine)->catalogue());
    });
  });
}

}  // namespace velmo::app
