/*
 * Gives a text field an accessible node that reports hidden text as bullets and takes its name and
 * description from a helper object. Each helper enters its field in a shared table; the factory
 * installed in Qt makes a ProtectedTextInterface for the fields found there and leaves other
 * objects to the next factory. The interface keeps no copy of the field's data: it reads the
 * properties at each query and finds the helper through of(). A field must be in the table before
 * its interface is made, so setField() registers first and then drops an interface of another
 * kind.
 */
#include "protected_text_accessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QHash>
#include <QQuickWindow>

namespace velmo::controls {
namespace {

// Keyed by the field's address and owning neither side. Entries must be removed when the field or
// the helper goes, or a later object at the same address would be taken for a registered field.
QHash<const QObject*, ProtectedTextAccessibility*>& registry() {
  static QHash<const QObject*, ProtectedTextAccessibility*> fields;
  return fields;
}

// An object without an echoMode property reads as 0 and so counts as showing its text.
bool textHidden(const QObject* field) {
  // TextInput.Normal is 0; NoEcho, Password and PasswordEchoOnEdit all hide the text.
  return field->property("echoMode").toInt() != 0;
}

// Qt Quick keeps the attached Accessible object as a direct child of the item, where it is
// recognised by its class name.
QObject* attachedAccessible(const QObject* object) {
  for (QObject* child : object->children())
    if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) return child;
  return nullptr;
}

// Whether Qt Quick exposes this item as a node of its own (the rule it applies to the children
// of the field's ancestors, so that parent and children agree).
bool exposedItem(const QQuickItem* item) {
  if (QObject* attached = attachedAccessible(item)) return !attached->property("ignored").toBool();
  return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// An item that is not exposed is replaced by its exposed descendants, in order: a plain Item
// holding two Texts adds both Texts. The search stops at an exposed item, which answers for its
// own children, and an invisible item hides its whole subtree.
void exposedChildren(const QQuickItem* item, QList<QQuickItem*>* found) {
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible()) continue;
    if (exposedItem(child))
      found->append(child);
    else
      exposedChildren(child, found);
  }
}

class ProtectedTextInterface : public QAccessibleObject,
                               public QAccessibleTextInterface,
                               public QAccessibleActionInterface {
 public:
  explicit ProtectedTextInterface(QQuickItem* field) : QAccessibleObject(field) {}

  QQuickItem* item() const { return qobject_cast<QQuickItem*>(object()); }

  QWindow* window() const override { return item() ? item()->window() : nullptr; }

  // The upward counterpart of exposedChildren(): plain containers are skipped until an exposed
  // ancestor is found.
  QAccessibleInterface* parent() const override {
    QQuickItem* field = item();
    if (!field) return nullptr;
    QQuickWindow* window = field->window();
    QQuickItem* content = window ? window->contentItem() : nullptr;
    for (QQuickItem* p = field->parentItem(); p; p = p->parentItem()) {
      // The window stands in for its root item, so reaching the root, or an item without a parent,
      // answers with the window's node.
      if (p == content || !p->parentItem()) return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
      if (exposedItem(p)) return QAccessible::queryAccessibleInterface(p);
    }
    return nullptr;
  }
  int childCount() const override { return children().size(); }
  QAccessibleInterface* child(int index) const override {
    const QList<QQuickItem*> items = children();
    return index >= 0 && index < items.size() ? QAccessible::queryAccessibleInterface(items[index]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // An interface whose object is not an item casts to null, which is never in the list, and
    // gives -1.
    return child ? children().indexOf(qobject_cast<QQuickItem*>(child->object())) : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (QQuickItem* c : children()) {
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(c);
      if (node && node->rect().contains(x, y)) return node;
    }
    return nullptr;
  }

  QAccessible::Role role() const override { return QAccessible::EditableText; }

  QAccessible::State state() const override {
    QAccessible::State state;
    QQuickItem* field = item();
    // The base class tracks the object with a guarded pointer, so an interface that outlives its
    // field gets null here and reports itself invalid.
    if (!field) {
      state.invalid = true;
      return state;
    }
    state.focusable = true;
    state.editable = true;
    state.focused = field->hasActiveFocus();
    state.passwordEdit = textHidden(field);
    state.invisible = !field->isVisible();
    state.disabled = !field->isEnabled();
    state.readOnly = field->property("readOnly").toBool();
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    QQuickItem* field = item();
    // The helper can go while the interface lives on. The name and description are then empty, but
    // the value still goes through exposedText() and stays masked.
    ProtectedTextAccessibility* helper = ProtectedTextAccessibility::of(field);
    if (!field) return {};
    switch (kind) {
      case QAccessible::Name:
        return helper ? helper->label() : QString();
      case QAccessible::Description:
        return helper ? helper->description() : QString();
      case QAccessible::Value:
        return ProtectedTextAccessibility::exposedText(field);
      default:
        return {};
    }
  }
  // Requests to replace the text through this interface are ignored.
  void setText(QAccessible::Text, const QString&) override {}

  // Accessibility works in screen coordinates, so the field's bounds go from item to scene and
  // then to global. Without a window there is no such position and the result is empty.
  QRect rect() const override {
    QQuickItem* field = item();
    if (!field || !field->window()) return {};
    const QRectF scene = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
    const QPoint origin = field->window()->mapToGlobal(scene.topLeft().toPoint());
    return QRect(origin, scene.size().toSize());
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast has to come before the conversion to void*: with several base classes, each base
    // may sit at a different address, and the caller treats the pointer as exactly the interface
    // it asked for.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return QAccessibleObject::interface_cast(type);
  }

  // ---- text: selection and caret of the field, characters as exposed ----
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  // No selection is reported, and calls that would change one do nothing.
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return item() ? item()->property("cursorPosition").toInt() : 0; }
  void setCursorPosition(int position) override {
    if (item()) item()->setProperty("cursorPosition", position);
  }
  // Offsets count from 0 with the end excluded, and an end past the text is cut off. For a hidden
  // field of six characters, 1 to 3 gives two bullets, and 4 to 99 gives the last two.
  QString text(int start, int end) const override {
    const QString all = item() ? ProtectedTextAccessibility::exposedText(item()) : QString();
    if (start < 0 || end < start) return {};
    return all.mid(start, end - start);
  }
  // Counts the exposed text, so that the length agrees with what text() returns.
  int characterCount() const override {
    return item() ? ProtectedTextAccessibility::exposedText(item()).size() : 0;
  }
  // Character geometry is not provided: the rectangle is empty, and a point maps to no offset.
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

  // ---- actions ----
  QStringList actionNames() const override { return {setFocusAction()}; }
  // Focus is the one action offered; other names are ignored.
  void doAction(const QString& name) override {
    if (name == setFocusAction() && item()) item()->forceActiveFocus(Qt::OtherFocusReason);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QList<QQuickItem*> children() const {
    QList<QQuickItem*> found;
    if (item()) exposedChildren(item(), &found);
    return found;
  }
};

QAccessibleInterface* protectedTextFactory(const QString&, QObject* object) {
  // Null tells Qt to go on to the next factory, so fields without a helper keep their usual
  // interface.
  if (!registry().contains(object)) return nullptr;
  if (auto* field = qobject_cast<QQuickItem*>(object)) return new ProtectedTextInterface(field);
  return nullptr;
}

}  // namespace

ProtectedTextAccessibility::ProtectedTextAccessibility(QObject* parent) : QObject(parent) {
  // Installed once, after Qt Quick's own factory (QML already runs here): the most recently
  // installed factory is asked first.
  static const bool installed = [] {
    QAccessible::installFactory(protectedTextFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

ProtectedTextAccessibility::~ProtectedTextAccessibility() {
  // Another helper may have taken over the same field since, and its entry must stay.
  if (_registered && registry().value(_registered) == this) registry().remove(_registered);
}

// Moves the helper from its old field to the new one; null only unregisters. The old entry is
// removed before _registered changes, since that holds its key.
void ProtectedTextAccessibility::setField(QQuickItem* field) {
  if (_field == field) return;
  if (_registered && registry().value(_registered) == this) registry().remove(_registered);
  _registered = nullptr;
  _field = field;
  if (field) {
    _registered = field;
    // Replaces the entry of any earlier helper for this field, so the latest one answers.
    registry().insert(field, this);
    // A field that goes before its helper leaves no entry behind.
    connect(field, &QObject::destroyed, this, [this, field] {
      // The field is being destroyed, so its address serves only as a key here. The connection
      // outlasts a move to another field, hence both comparisons before anything is cleared.
      if (registry().value(field) == this) registry().remove(field);
      if (_registered == field) _registered = nullptr;
    });
    // An interface Qt Quick made for the field before it was registered is dropped, so that the
    // next query makes this one.
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(field);
        existing && !dynamic_cast<ProtectedTextInterface*>(existing))
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
  }
  emit fieldChanged();
}

void ProtectedTextAccessibility::setLabel(const QString& label) {
  if (_label == label) return;
  _label = label;
  emit labelChanged();
  // The new label is already stored, so a client that reads the name in response to the event gets
  // the new one. Nothing is sent while no assistive client is active.
  if (_field && QAccessible::isActive()) {
    QAccessibleEvent event(_field.data(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void ProtectedTextAccessibility::setDescription(const QString& description) {
  if (_description == description) return;
  _description = description;
  emit descriptionChanged();
  if (_field && QAccessible::isActive()) {
    QAccessibleEvent event(_field.data(), QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
  }
}

// Gives null for a field that has no entry, so callers have to check.
ProtectedTextAccessibility* ProtectedTextAccessibility::of(const QObject* field) { return registry().value(field); }

QString ProtectedTextAccessibility::exposedText(const QObject* field) {
  if (!field) return {};
  const QString text = field->property("text").toString();
  // One bullet stands for each UTF-16 unit, so "abc" becomes three bullets and the field's cursor
  // positions still fit the exposed text. The length itself is not hidden.
  return textHidden(field) ? QString(text.size(), QChar(0x2022)) : text;
}

}  // namespace velmo::controls

#include "moc_protected_text_accessibility.cpp"
