#include "core/text/case_fold.h"

#include "core/text/text.h"

#include <unicode/casemap.h>
#include <unicode/edits.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <climits>

namespace velmo::text {
namespace {

constexpr char16_t kCapitalDottedI = u'\u0130';

bool isAscii(const QString& text) { return QtPrivate::isAscii(QStringView(text)); }

// "İ" made a plain "I" (one unit for one, so no offset moves), which then folds to "i".
QString withPlainCapitalI(const QString& text) {
  if (!text.contains(QChar(kCapitalDottedI))) return text;
  QString plain = text;
  plain.replace(QChar(kCapitalDottedI), QLatin1Char('I'));
  return plain;
}

// ICU's full case folding of `text`, recording what changed where in `edits` when given.
QString icuFold(const QString& text, icu::Edits* edits) {
  // ICU counts in int32_t; no text Velmo compares comes near that, and one that did is left as it is.
  if (text.isEmpty() || text.size() > INT32_MAX / 3) return text;
  const auto* source = reinterpret_cast<const char16_t*>(text.utf16());
  const auto length = int32_t(text.size());
  // Nearly every text folds to as many units as it has; the rare longer one is folded again.
  QString folded(text.size(), Qt::Uninitialized);
  UErrorCode status = U_ZERO_ERROR;
  int32_t written = icu::CaseMap::fold(U_FOLD_CASE_DEFAULT, source, length,
                                       reinterpret_cast<char16_t*>(folded.data()), int32_t(folded.size()), edits, status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    folded.resize(written);
    status = U_ZERO_ERROR;
    written = icu::CaseMap::fold(U_FOLD_CASE_DEFAULT, source, length, reinterpret_cast<char16_t*>(folded.data()),
                                 int32_t(folded.size()), edits, status);
  }
  if (U_FAILURE(status)) {
    if (edits) edits->reset();
    return text;
  }
  folded.truncate(written);
  return folded;
}

}  // namespace

QString foldCase(const QString& text) {
  // Folding ASCII is lower-casing it, which Qt does without a detour (and shares an unchanged text).
  if (isAscii(text)) return text.toLower();
  QString folded = icuFold(withPlainCapitalI(text), nullptr);
  return folded == text ? text : folded;
}

FoldedText::FoldedText(const QString& text) : _original(text) {
  if (isAscii(text)) {
    _folded = text.toLower();
    return;
  }
  icu::Edits edits;
  _folded = icuFold(withPlainCapitalI(text), &edits);
  UErrorCode status = U_ZERO_ERROR;
  for (icu::Edits::Iterator it = edits.getFineIterator(); it.next(status);) {
    // A character folded to another character of its own length maps unit for unit, as an
    // unchanged run does.
    const bool linear = it.oldLength() == it.newLength();
    if (linear && !_runs.empty() && _runs.back().linear) continue;
    _runs.push_back(Run{it.sourceIndex(), it.destinationIndex(), linear});
  }
  if (_runs.size() == 1 && _runs.front().linear) _runs.clear();
}

qsizetype FoldedText::originalEnd(size_t run) const {
  return run + 1 < _runs.size() ? _runs[run + 1].original : _original.size();
}

qsizetype FoldedText::foldedEnd(size_t run) const {
  return run + 1 < _runs.size() ? _runs[run + 1].folded : _folded.size();
}

TextRange FoldedText::originalRange(qsizetype foldedStart, qsizetype foldedEnd) const {
  foldedStart = std::clamp<qsizetype>(foldedStart, 0, _folded.size());
  foldedEnd = std::clamp<qsizetype>(foldedEnd, foldedStart, _folded.size());
  TextRange range{foldedStart, foldedEnd};
  if (!_runs.empty()) {
    // The run holding a folded unit: the last one that starts at or before it.
    const auto runOf = [this](qsizetype unit) {
      const auto after = std::upper_bound(_runs.begin(), _runs.end(), unit,
                                          [](qsizetype value, const Run& run) { return value < run.folded; });
      return size_t(after - _runs.begin()) - 1;
    };
    if (foldedStart == _folded.size()) {
      range.start = _original.size();
    } else {
      const size_t first = runOf(foldedStart);
      const Run& run = _runs[first];
      range.start = run.linear ? run.original + (foldedStart - run.folded) : run.original;
    }
    if (foldedEnd == foldedStart) {
      range.end = range.start;
    } else {
      const size_t last = runOf(foldedEnd - 1);
      const Run& run = _runs[last];
      range.end = run.linear ? run.original + (foldedEnd - run.folded) : originalEnd(last);
    }
  }
  // A needle that starts or ends with half a surrogate pair must not cut one.
  range.start = floorBoundary(_original, range.start);
  range.end = ceilBoundary(_original, range.end);
  return range;
}

qsizetype FoldedText::foldedOffset(qsizetype originalOffset) const {
  originalOffset = std::clamp<qsizetype>(originalOffset, 0, _original.size());
  if (_runs.empty()) return std::min(originalOffset, _folded.size());
  if (originalOffset == _original.size()) return _folded.size();
  const auto after = std::upper_bound(_runs.begin(), _runs.end(), originalOffset,
                                      [](qsizetype value, const Run& run) { return value < run.original; });
  const size_t index = size_t(after - _runs.begin()) - 1;
  const Run& run = _runs[index];
  if (run.linear) return run.folded + (originalOffset - run.original);
  return originalOffset == run.original ? run.folded : foldedEnd(index);
}

std::optional<TextRange> findIgnoringCase(const QString& text, const QString& needle) {
  const QString folded = foldCase(needle);
  if (folded.isEmpty()) return std::nullopt;
  const FoldedText haystack(text);
  const qsizetype at = haystack.folded().indexOf(folded);
  if (at < 0) return std::nullopt;
  return haystack.originalRange(at, at + folded.size());
}

QList<TextRange> findAllIgnoringCase(const QString& text, const QString& needle) {
  QList<TextRange> matches;
  const QString folded = foldCase(needle);
  if (folded.isEmpty()) return matches;
  const FoldedText haystack(text);
  qsizetype at = haystack.folded().indexOf(folded);
  while (at >= 0) {
    const TextRange match = haystack.originalRange(at, at + folded.size());
    matches.append(match);
    // On after the whole characters the match took: "s" finds the "ß" of "ßs" once, then the "s".
    at = haystack.folded().indexOf(folded, std::max(at + folded.size(), haystack.foldedOffset(match.end)));
  }
  return matches;
}

}  // namespace velmo::text
