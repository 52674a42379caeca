/*
 * Gives QML a typed front to the shared control rules. Most calls forward to the plain functions
 * in velmo::controls and turn enums, optionals and structs into strings or maps, with an empty
 * string standing for no icon. The rest works on the live item tree: it finds a heading or alert
 * by accessible role, moves the keyboard focus into a page or menu, and hands it back after a
 * popup closes. The object keeps no state of its own, so the focus calls depend on what the window
 * and InputModality report at that moment.
 */
#include "core/controls/control_rules_qml.h"

#include "core/controls/popup_release.h"

#include "core/controls/control_rules.h"
#include "core/controls/icon_name.h"
#include "core/controls/input_modality.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

namespace velmo::controls {

// Yields the names that iconSource and stateViewIcon look up through fromValueName. The property
// is CONSTANT, but each read builds the list again.
QStringList ControlRulesQml::iconNames() const {
  QStringList names;
  for (VelmoIconName icon : icons::all()) names << icons::valueName(icon);
  return names;
}

QString ControlRulesQml::iconSource(const QString& name) const {
  const auto icon = icons::fromValueName(name);
  return icon ? QStringLiteral("qrc") + icons::resourcePath(*icon) : QString();
}

// The controls:: prefix matters in these forwarders: the member has the same name as the free
// function, so an unqualified call would find the member and recurse.
int ControlRulesQml::iconButtonSide(int actionTarget, bool filled) const {
  return controls::iconButtonSide(actionTarget, filled);
}

QColor ControlRulesQml::avatarColor(const QString& initials, bool dark) const {
  return VelmoAvatarColors::forInitials(initials, dark ? theme::Brightness::dark : theme::Brightness::light);
}

QColor ControlRulesQml::foregroundOn(const QColor& background) const {
  return theme::VelmoContrast::foregroundOn(background);
}

QString ControlRulesQml::badgeText(int count) const { return controls::badgeText(count); }

QString ControlRulesQml::stateViewIcon(const QString& status, const QString& icon, bool animationsDisabled) const {
  // Starts at empty, so a status other than "loading" or "error", such as a misspelled one, is
  // treated as an empty view.
  VelmoViewStatus value = VelmoViewStatus::empty;
  if (status == QLatin1String("loading")) value = VelmoViewStatus::loading;
  else if (status == QLatin1String("error")) value = VelmoViewStatus::error;
  const auto given = icons::fromValueName(icon);
  // Without a known icon the state view still shows something sensible.
  const auto shown = controls::stateViewIcon(value, given.value_or(VelmoIconName::info), animationsDisabled);
  return shown ? icons::valueName(*shown) : QString();
}

QString ControlRulesQml::searchSuffix(const QString& text, bool desktop, bool shortcutHint) const {
  switch (controls::searchSuffix(text, desktop, shortcutHint)) {
    case SearchSuffix::clear: return QStringLiteral("clear");
    case SearchSuffix::shortcutHint: return QStringLiteral("hint");
    case SearchSuffix::none: break;
  }
  return QStringLiteral("none");
}

QString ControlRulesQml::searchShortcutHint(bool macOS) const { return controls::searchShortcutHint(macOS); }

qreal ControlRulesQml::bubbleRadius(bool desktop) const { return controls::bubbleRadius(desktop); }

QVariantMap ControlRulesQml::bubbleCorners(bool outgoing, bool groupedWithPrevious, bool groupedWithNext,
                                           bool desktop, bool rightToLeft) const {
  // CornerRadii is a plain struct that QML cannot read, so its four values travel as a map keyed
  // by the corner names.
  const CornerRadii r = controls::bubbleCorners(outgoing, groupedWithPrevious, groupedWithNext, desktop, rightToLeft);
  return {{QStringLiteral("topLeft"), r.topLeft},
          {QStringLiteral("topRight"), r.topRight},
          {QStringLiteral("bottomRight"), r.bottomRight},
          {QStringLiteral("bottomLeft"), r.bottomLeft}};
}

qreal ControlRulesQml::bubbleMaxWidth(qreal available, bool desktop) const {
  return controls::bubbleMaxWidth(available, desktop);
}

qreal ControlRulesQml::bubbleTopPadding(bool groupedWithPrevious) const {
  return controls::bubbleTopPadding(groupedWithPrevious);
}

bool ControlRulesQml::isAttached(QQuickItem* item) const { return item && item->window(); }

namespace {

// The first shown item in paint order whose Accessible attached object gives it `role`.
QQuickItem* firstWithRole(QQuickItem* item, QAccessible::Role role) {
  // An invisible item ends the search of its whole subtree, so headings on hidden pages are not
  // found.
  if (!item->isVisible()) return nullptr;
  for (QObject* child : item->children()) {
    // Qt keeps the attached type private, so it is recognised by class name and its role is read
    // as a property.
    if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0 &&
        child->property("role").toInt() == role)
      return item;
  }
  // Depth first: an item is tested before its children, and one child's whole subtree before the
  // next sibling.
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = firstWithRole(child, role)) return found;
  return nullptr;
}

}  // namespace

bool ControlRulesQml::focusFirstHeading(QQuickItem* root) const {
  QQuickItem* heading = root ? firstWithRole(root, QAccessible::Heading) : nullptr;
  if (!heading) return false;
  heading->forceActiveFocus(Qt::OtherFocusReason);
  // Reports whether the focus really arrived, as a heading that was found may still refuse it.
  return heading->hasActiveFocus();
}

bool ControlRulesQml::focusFirstEntry(QObject* menu) const {
  // The menu is handled through its properties and itemAt alone, so no Qt Quick Controls type is
  // needed here.
  if (!menu || InputModality::instance().lastWasPointer()) return false;
  if (menu->property("currentIndex").toInt() >= 0) return false;
  const int count = menu->property("count").toInt();
  for (int i = 0; i < count; ++i) {
    QQuickItem* entry = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
    // Separators, disabled entries and hidden ones are passed over. With a separator in row 0, a
    // disabled entry in row 1 and a usable one in row 2, row 2 gets the focus.
    if (!entry || !entry->inherits("QQuickMenuItem") || !entry->isEnabled() || !entry->isVisible()) continue;
    // The index moves along with the focus, so that the menu's own arrow-key handling continues
    // from this entry.
    menu->setProperty("currentIndex", i);
    // The Tab reason makes Qt Quick Controls treat this as keyboard focus and set visualFocus.
    entry->forceActiveFocus(Qt::TabFocusReason);
    return entry->hasActiveFocus();
  }
  return false;
}

bool ControlRulesQml::showsAlert(QQuickItem* root) const {
  return root && firstWithRole(root, QAccessible::AlertMessage);
}

QQuickItem* ControlRulesQml::focusedItem(QQuickItem* item) const {
  return item && item->window() ? item->window()->activeFocusItem() : nullptr;
}

namespace {

// A control that can hold the keyboard again. The window's own root item is none: it held the
// keyboard only when nothing did (a dialog that had just closed left it there).
bool takesFocusBack(const QQuickItem* item) {
  return item && item->window() && item != item->window()->contentItem() && item->isVisible() && item->isEnabled();
}

// The item of the shown popup that `item` lies in (every shown popup's item is a child of the
// window's overlay), or none.
const QQuickItem* shownPopupOf(const QQuickItem* item) {
  const QQuickItem* content = item && item->window() ? item->window()->contentItem() : nullptr;
  // Climbs towards the window's root. The popup's item is the one whose parent is the overlay and
  // whose grandparent is the content item; ordinary page items reach the content item without
  // meeting an overlay.
  for (const QQuickItem* at = item; at && at != content; at = at->parentItem()) {
    const QQuickItem* parent = at->parentItem();
    if (parent && parent->parentItem() == content && parent->inherits("QQuickOverlay")) {
      // A popup whose focused item is already hidden counts as closed and does not keep the focus.
      return item->isVisible() ? at : nullptr;
    }
  }
  return nullptr;
}

}  // namespace

bool ControlRulesQml::returnFocus(QQuickItem* opener, QQuickItem* fallback) const {
  // The anchor only decides which window and which popup to look at; both candidates are tested
  // again in the loop.
  QQuickItem* anchor = takesFocusBack(opener) ? opener : fallback;
  QQuickWindow* window = anchor ? anchor->window() : nullptr;
  if (!window) return false;
  // Another popup that took the keyboard keeps it; the popup that holds the opener (a dialog
  // whose own file dialog just closed) hands it on.
  const QQuickItem* popup = shownPopupOf(window->activeFocusItem());
  // When a form's button opened a file dialog, the focus may fall back into the form. The form is
  // an ancestor of the button, so the handover goes on; an unrelated menu would stop it.
  if (popup && !popup->isAncestorOf(anchor)) return false;
  for (QQuickItem* target : {opener, fallback}) {
    if (!takesFocusBack(target)) continue;
    target->forceActiveFocus(Qt::PopupFocusReason);
    // An opener that looks usable but does not get the focus leaves the fallback its chance.
    if (target->hasActiveFocus()) return true;
  }
  return false;
}

QQuickItem* ControlRulesQml::shownFocusTarget(QQuickItem* item) const {
  const QQuickItem* content = item && item->window() ? item->window()->contentItem() : nullptr;
  for (QQuickItem* at = item; at && at != content; at = at->parentItem()) {
    // The item itself needs no Tab stop, but an ancestor does, or must be a focus scope. For a
    // hidden button in a plain row inside a focus scope, the row is skipped and the scope is
    // returned.
    const bool takesKeys = at == item || at->activeFocusOnTab() || (at->flags() & QQuickItem::ItemIsFocusScope);
    if (takesKeys && takesFocusBack(at)) return at;
  }
  return nullptr;
}

void ControlRulesQml::releasePopups(QObject* surface) const { controls::releasePopups(surface); }

QVariant ControlRulesQml::nearestAncestorObject(QQuickItem* item, const QString& property) const {
  const QByteArray name = property.toUtf8();
  for (QQuickItem* at = item; at; at = at->parentItem()) {
    const QVariant value = at->property(name.constData());
    if (!value.isValid()) continue;
    // A null or non-object value does not end the climb, so an outer frame can still supply the
    // object.
    if (QObject* object = value.value<QObject*>()) return QVariant::fromValue(object);
  }
  // The window itself may declare it (the main window is the host of every page).
  if (item && item->window()) {
    const QVariant value = item->window()->property(name.constData());
    if (QObject* object = value.isValid() ? value.value<QObject*>() : nullptr) return QVariant::fromValue(object);
  }
  // A typed null pointer reaches QML as null, whereas an invalid QVariant would arrive as
  // undefined.
  return QVariant::fromValue<QObject*>(nullptr);
}

}  // namespace velmo::controls

#include "moc_control_rules_qml.cpp"
