#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <vector>

// Case-insensitive comparison, the one way Velmo has: message search and its snippets, both
// search highlights, the list filters and the pickers all go through here, so what one of them
// finds the others find and mark.
//
// Text is compared in ICU's full case folding ("ß" and "ss", "Σ", "σ" and "ς", "ﬁ" and "fi" are
// equal), with one departure: "İ" (U+0130) folds to a plain "i", as a user who types "istanbul"
// expects, where full folding would give "i" and a combining dot that no typed "i" ever matches.
//
// Folding may change a text's length ("ß" becomes "ss"), so a match found in folded text is no
// offset in the text itself; FoldedText maps it back. Matches are given in UTF-16 units of the
// original text and always cover whole code points.
namespace velmo::text {

struct TextRange {
  qsizetype start = 0;
  qsizetype end = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The folded form of `text` (the text itself, shared, when folding changes nothing).
QString foldCase(const QString& text);

// A text's folded form and the way back from offsets in it to offsets in the text.
class FoldedText {
 public:
  explicit FoldedText(const QString& text);

  const QString& folded() const { return _folded; }
  // The part of the text that the folded units [foldedStart, foldedEnd) came from, widened to
  // whole characters: a match of "s" in the folded "ss" of "ß" is the whole "ß".
  TextRange originalRange(qsizetype foldedStart, qsizetype foldedEnd) const;
  // Where the character that starts at `originalOffset` starts in the folded text.
  qsizetype foldedOffset(qsizetype originalOffset) const;

 private:
  // A run of the text and of its folded form. In a linear run every unit maps to one unit (so
  // offsets inside it map one to one); any other run is one character folded to another length.
  struct Run {
    qsizetype original;
    qsizetype folded;
    bool linear;
  };
  qsizetype originalEnd(size_t run) const;
  qsizetype foldedEnd(size_t run) const;

  QString _original;
  QString _folded;
  std::vector<Run> _runs;  // empty when the whole text is one linear run
};

// The first occurrence of `needle` in `text`, ignoring case; none for a needle that folds to
// nothing.
std::optional<TextRange> findIgnoringCase(const QString& text, const QString& needle);
// Every occurrence from the start, each search going on after the end of the previous one.
QList<TextRange> findAllIgnoringCase(const QString& text, const QString& needle);

}  // namespace velmo::text
