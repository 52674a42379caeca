#pragma once

#include "app/app_destination.h"
#include "app/search_focus_node.h"
#include "core/platform/accessibility_settings.h"
#include "core/platform/target_platform.h"
#include "core/session/client_session.h"
#include "core/state/subscription.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <memory>

namespace velmo::theme {
class Theme;
}

namespace velmo::app {

class RouterPresenter;

// The state and rules of the signed-in shell (AppLayout.qml declares the view): the arrangement
// for the platform and the width, the current destination, navigation between destinations with
// the focus remembered per destination, the chat search focus and the account shown on the rail.
// Lives as long as the shell.
class AppLayoutModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // The layout's root item: its window's focus is remembered and restored.
  Q_PROPERTY(QQuickItem* host READ host WRITE setHost NOTIFY hostChanged)
  Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)
  // Set once the model knows the arrangement (complete, and given a width): pages are made after
  // that, so they see the frame they will be shown in.
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

  Q_PROPERTY(Arrangement arrangement READ arrangement NOTIFY layoutChanged)
  Q_PROPERTY(bool showRail READ showRail NOTIFY layoutChanged)
  Q_PROPERTY(bool showDrawer READ showDrawer NOTIFY layoutChanged)
  Q_PROPERTY(bool showTopBar READ showTopBar NOTIFY layoutChanged)
  Q_PROPERTY(bool showBottomBar READ showBottomBar NOTIFY layoutChanged)
  Q_PROPERTY(bool applyBottomInset READ applyBottomInset NOTIFY layoutChanged)
  Q_PROPERTY(bool atRoot READ atRoot NOTIFY layoutChanged)
  Q_PROPERTY(int currentDestination READ currentDestination NOTIFY layoutChanged)
  Q_PROPERTY(qreal railWidth READ railWidth NOTIFY layoutChanged)
  Q_PROPERTY(bool bottomBarIconsOnly READ bottomBarIconsOnly NOTIFY layoutChanged)
  Q_PROPERTY(bool highContrast READ highContrast NOTIFY layoutChanged)

  // [{index, iconName, english, russian, path}] in destination order.
  Q_PROPERTY(QVariantList destinations READ destinations CONSTANT)
  // Indices of the bottom bar's destinations, in its order.
  Q_PROPERTY(QList<int> mobileDestinations READ mobileDestinations CONSTANT)
  Q_PROPERTY(velmo::app::SearchFocusNode* searchFocusNode READ searchFocusNode CONSTANT)
  // The signed-in profile's initials ("V" without a profile) and its accessibility label (the
  // display name, "Velmo" without a profile).
  Q_PROPERTY(QString accountInitials READ accountInitials NOTIFY accountChanged)
  Q_PROPERTY(QString accountLabel READ accountLabel NOTIFY accountChanged)

 public:
  enum class Arrangement { WideDesktop, CompactDesktop, Mobile };
  Q_ENUM(Arrangement)

  // Below this width a desktop layout is compact.
  static constexpr qreal compactBelow = 760;
  static Arrangement arrangementFor(bool desktop, qreal availableWidth);
  // 72 × the text scale clamped to 1..2.
  static qreal railWidthFor(qreal textScaleFactor);
  // The bottom bar drops its labels when the text scale makes 10 px text larger than 13 px.
  static bool bottomBarIconsOnlyFor(qreal textScaleFactor);
  // The bottom bar's destinations, in its order.
  static const std::array<AppDestination, 4>& bottomBarDestinations();

  explicit AppLayoutModel(QObject* parent = nullptr);
  ~AppLayoutModel() override;

  QQuickItem* host() const { return _host; }
  void setHost(QQuickItem* host);
  qreal availableWidth() const { return _width; }
  void setAvailableWidth(qreal width);
  bool ready() const { return _complete && _width > 0; }

  Arrangement arrangement() const { return _arrangement; }
  bool showRail() const { return _arrangement == Arrangement::WideDesktop; }
  bool showDrawer() const { return _arrangement == Arrangement::CompactDesktop; }
  bool showTopBar() const;
  bool showBottomBar() const { return _arrangement == Arrangement::Mobile && _atRoot; }
  bool applyBottomInset() const { return _arrangement != Arrangement::Mobile || !_atRoot; }
  bool atRoot() const { return _atRoot; }
  int currentDestination() const { return int(_current); }
  qreal railWidth() const;
  bool bottomBarIconsOnly() const;
  bool highContrast() const;
  QVariantList destinations() const;
  QList<int> mobileDestinations() const;
  SearchFocusNode* searchFocusNode() const { return _searchFocus; }
  QString accountInitials() const;
  QString accountLabel() const;

  // Switches to the destination's branch (its last page), remembering the focus of the current
  // destination and restoring the one remembered for the requested one. The current destination
  // changes nothing.
  Q_INVOKABLE void navigate(int destination);
  // Brings the user to the chat search: to "/chats" first when the chat list is not on screen.
  Q_INVOKABLE void focusChatSearch();
  Q_INVOKABLE void openContacts() { navigate(int(AppDestination::contacts)); }
  Q_INVOKABLE void openSettings() { navigate(int(AppDestination::settings)); }

  void classBegin() override;
  void componentComplete() override;

 signals:
  void hostChanged();
  void availableWidthChanged();
  void readyChanged();
  void layoutChanged();
  void accountChanged();

 private:
  void _rebuild();
  QString _location() const;
  // Runs `action` after the next turn of the event loop, when the new pages are laid out.
  void _afterFrame(std::function<void()> action);

  QPointer<QQuickItem> _host;
  qreal _width = 0;
  QPointer<RouterPresenter> _router;
  QPointer<theme::Theme> _theme;
  std::shared_ptr<platform::AccessibilitySettings> _accessibility;
  state::Subscription<ClientSessionPtr> _session;
  ClientSessionPtr _profileSession;
  SearchFocusNode* _searchFocus;
  std::array<QPointer<QQuickItem>, destinations::count> _remembered;

  Arrangement _arrangement = Arrangement::WideDesktop;
  AppDestination _current = AppDestination::chats;
  bool _atRoot = true;
  bool _complete = false;
};

}  // namespace velmo::app
