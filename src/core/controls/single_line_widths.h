#pragma once

#include "core/controls/control_rules.h"

#include <QFont>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace velmo::controls {

// The single-line widths the message bubbles measured last, shared by every bubble of the thread:
// a history's bubbles measure the same few time labels ("12:34", "edited") again and again, and a
// bubble given another message sets its inputs one by one, each asking for the same body text.
// Each measurement lays the text out and shapes it; a repeated one is answered from here.
class SingleLineWidths {
 public:
  static constexpr std::size_t kCapacity = 32;

  explicit SingleLineWidths(SingleLineMeasure measure = measureSingleLine) : _measure(std::move(measure)) {}

  std::optional<qreal> measure(const QString& text, const QFont& font, qreal maxWidth);

  // The bubbles' cache on the calling thread.
  static SingleLineWidths& forThisThread();

 private:
  struct Entry {
    QString text;
    QFont font;
    qreal maxWidth = -1;
    std::optional<qreal> width;
    bool used = false;
  };
  SingleLineMeasure _measure;
  // Most recently used first.
  std::array<Entry, kCapacity> _entries;
};

}  // namespace velmo::controls
