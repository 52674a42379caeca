#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace velmo::chats::media {

// The surfaces that cover a whole window (the open gallery), so that what lies under them knows
// it is not seen. One per window, made on first use and owned by the window.
class MediaWindowCovers : public QObject {
  Q_OBJECT

 public:
  // The window's covers; null without a window, and without covers unless `make`.
  static MediaWindowCovers* of(QQuickWindow* window, bool make = false);

  void add(QQuickItem* surface);
  void remove(QQuickItem* surface);
  // Whether `item` lies under a cover: some cover of the window is not the item itself nor one of
  // its ancestors.
  bool covers(const QQuickItem* item) const;

 signals:
  void changed();

 private:
  explicit MediaWindowCovers(QQuickWindow* window);

  QList<QPointer<QQuickItem>> _surfaces;
};

// MediaWindowCover: declares its parent item a surface that covers the whole window while
// `active` holds. What lies under it stops animating.
//
//   Popup { ... contentItem: Item { MediaWindowCover { active: popup.opened } } }
class MediaWindowCover : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

 public:
  explicit MediaWindowCover(QQuickItem* parent = nullptr);
  ~MediaWindowCover() override;

  bool active() const { return _active; }
  void setActive(bool active);

 signals:
  void activeChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void refresh();
  void withdraw();

  bool _active = false;
  QPointer<QQuickItem> _surface;
  QPointer<MediaWindowCovers> _covers;
};

}  // namespace velmo::chats::media
