#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmo::chats::media {

// MediaTimelineTrack: the drawing and the pointer and key rules of a media timeline (the seek bar,
// the volume slider, a voice note's waveform). It shows `value` (0..1), or the drag value while
// the user drags, as a plain track with a thumb or, with `samples`, as waveform bars. A tap or a
// drag reports `chosen` once, on release; a cancelled pointer chooses nothing. Arrows move by 0.05,
// Home and End jump to the ends. Nothing is chosen while `interactive` is false.
class MediaTimelineTrack : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
  Q_PROPERTY(QList<double> samples READ samples WRITE setSamples NOTIFY samplesChanged)
  Q_PROPERTY(QColor activeColor READ activeColor WRITE setActiveColor NOTIFY colorsChanged)
  Q_PROPERTY(QColor inactiveColor READ inactiveColor WRITE setInactiveColor NOTIFY colorsChanged)
  Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY interactiveChanged)
  Q_PROPERTY(bool dragging READ dragging NOTIFY shownChanged)
  // The value drawn: the drag value while dragging, else `value`, within 0..1.
  Q_PROPERTY(double shown READ shown NOTIFY shownChanged)
  // How many bars the waveform draws (0 without samples).
  Q_PROPERTY(int barCount READ barCount NOTIFY barsChanged)

 public:
  explicit MediaTimelineTrack(QQuickItem* parent = nullptr);

  double value() const { return _value; }
  void setValue(double value);
  QList<double> samples() const { return _samples; }
  void setSamples(const QList<double>& samples);
  QColor activeColor() const { return _active; }
  void setActiveColor(const QColor& color);
  QColor inactiveColor() const { return _inactive; }
  void setInactiveColor(const QColor& color);
  bool interactive() const { return _interactive; }
  void setInteractive(bool interactive);
  bool dragging() const { return _drag.has_value(); }
  double shown() const;
  int barCount() const { return int(_bars.size()); }
  // The bars' amplitudes (0..1), as drawn.
  QList<double> bars() const { return _bars; }

  // A pointer went down at `x` (a tap or the start of a drag).
  Q_INVOKABLE void press(double x);
  Q_INVOKABLE void move(double x);
  Q_INVOKABLE void release();
  // The toolkit took the pointer away: nothing is chosen.
  Q_INVOKABLE void cancel();
  // An arrow, Home or End key: true when it was handled (and a value chosen).
  Q_INVOKABLE bool key(int key);
  // One step up or down (assistive technology's increase and decrease).
  Q_INVOKABLE void step(int direction);
  Q_INVOKABLE QString percent(double value) const;

  void paint(QPainter* painter) override;

 signals:
  void valueChanged();
  void samplesChanged();
  void colorsChanged();
  void interactiveChanged();
  void shownChanged();
  void barsChanged();
  void chosen(double fraction);
  // true when a tap or drag starts, false when it ends.
  void interaction(bool active);

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void updateBars();
  void setDrag(std::optional<double> drag);

  double _value = 0;
  QList<double> _samples;
  QList<double> _bars;
  QColor _active = Qt::white;
  QColor _inactive = Qt::gray;
  bool _interactive = true;
  std::optional<double> _drag;
};

}  // namespace velmo::chats::media
