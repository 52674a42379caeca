#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

namespace velmo::controls {

// The control rules as QML sees them. Icon names and view statuses travel as their value
// names ("bellOff", "loading"), which QML can spell; unknown names fall back as documented
// per function.
class ControlRulesQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(VelmoControlRules)
  QML_SINGLETON
  Q_PROPERTY(QStringList iconNames READ iconNames CONSTANT)

 public:
  using QObject::QObject;

  QStringList iconNames() const;
  // "qrc:/assets/icons/icon-<asset>.svg" for a known name, else empty.
  Q_INVOKABLE QString iconSource(const QString& name) const;
  Q_INVOKABLE int iconButtonSide(int actionTarget, bool filled) const;
  Q_INVOKABLE QColor avatarColor(const QString& initials, bool dark) const;
  // Black or white, whichever reads better on `background`.
  Q_INVOKABLE QColor foregroundOn(const QColor& background) const;
  Q_INVOKABLE QString badgeText(int count) const;
  // The icon name a state view shows first, or empty for the progress indicator.
  Q_INVOKABLE QString stateViewIcon(const QString& status, const QString& icon, bool animationsDisabled) const;
  // "none", "clear" or "hint".
  Q_INVOKABLE QString searchSuffix(const QString& text, bool desktop, bool shortcutHint) const;
  Q_INVOKABLE QString searchShortcutHint(bool macOS) const;
  Q_INVOKABLE qreal bubbleRadius(bool desktop) const;
  // {topLeft, topRight, bottomRight, bottomLeft}.
  Q_INVOKABLE QVariantMap bubbleCorners(bool outgoing, bool groupedWithPrevious, bool groupedWithNext,
                                        bool desktop, bool rightToLeft) const;
  Q_INVOKABLE qreal bubbleMaxWidth(qreal available, bool desktop) const;
  Q_INVOKABLE qreal bubbleTopPadding(bool groupedWithPrevious) const;

  // Whether `item` is still part of a shown window's scene.
  Q_INVOKABLE bool isAttached(QQuickItem* item) const;
  // The item holding the keyboard focus in `item`'s window, or null. Dialogs note it when they
  // open, to hand the focus back when they close.
  Q_INVOKABLE QQuickItem* focusedItem(QQuickItem* item) const;
  // Hands the keyboard back when a popup (menu, dialog, form) has closed: to `opener`, the control
  // that held it when the popup opened, or to `fallback` (the row or field the popup served) when
  // the opener is gone or hidden. Leaves the focus alone where a shown popup holds it (one that the
  // closed popup's choice opened). True when the focus went to one of them.
  Q_INVOKABLE bool returnFocus(QQuickItem* opener, QQuickItem* fallback) const;
  // `item` when it is shown and enabled, else its nearest such ancestor that takes the keyboard
  // (a control in the Tab chain or a focus scope): where the focus goes back to after a dialog
  // whose opener was hidden meanwhile (a button that shows its progress instead). Null when none.
  Q_INVOKABLE QQuickItem* shownFocusTarget(QQuickItem* item) const;
  // Closes the popups of `surface` (and it, when it is one) and takes them out of the window's
  // overlay: what a surface made at run time does before it is destroyed (see releasePopups).
  Q_INVOKABLE void releasePopups(QObject* surface) const;
  // Gives the keyboard focus to the first shown heading (Accessible.role: Accessible.Heading) in
  // `root`'s tree, so that a screen reader starts a new page or step at its title. False when
  // there is none.
  Q_INVOKABLE bool focusFirstHeading(QQuickItem* root) const;
  // A menu that opened from the keyboard (or for a screen reader, which presses no pointer) gives
  // the keyboard to its first enabled entry, so that it is read out at once; after a pointer press
  // it leaves the entries alone, as it does when one already holds it. True when an entry took it.
  Q_INVOKABLE bool focusFirstEntry(QObject* menu) const;
  // Whether a shown item in `root`'s tree is an alert (Accessible.role: Accessible.AlertMessage):
  // an error or a warning notice that comes and goes.
  Q_INVOKABLE bool showsAlert(QQuickItem* root) const;
  // The value of `property` on the nearest of `item` and its ancestors that declares it with a
  // non-null object value, then its window; null when none does. Pages use it to find the navigation drawer and
  // the snack-bar host of the frame around them. Untyped, as the object's type is the caller's.
  Q_INVOKABLE QVariant nearestAncestorObject(QQuickItem* item, const QString& property) const;
};

}  // namespace velmo::controls
