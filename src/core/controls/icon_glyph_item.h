#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmo::controls {

// One icon of the set, drawn from its SVG asset and tinted with a single colour (every painted
// pixel takes the colour, keeping its coverage). `name` is the icon's value name ("bellOff");
// `source` draws another single-colour SVG (the brand mark) the same way and wins over `name`.
class IconGlyphItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(VelmoIconGlyph)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(bool valid READ valid NOTIFY validChanged)

 public:
  explicit IconGlyphItem(QQuickItem* parent = nullptr);

  QString name() const { return _name; }
  void setName(const QString& name);
  QUrl source() const { return _source; }
  void setSource(const QUrl& source);
  QColor color() const { return _color; }
  void setColor(const QColor& color);
  // True when there is something to draw: a source, or a name of the set.
  bool valid() const { return _assetPath.has_value(); }

  void paint(QPainter* painter) override;

 signals:
  void nameChanged();
  void sourceChanged();
  void validChanged();
  void colorChanged();

 private:
  void resolve();

  QString _name;
  QUrl _source;
  std::optional<QString> _assetPath;
  QColor _color = Qt::black;
};

}  // namespace velmo::controls
