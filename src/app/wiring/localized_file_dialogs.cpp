#include "app/wiring/localized_file_dialogs.h"

#include "core/platform/platform_providers.h"
#include "core/platform/quick_file_dialogs.h"
#include "core/theme/theme.h"
#include "l10n/localization.h"

namespace velmo::app {

platform::FileDialogTexts fileDialogTexts(const l10n::AppLocalizations& catalogue) {
  const auto tr = [&catalogue](const char16_t* en, const char16_t* ru) {
    return catalogue.text(QString::fromUtf16(en), QString::fromUtf16(ru));
  };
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

QPalette fileDialogPalette(const theme::Theme& theme) {
  QPalette palette;
  const auto all = [&palette](QPalette::ColorRole role, const QColor& color) { palette.setColor(role, color); };
  all(QPalette::Window, theme.surface());
  all(QPalette::Base, theme.field());
  all(QPalette::AlternateBase, theme.surfaceRaised());
  // The header, the footer and the rows' backgrounds; the buttons, the type box and the folder
  // bar's outline stand out from them.
  all(QPalette::Light, theme.surfaceRaised());
  all(QPalette::Button, theme.border());
  all(QPalette::Midlight, theme.border());
  all(QPalette::Mid, theme.border());
  // The dialog's frame and the type box's arrows.
  all(QPalette::Dark, theme.textMuted());
  all(QPalette::Shadow, Qt::black);
  all(QPalette::Highlight, theme.accent());
  // The current row is drawn on a light tint of the highlight, not on the highlight itself.
  all(QPalette::HighlightedText, theme.textPrimary());
  all(QPalette::Link, theme.controlColor());
  all(QPalette::LinkVisited, theme.controlColor());
  all(QPalette::PlaceholderText, theme.textMuted());
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText}) {
    all(role, theme.textPrimary());
    palette.setColor(QPalette::Disabled, role, theme.textMuted());
  }
  palette.setColor(QPalette::Disabled, QPalette::HighlightedText, theme.textMuted());
  return palette;
}

platform::FileDialogLook fileDialogLook(QQmlEngine* engine) {
  return {.texts = fileDialogTexts(l10n::Localization::of(engine)->catalogue()),
          .palette = fileDialogPalette(*theme::Theme::of(engine))};
}

state::Override localizedFileDialogsOverride() {
  return platform::fileDialogsProvider.overrideWith([](state::Ref&) -> std::shared_ptr<platform::FileDialogs> {
    // Read as each dialog opens, so a dialog follows a change of language or theme made before.
    return std::make_shared<platform::QuickFileDialogs>(platform::QuickFileDialogs::WindowSource{}, &fileDialogLook);
  });
}

}  // namespace velmo::app
