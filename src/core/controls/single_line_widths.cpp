#include "core/controls/single_line_widths.h"

#include <algorithm>

namespace velmo::controls {

std::optional<qreal> SingleLineWidths::measure(const QString& text, const QFont& font, qreal maxWidth) {
  auto found = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& entry) {
    return entry.used && entry.maxWidth == maxWidth && entry.text == text && entry.font == font;
  });
  if (found == _entries.end()) {
    // The least recently used entry takes the new width.
    found = _entries.end() - 1;
    *found = Entry{text, font, maxWidth, _measure(text, font, maxWidth), true};
  }
  // To the front, the others moving one place back.
  std::rotate(_entries.begin(), found, found + 1);
  return _entries.front().width;
}

SingleLineWidths& SingleLineWidths::forThisThread() {
  thread_local SingleLineWidths widths;
  return widths;
}

}  // namespace velmo::controls
