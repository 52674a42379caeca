#include "core/platform/file_dialog_look.h"

#include <QAccessible>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>

namespace velmo::platform {
namespace {

// The toolkit's dialog items are made by its own QML; their attached Accessible properties are
// reached by name, resolved in the dialog's QML context (which imports QtQuick).
void setAccessible(QObject* object, QQmlContext* scope, const char* property, const QVariant& value) {
  if (object == nullptr || scope == nullptr) return;
  QQmlProperty(object, QStringLiteral("Accessible.") + QLatin1String(property), scope).write(value);
}

void setName(QObject* object, QQmlContext* scope, const QString& name) {
  if (!name.isEmpty()) setAccessible(object, scope, "name", name);
}

template <typename Found>
Found* firstInheriting(QObject* root, const char* className) {
  for (Found* child : root->findChildren<Found*>()) {
    if (child->inherits(className)) return child;
  }
  return nullptr;
}

QQuickItem* namedItem(QObject* root, const char* objectName) {
  return root->findChild<QQuickItem*>(QLatin1String(objectName));
}

// Each row is named after its file, as rows come (the list makes them as they scroll into view
// and anew for each folder). The dialog's context goes first when the dialog is destroyed, while
// its list still lets its rows go one by one: nothing is named once the context is gone.
void nameRows(QQuickItem* list, QQmlContext* scope) {
  auto* content = list->property("contentItem").value<QQuickItem*>();
  if (content == nullptr) return;
  const auto nameAll = [content, context = QPointer<QQmlContext>(scope)] {
    if (context.isNull() || !context->isValid()) return;
    for (QQuickItem* row : content->childItems()) {
      const QVariant file = row->property("fileName");
      if (file.isValid()) setName(row, context, file.toString());
    }
  };
  QObject::connect(content, &QQuickItem::childrenChanged, scope, nameAll);
  nameAll();
}

// The toolkit writes the labels and buttons of its footer in English: each of those texts is
// replaced by the application's. (Only the footer's: a folder in the path bar may well be called
// "Open".)
void relabelFooter(QObject* impl, const QList<std::pair<QString, QString>>& texts) {
  auto* footer = impl->property("footer").value<QQuickItem*>();
  if (footer == nullptr) return;
  for (QQuickItem* item : footer->findChildren<QQuickItem*>()) {
    if (!item->inherits("QQuickLabel") && !item->inherits("QQuickAbstractButton")) continue;
    const QString text = item->property("text").toString();
    for (const auto& [english, own] : texts) {
      if (text == english && !own.isEmpty()) item->setProperty("text", own);
    }
  }
}

// Sets every colour of an item's palette (the toolkit's controls inside read theirs from it).
void setPalette(QObject* item, const QPalette& colors) {
  auto* palette = item != nullptr ? item->property("palette").value<QObject*>() : nullptr;
  if (palette == nullptr) return;
  static constexpr std::pair<const char*, QPalette::ColorRole> roles[] = {
      {"window", QPalette::Window},         {"windowText", QPalette::WindowText},
      {"base", QPalette::Base},             {"alternateBase", QPalette::AlternateBase},
      {"text", QPalette::Text},             {"button", QPalette::Button},
      {"buttonText", QPalette::ButtonText}, {"brightText", QPalette::BrightText},
      {"light", QPalette::Light},           {"midlight", QPalette::Midlight},
      {"mid", QPalette::Mid},               {"dark", QPalette::Dark},
      {"shadow", QPalette::Shadow},         {"highlight", QPalette::Highlight},
      {"highlightedText", QPalette::HighlightedText}, {"placeholderText", QPalette::PlaceholderText},
      {"link", QPalette::Link},             {"linkVisited", QPalette::LinkVisited},
      {"toolTipBase", QPalette::ToolTipBase}, {"toolTipText", QPalette::ToolTipText}};
  static constexpr std::pair<const char*, QPalette::ColorGroup> groups[] = {
      {"active", QPalette::Active}, {"inactive", QPalette::Inactive}, {"disabled", QPalette::Disabled}};
  for (const auto& [groupName, group] : groups) {
    auto* colorGroup = palette->property(groupName).value<QObject*>();
    if (colorGroup == nullptr) continue;
    for (const auto& [roleName, role] : roles) colorGroup->setProperty(roleName, colors.color(group, role));
  }
}

// Sets the palette of the first items under `item` that have one: the toolkit's footer is a plain
// rectangle, through which its controls inherit nothing from the dialog.
void setPaletteBelow(QQuickItem* item, const QPalette& colors) {
  for (QQuickItem* child : item->childItems()) {
    if (child->property("palette").value<QObject*>() != nullptr) {
      setPalette(child, colors);
    } else {
      setPaletteBelow(child, colors);
    }
  }
}

void paint(QObject* impl, const QPalette& colors) {
  setPalette(impl, colors);
  // The footer is drawn in the light colour: its controls stand on that as their window.
  if (auto* footer = impl->property("footer").value<QQuickItem*>()) {
    QPalette onFooter = colors;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      onFooter.setColor(group, QPalette::Window, colors.color(group, QPalette::Light));
    setPaletteBelow(footer, onFooter);
  }
  // The folder bar's background is a rectangle that keeps its default white.
  if (QQuickItem* bar = firstInheriting<QQuickItem>(impl, "QQuickFolderBreadcrumbBar")) {
    if (auto* background = bar->property("background").value<QQuickItem*>())
      background->setProperty("color", colors.color(QPalette::Base));
  }
}

// The toolkit's dialogs shown over `window`: a dialog's own item is the window's child, not the
// FileDialog's.
QObjectList toolkitDialogsOf(QObject* window) {
  QObjectList found;
  if (window == nullptr) return found;
  for (QObject* child : window->children()) {
    if (child->inherits("QQuickFileDialogImpl")) found << child;
  }
  return found;
}

void nameParts(QObject* impl, const QString& title, bool saving, const FileDialogTexts& texts) {
  QQmlContext* scope = qmlContext(impl);
  if (scope == nullptr) return;
  setName(firstInheriting<QQuickItem>(impl, "QQuickPopupItem"), scope, title);
  if (QQuickItem* bar = firstInheriting<QQuickItem>(impl, "QQuickFolderBreadcrumbBar")) {
    setName(bar, scope, texts.folder);
    setName(bar->property("upButton").value<QQuickItem*>(), scope, texts.parentFolder);
    setName(bar->property("textField").value<QQuickItem*>(), scope, texts.folder);
  }
  if (QQuickItem* list = namedItem(impl, "fileDialogListView")) {
    setAccessible(list, scope, "role", int(QAccessible::List));
    setName(list, scope, texts.files);
    nameRows(list, scope);
    // Its scroll bar moves the same list.
    setName(firstInheriting<QQuickItem>(list, "QQuickScrollBar"), scope, texts.files);
  }
  if (QQuickItem* types = firstInheriting<QQuickItem>(impl, "QQuickComboBox")) {
    setName(types, scope, texts.fileType);
    // The box shows its choice in a read-only field of its own: one control, not two.
    setAccessible(types->property("contentItem").value<QQuickItem*>(), scope, "ignored", true);
  }
  setName(namedItem(impl, "fileNameTextField"), scope, texts.fileName);
  relabelFooter(impl, {{QStringLiteral("Filter"), texts.fileType},
                       {QStringLiteral("File name"), texts.fileName},
                       // The toolkit's save dialog accepts with an "Open" button as well.
                       {QStringLiteral("Open"), saving ? texts.save : texts.open},
                       {QStringLiteral("Save"), texts.save},
                       {QStringLiteral("Cancel"), texts.cancel}});
}

}  // namespace

void openFileDialogWithLook(QObject* dialog, const FileDialogLook& look) {
  if (dialog == nullptr) return;
  QObject* const window = dialog->parent();
  // QtQuick.Dialogs' FileDialog.SaveFile.
  const bool saving = dialog->property("fileMode").toInt() == 2;
  const QObjectList before = toolkitDialogsOf(window);
  QMetaObject::invokeMethod(dialog, "open");
  // A native dialog names its own parts and adds none here.
  for (QObject* impl : toolkitDialogsOf(window)) {
    if (before.contains(impl)) continue;
    // The toolkit leaves each dialog it showed in the window, hidden, until the window closes:
    // the shown dialog goes with the FileDialog that opened it.
    QObject::connect(dialog, &QObject::destroyed, impl, &QObject::deleteLater);
    nameParts(impl, dialog->property("title").toString(), saving, look.texts);
    if (look.palette) paint(impl, *look.palette);
  }
}

}  // namespace velmo::platform
