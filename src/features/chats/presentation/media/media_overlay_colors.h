#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats::media {

// MediaOverlay: the fixed colours of controls drawn over video and of the dark mode of the media
// controls, the same in every theme. (A C++ singleton: a second QML singleton in this module would
// form an import cycle.)
class MediaOverlayColors : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(MediaOverlay)
  QML_SINGLETON
  Q_PROPERTY(QColor lightForeground READ lightForeground CONSTANT)
  Q_PROPERTY(QColor scrim READ scrim CONSTANT)
  Q_PROPERTY(QColor backdrop READ backdrop CONSTANT)

 public:
  using QObject::QObject;

  static QColor lightForeground() { return QColor(0xF5, 0xF2, 0xF8); }
  static QColor scrim() { return QColor(0x1A, 0x18, 0x1E, 0xB3); }
  static QColor backdrop() { return QColor(0x0D, 0x0C, 0x10); }
};

}  // namespace velmo::chats::media
