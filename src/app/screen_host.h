#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlComponent;

namespace velmo::app {

// Shows the screen of one routed page: creates the component at `source`, sets those of
// `screenProperties` that the screen declares (ignoring the rest, so a screen takes only the
// inputs it wants), keeps them up to date, and marks itself as the page's host so that the
// screen finds its ScreenContext. The screen fills the host.
//
// A page whose properties ask for the chat search focus (searchFocus true) also gets the
// `searchFocusNode` that the nearest ancestor publishes as `velmoSearchFocusNode` (the shell's
// layout); otherwise it gets none.
class ScreenHost : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int pageId READ pageId WRITE setPageId NOTIFY pageIdChanged)
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(QVariantMap screenProperties READ screenProperties WRITE setScreenProperties NOTIFY screenPropertiesChanged)
  Q_PROPERTY(QQuickItem* screen READ screen NOTIFY screenChanged)

 public:
  explicit ScreenHost(QQuickItem* parent = nullptr);
  ~ScreenHost() override;

  int pageId() const { return _pageId; }
  void setPageId(int pageId);
  const QUrl& source() const { return _source; }
  void setSource(const QUrl& source);
  const QVariantMap& screenProperties() const { return _properties; }
  void setScreenProperties(const QVariantMap& properties);
  QQuickItem* screen() const { return _screen; }

 signals:
  void pageIdChanged();
  void sourceChanged();
  void screenPropertiesChanged();
  void screenChanged();

 protected:
  void componentComplete() override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;

 private:
  void _recreate();
  void _destroyScreen();
  void _applyProperties(QObject* screen, bool initial);
  QObject* _searchFocusNode() const;
  void _attachContext();

  int _pageId = 0;
  QUrl _source;
  QVariantMap _properties;
  QPointer<QQuickItem> _screen;
  bool _complete = false;
};

}  // namespace velmo::app
