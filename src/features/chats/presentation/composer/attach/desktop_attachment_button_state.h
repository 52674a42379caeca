#pragma once

#include "core/async/timers.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::chats {

// What the desktop attach button decides: whether its menu of sources is open, and the short
// delay before it closes once the pointer left both the button and the menu, so that the pointer
// can travel from the button into the menu. The delay runs on the timer service of the provider
// scope.
class DesktopAttachmentButtonState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // Whether attaching is possible now; without it the menu never opens.
  Q_PROPERTY(bool attachEnabled READ attachEnabled WRITE setAttachEnabled NOTIFY attachEnabledChanged)
  Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuOpenChanged)

 public:
  static constexpr qint64 kCloseDelayMs = 250;

  explicit DesktopAttachmentButtonState(QObject* parent = nullptr);
  // Tests give the timers directly.
  explicit DesktopAttachmentButtonState(std::shared_ptr<async::TimerService> timers, QObject* parent = nullptr);

  void classBegin() override {}
  void componentComplete() override;

  bool attachEnabled() const { return _attachEnabled; }
  void setAttachEnabled(bool enabled);
  bool menuOpen() const { return _menuOpen; }
  bool closePending() const { return _close.isActive(); }

  // Hover, a long press, a secondary click, the Menu key or Shift+F10.
  Q_INVOKABLE void openMenu();
  // The pointer left the button or a menu item.
  Q_INVOKABLE void scheduleClose();
  // The pointer entered a menu item.
  Q_INVOKABLE void cancelClose();
  // The menu closed by itself (Escape, a click outside).
  Q_INVOKABLE void menuClosed();
  // A click: the menu closes and any files are picked.
  Q_INVOKABLE void press();
  // A menu item: "visual", "files", "music" or "clipboard".
  Q_INVOKABLE void choose(const QString& source);

 signals:
  void attachEnabledChanged();
  void menuOpenChanged();
  void attachRequested();
  void chooseRequested(const QString& source);

 private:
  void setMenuOpen(bool open);

  std::shared_ptr<async::TimerService> _timers;
  async::TimerHandle _close;
  bool _attachEnabled = false;
  bool _menuOpen = false;
};

}  // namespace velmo::chats
