/*
 * Feeds the QML properties of one bubble into inlineMetadata and publishes its answer. Each setter
 * drops an unchanged value, stores a new one in _input and calls changed(), which announces the
 * input at once but computes nothing before componentComplete. Text widths come from the calling
 * thread's SingleLineWidths.
 */
#include "core/controls/bubble_metadata_layout.h"

#include "core/controls/single_line_widths.h"

namespace velmo::controls {

BubbleMetadataLayout::BubbleMetadataLayout(QObject* parent) : QObject(parent) {}

void BubbleMetadataLayout::componentComplete() {
  // Set first, since changed() would otherwise return before the first computation.
  _complete = true;
  changed();
}

void BubbleMetadataLayout::changed() {
  emit inputsChanged();
  if (!_complete) return;
  const InlineMetadataResult next = inlineMetadata(
      _input, [this](const QString& text, const QFont& font, qreal maxWidth) { return _measure(text, font, maxWidth); });
  // An edit that leaves both values as they were emits no resultChanged, so bindings on them are
  // not evaluated again.
  if (next.placeInline == _result.placeInline && next.bodyWidth == _result.bodyWidth) return;
  _result = next;
  emit resultChanged();
}

std::optional<qreal> BubbleMetadataLayout::_measure(const QString& text, const QFont& font, qreal maxWidth) {
  return SingleLineWidths::forThisThread().measure(text, font, maxWidth);
}

#define VELMO_SETTER(Name, field, Type)          \
  void BubbleMetadataLayout::Name(Type v) {      \
    if (_input.field == v) return;               \
    _input.field = v;                            \
    changed();                                   \
  }

VELMO_SETTER(setText, text, const QString&)
VELMO_SETTER(setTime, time, const QString&)
VELMO_SETTER(setInlineAllowed, inlineAllowed, bool)
VELMO_SETTER(setFillWidth, fillWidth, bool)
VELMO_SETTER(setHasStatus, hasStatus, bool)
VELMO_SETTER(setTextScale, textScale, qreal)
VELMO_SETTER(setMaxWidth, maxWidth, qreal)
VELMO_SETTER(setBodyFont, bodyFont, const QFont&)
VELMO_SETTER(setMetadataFont, metadataFont, const QFont&)
#undef VELMO_SETTER

void BubbleMetadataLayout::setEditedLabel(const QString& v) {
  // Clearing a label that is already absent compares equal and emits nothing.
  const std::optional<QString> next = v.isEmpty() ? std::nullopt : std::optional<QString>(v);
  if (_input.editedLabel == next) return;
  _input.editedLabel = next;
  changed();
}

void BubbleMetadataLayout::setStatusWidth(qreal v) {
  // 0 is a known width; -1 and -5 both mean unknown, so going from one to the other is no change.
  const std::optional<qreal> next = v < 0 ? std::nullopt : std::optional<qreal>(v);
  if (_input.statusWidth == next) return;
  _input.statusWidth = next;
  changed();
}

void BubbleMetadataLayout::setBodyFontSize(qreal v) {
  // Here 0 also means absent, and inlineMetadata then falls back to 14.
  const std::optional<qreal> next = v > 0 ? std::optional<qreal>(v) : std::nullopt;
  if (_input.bodyFontSize == next) return;
  _input.bodyFontSize = next;
  changed();
}

}  // namespace velmo::controls

#include "moc_bubble_metadata_layout.cpp"
