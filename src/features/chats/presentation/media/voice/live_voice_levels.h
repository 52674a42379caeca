#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <qqmlregistration.h>

namespace velmo::chats {

// The live level strip of a recording, drawn as LiveVoiceBars. It repaints only when it is given
// another list of levels or another colour.
class LiveVoiceLevels : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QList<double> levels READ levels WRITE setLevels NOTIFY levelsChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  explicit LiveVoiceLevels(QQuickItem* parent = nullptr);

  const QList<double>& levels() const { return _levels; }
  void setLevels(const QList<double>& levels);
  QColor color() const { return _color; }
  void setColor(const QColor& color);

  void paint(QPainter* painter) override;

 signals:
  void levelsChanged();
  void colorChanged();

 private:
  QList<double> _levels;
  QColor _color;
};

}  // namespace velmo::chats
