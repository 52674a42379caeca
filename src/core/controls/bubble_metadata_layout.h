#pragma once

#include "core/controls/control_rules.h"

#include <QFont>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmo::controls {

// Decides, for one message bubble, whether the metadata (edited label, time, status) sits on
// the text's single line, and how wide the text box is then. Recomputed when an input
// changes once the bubble is complete, so a bubble under construction measures only once.
class BubbleMetadataLayout : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_NAMED_ELEMENT(VelmoBubbleMetadataLayout)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY inputsChanged)
  Q_PROPERTY(QString time READ time WRITE setTime NOTIFY inputsChanged)
  // Empty: no edited label.
  Q_PROPERTY(QString editedLabel READ editedLabel WRITE setEditedLabel NOTIFY inputsChanged)
  Q_PROPERTY(bool inlineAllowed READ inlineAllowed WRITE setInlineAllowed NOTIFY inputsChanged)
  Q_PROPERTY(bool fillWidth READ fillWidth WRITE setFillWidth NOTIFY inputsChanged)
  Q_PROPERTY(bool hasStatus READ hasStatus WRITE setHasStatus NOTIFY inputsChanged)
  // Negative: the status width is not known.
  Q_PROPERTY(qreal statusWidth READ statusWidth WRITE setStatusWidth NOTIFY inputsChanged)
  Q_PROPERTY(qreal textScale READ textScale WRITE setTextScale NOTIFY inputsChanged)
  // Unscaled size of the body style; 0 or less: the style has none.
  Q_PROPERTY(qreal bodyFontSize READ bodyFontSize WRITE setBodyFontSize NOTIFY inputsChanged)
  Q_PROPERTY(qreal maxWidth READ maxWidth WRITE setMaxWidth NOTIFY inputsChanged)
  Q_PROPERTY(QFont bodyFont READ bodyFont WRITE setBodyFont NOTIFY inputsChanged)
  Q_PROPERTY(QFont metadataFont READ metadataFont WRITE setMetadataFont NOTIFY inputsChanged)
  Q_PROPERTY(bool placeInline READ placeInline NOTIFY resultChanged)
  Q_PROPERTY(qreal bodyWidth READ bodyWidth NOTIFY resultChanged)

 public:
  explicit BubbleMetadataLayout(QObject* parent = nullptr);

  QString text() const { return _input.text; }
  void setText(const QString& v);
  QString time() const { return _input.time; }
  void setTime(const QString& v);
  QString editedLabel() const { return _input.editedLabel.value_or(QString()); }
  void setEditedLabel(const QString& v);
  bool inlineAllowed() const { return _input.inlineAllowed; }
  void setInlineAllowed(bool v);
  bool fillWidth() const { return _input.fillWidth; }
  void setFillWidth(bool v);
  bool hasStatus() const { return _input.hasStatus; }
  void setHasStatus(bool v);
  qreal statusWidth() const { return _input.statusWidth.value_or(-1); }
  void setStatusWidth(qreal v);
  qreal textScale() const { return _input.textScale; }
  void setTextScale(qreal v);
  qreal bodyFontSize() const { return _input.bodyFontSize.value_or(0); }
  void setBodyFontSize(qreal v);
  qreal maxWidth() const { return _input.maxWidth; }
  void setMaxWidth(qreal v);
  QFont bodyFont() const { return _input.bodyFont; }
  void setBodyFont(const QFont& v);
  QFont metadataFont() const { return _input.metadataFont; }
  void setMetadataFont(const QFont& v);

  bool placeInline() const { return _result.placeInline; }
  qreal bodyWidth() const { return _result.bodyWidth; }

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void inputsChanged();
  void resultChanged();

 private:
  void changed();
  std::optional<qreal> _measure(const QString& text, const QFont& font, qreal maxWidth);

  InlineMetadataInput _input;
  InlineMetadataResult _result;
  bool _complete = false;
};

}  // namespace velmo::controls
