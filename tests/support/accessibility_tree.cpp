/*
 * Inspects a Qt Quick window through Qt's accessibility interfaces, both to list faults and to
 * find, dump or press nodes. Most functions go through walk(), which visits a parent before its
 * children and drops an unshown node together with its subtree. The structure check and the dump
 * repeat those rules in their own recursion, because they carry a dialog name or a depth down the
 * tree. Functions that query a window's tree switch accessibility on first.
 */
#include "accessibility_tree.h"

#include <QMetaEnum>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <functional>

namespace velmo::test {
namespace {

// isSignalConnected is protected; a pointer to it through a using-declaration is a pointer to
// QObject's own member, so it can be called on any object without a cast.
struct SignalPeek : QObject {
  using QObject::isSignalConnected;
};

// Finds the object behind QML's Accessible attached properties among the direct children. It is
// matched by class name because that type is private to Qt Quick; null means nothing was attached.
QObject* accessibleAttached(QObject* object) {
  if (!object) return nullptr;
  for (QObject* child : object->children())
    if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) return child;
  return nullptr;
}

// isVisible() already includes the ancestors, but opacity() is the item's own value. A child of a
// fully transparent item is still left out, because the callers stop at that parent and never
// reach the child.
bool isShown(QAccessibleInterface* node) {
  const QAccessible::State state = node->state();
  if (state.invisible) return false;
  if (auto* item = qobject_cast<QQuickItem*>(node->object())) {
    if (!item->isVisible() || item->opacity() <= 0) return false;
  }
  return true;
}

bool needsName(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Slider:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    // A scroll bar is a control too: it moves its view through its increase and decrease actions.
    case QAccessible::ScrollBar:
      return true;
    default:
      return false;
  }
}

// Narrower than needsName(): a check box, slider or text field without a press handler is not
// reported.
bool needsPressHandler(QAccessible::Role role) {
  return role == QAccessible::Button || role == QAccessible::MenuItem || role == QAccessible::PageTab ||
         role == QAccessible::Link;
}

// The three values go into one arg() call, so a "%1" inside a node's name is not taken for a
// placeholder. A button named Play with object name playButton reads "Button 'Play' (playButton)".
QString describe(QAccessibleInterface* node) {
  const QObject* object = node->object();
  return QStringLiteral("%1 '%2' (%3)")
      .arg(QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role())),
           node->text(QAccessible::Name),
           object ? (object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                                    : object->objectName())
                  : QStringLiteral("-"));
}

// The root is visited even when it is not shown; the shown test starts at its children. The depth
// limit ends the recursion should the interfaces ever form a cycle.
void walk(QAccessibleInterface* node, const std::function<void(QAccessibleInterface*)>& visit, int depth = 0) {
  if (!node || !node->isValid() || depth > 200) return;
  if (depth > 0 && !isShown(node)) return;
  visit(node);
  for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), visit, depth + 1);
}

// The texts of every password field that is hidden on screen (any item below the content).
void hiddenPasswords(QQuickItem* item, QStringList* found) {
  if (!item) return;
  const QVariant echo = item->property("echoMode");
  // Echo mode 0 is TextInput's normal, readable mode, so every other mode counts as hidden. An
  // item without the property gives an invalid QVariant and is passed over.
  if (echo.isValid() && echo.toInt() != 0 && item->inherits("QQuickTextInput")) {
    const QString text = item->property("text").toString();
    // An empty text must stay out: every string contains the empty string, so it would make each
    // node look like a leak.
    if (!text.isEmpty()) found->append(text);
  }
  for (QQuickItem* child : item->childItems()) hiddenPasswords(child, found);
}

// Gathers each way a node can hand out its content, since a field may mask its value yet repeat it
// in its name or description.
QStringList exposedTexts(QAccessibleInterface* node) {
  QStringList texts{node->text(QAccessible::Name), node->text(QAccessible::Description),
                    node->text(QAccessible::Value), node->text(QAccessible::Help)};
  if (QAccessibleTextInterface* text = node->textInterface())
    texts << text->text(0, text->characterCount());
  if (QAccessibleValueInterface* value = node->valueInterface()) texts << value->currentValue().toString();
  return texts;
}

// Qt reports every focus scope on the way to the focused item as focused too (they all hold
// active focus); only the innermost one counts as where the keyboard is.
bool focusScopeAround(QAccessibleInterface* node, QQuickWindow* window) {
  const auto* item = qobject_cast<const QQuickItem*>(node->object());
  return item && item->isFocusScope() && item->hasActiveFocus() && window->activeFocusItem() != item;
}

}  // namespace

bool handlesPressAction(QObject* object) {
  // Qt runs an item's own accessiblePressAction() when no press handler is connected.
  if (object && object->metaObject()->indexOfMethod("accessiblePressAction()") >= 0) return true;
  QObject* attached = accessibleAttached(object);
  if (!attached) return false;
  // indexOfSignal() counts over the whole class hierarchy, inherited methods included, which is
  // the index method() expects below.
  const int index = attached->metaObject()->indexOfSignal("pressAction()");
  if (index < 0) return false;
  const auto connected = &SignalPeek::isSignalConnected;
  return (attached->*connected)(attached->metaObject()->method(index));
}

QStringList accessibilityProblems(QQuickWindow* window) {
  QAccessible::setActive(true);
  QStringList problems;
  // A missing window is itself a problem, so a test that failed to create one cannot pass with an
  // empty list.
  if (!window) return {QStringLiteral("no window")};
  QStringList passwords;
  hiddenPasswords(window->contentItem(), &passwords);
  int focused = 0;
  QStringList focusedNodes;
  walk(QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface* node) {
    const QAccessible::Role role = node->role();
    const QAccessible::State state = node->state();
    if (needsName(role) && node->text(QAccessible::Name).trimmed().isEmpty())
      problems << describe(node) + QStringLiteral(": no name");
    if (needsPressHandler(role) && !state.disabled && !handlesPressAction(node->object()))
      problems << describe(node) + QStringLiteral(": the press action does nothing");
    for (const QString& text : exposedTexts(node)) {
      for (const QString& password : passwords) {
        if (text.contains(password)) {
          problems << describe(node) + QStringLiteral(": exposes a hidden password");
          // Leaves only the password loop: one text is reported once however many passwords it
          // holds, but a node leaking through both name and value is listed twice.
          break;
        }
      }
    }
    // The window's own node may report focus alongside the item inside it, so it is not counted.
    if (state.focused && node->object() != window && !focusScopeAround(node, window)) {
      ++focused;
      focusedNodes << describe(node);
    }
  });
  if (focused > 1) problems << QStringLiteral("several nodes report the focus: ") + focusedNodes.join(QStringLiteral(", "));
  return problems;
}

QStringList accessibilityStructureProblems(QQuickWindow* window) {
  QAccessible::setActive(true);
  if (!window) return {QStringLiteral("no window")};
  QStringList problems;
  // A std::function, because the lambda has to call itself by name.
  std::function<void(QAccessibleInterface*, const QString*, int)> visit = [&](QAccessibleInterface* node,
                                                                               const QString* dialogName, int depth) {
    if (!node || !node->isValid() || depth > 200) return;
    if (depth > 0 && !isShown(node)) return;
    const QAccessible::Role role = node->role();
    const QString name = node->text(QAccessible::Name);
    const bool popup = role == QAccessible::Dialog || role == QAccessible::PopupMenu;
    const bool container = popup || role == QAccessible::List || role == QAccessible::PageTabList;
    if (container && name.trimmed().isEmpty()) problems << describe(node) + QStringLiteral(": no name");
    // Two nested popups without names also match here, so the inner one gets both messages.
    if (popup && dialogName && *dialogName == name)
      problems << describe(node) + QStringLiteral(": inside a dialog or menu of the same name");
    // A popup passes down its own name, and a list or tab list clears it. A menu "Sort" directly
    // in a dialog "Sort" is reported; with a list between them it is not. The pointer refers to
    // this call's local name, which outlives the recursion below.
    const QString* inside = popup ? &name : (container ? nullptr : dialogName);
    for (int i = 0; i < node->childCount(); ++i) visit(node->child(i), inside, depth + 1);
  };
  visit(QAccessible::queryAccessibleInterface(window), nullptr, 0);
  return problems;
}

// ADD_FAILURE() does not end the test, so a caller that cannot go on must check the result.
bool expectAccessibleTree(QQuickWindow* window, const QString& where) {
  const QStringList problems = accessibilityProblems(window);
  for (const QString& problem : problems)
    ADD_FAILURE() << (where.isEmpty() ? QString() : where + QStringLiteral(": ")).toStdString() << problem.toStdString();
  return problems.isEmpty();
}

QAccessibleInterface* findAccessible(QQuickWindow* window, QAccessible::Role role, const QString& name) {
  QAccessible::setActive(true);
  QAccessibleInterface* found = nullptr;
  walk(QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface* node) {
    // walk() has no early exit, so the test on found keeps later matches from replacing the first.
    // The name must match exactly, spaces included.
    if (!found && node->role() == role && node->text(QAccessible::Name) == name) found = node;
  });
  return found;
}

// The list starts with the window's own node. Qt's accessibility cache owns the interfaces: don't
// delete them or use them after their objects are gone.
QList<QAccessibleInterface*> shownAccessibleNodes(QQuickWindow* window) {
  QAccessible::setActive(true);
  QList<QAccessibleInterface*> nodes;
  walk(QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface* node) { nodes << node; });
  return nodes;
}

QString dumpAccessibleTree(QQuickWindow* window) {
  QAccessible::setActive(true);
  QString out;
  std::function<void(QAccessibleInterface*, int)> dump = [&](QAccessibleInterface* node, int depth) {
    if (!node || !node->isValid() || depth > 200) return;
    if (depth > 0 && !isShown(node)) return;
    out += QString(depth * 2, QLatin1Char(' ')) + describe(node) + QLatin1Char('\n');
    for (int i = 0; i < node->childCount(); ++i) dump(node->child(i), depth + 1);
  };
  dump(QAccessible::queryAccessibleInterface(window), 0);
  return out;
}

// True means the action was offered and invoked, not that any QML handler ran;
// handlesPressAction() answers that.
bool pressAccessible(QAccessibleInterface* node) {
  if (!node) return false;
  QAccessibleActionInterface* actions = node->actionInterface();
  if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
  actions->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

}  // namespace velmo::test
