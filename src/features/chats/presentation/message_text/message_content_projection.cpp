/*
 * Builds the shown form of a message by walking its source text once. The ranges to replace are
 * chosen first and made disjoint; the text around them is then copied into a buffer, and each
 * piece, copied or replaced, is recorded as a run. The runs are the link between source and
 * display offsets: styles, spoiler positions, blocks and later selections are all mapped through
 * them. The order of steps therefore matters: replacements, runs, entities, display text, blocks.
 */
#include "features/chats/presentation/message_text/message_content_projection.h"

#include "core/errors/errors.h"
#include "features/chats/domain/enum_names.h"

#include <algorithm>

namespace velmo::chats {
namespace {

// Ranges that merely touch do not overlap: [0, 5) and [5, 8) give false.
bool overlaps(qsizetype aStart, qsizetype aEnd, qsizetype bStart, qsizetype bEnd) {
  return aStart < bEnd && bStart < aEnd;
}

// Where a collapsed quote stops: after three lines (the third newline goes with the tail) or 160
// characters, whichever comes first; the quote's end when it fits.
qsizetype collapsedEnd(const QString& text, const TextEntity& quote) {
  // For "a\nb\nc\nd" quoted whole, the newline at 5 would open a fourth line, so the result is 5
  // and the tail is "\nd". Newlines count as characters too.
  qsizetype at = quote.offset();
  int lines = 1;
  int characters = 0;
  while (at < quote.end() && characters < kCollapsedQuoteCharacters) {
    if (text.at(at) == u'\n') {
      ++lines;
      if (lines > kCollapsedQuoteLines) break;
    }
    ++characters;
    // Steps over a surrogate pair as one, so the cut cannot fall inside it. A lone high surrogate
    // at the quote's end would overshoot by one, which the final min takes back.
    at += text.at(at).isHighSurrogate() ? 2 : 1;
  }
  return std::min(at, quote.end());
}

}  // namespace

// Built from source offsets, so the key stays the same while revealing a spoiler or expanding a
// quote shifts the display text.
QString messageEntityKey(const TextEntity& entity) {
  return enumName(entity.type()) + u':' + QString::number(entity.offset()) + u':' +
         QString::number(entity.length());
}

QList<MessageDisplayReplacement> createMessageReplacements(const FormattedMessageText& source,
                                                           const MessageDateFormatter& formatDate,
                                                           const QSet<QString>& revealedSpoilers,
                                                           const QSet<QString>& expandedQuotes) {
  QList<MessageDisplayReplacement> candidates;
  const QString& text = source.text();
  for (const TextEntity& entity : source.entities()) {
    if (entity.type() == TextEntityType::blockquote && entity.expandable()) {
      if (expandedQuotes.contains(messageEntityKey(entity))) continue;
      const qsizetype stop = collapsedEnd(text, entity);
      // A quote that fits is left alone, without an ellipsis, even though it is marked expandable.
      if (stop < entity.end()) {
        candidates.append({stop, entity.end(), QString(QChar(0x2026)), true, std::nullopt, 0});
      }
      continue;
    }
    if (entity.type() == TextEntityType::spoiler) {
      const QString key = messageEntityKey(entity);
      if (!revealedSpoilers.contains(key)) candidates.append({entity.offset(), entity.end(), kSpoilerMask, true, key, 1});
      continue;
    }
    if (entity.date()) {
      candidates.append({entity.offset(), entity.end(), formatDate ? formatDate(*entity.date()) : QString(), false,
                         std::nullopt, 2});
    }
  }
  // Lower numbers claim their range first: collapsed tails, then spoilers, then dates. The stable
  // sort keeps entity order within one kind.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.priority < b.priority; });

  QList<MessageDisplayReplacement> accepted;
  for (const MessageDisplayReplacement& candidate : candidates) {
    // Collapsed tails and dates are taken whole or not at all. A date that meets an accepted tail
    // or mask is dropped, so its formatted text cannot show through what is hidden.
    if (!candidate.key) {
      const bool clashes = std::any_of(accepted.begin(), accepted.end(), [&](const MessageDisplayReplacement& other) {
        return overlaps(candidate.start, candidate.end, other.start, other.end);
      });
      if (!clashes) accepted.append(candidate);
      continue;
    }
    // A hidden spoiler keeps its mask on every part that nothing accepted covers.
    QList<std::pair<qsizetype, qsizetype>> parts{{candidate.start, candidate.end}};
    // Each accepted range is cut out of the remaining parts. A spoiler [10, 30) with a tail
    // accepted at [20, 50) keeps [10, 20); around a range [15, 20) it would split into [10, 15)
    // and [20, 30). A part covered entirely disappears.
    for (const MessageDisplayReplacement& other : accepted) {
      QList<std::pair<qsizetype, qsizetype>> next;
      for (const auto& [start, end] : parts) {
        if (!overlaps(start, end, other.start, other.end)) {
          next.append({start, end});
          continue;
        }
        if (start < other.start) next.append({start, other.start});
        if (other.end < end) next.append({other.end, end});
      }
      parts = std::move(next);
    }
    // Every remaining part gets a full mask and the same key, so the pieces of a split spoiler are
    // revealed together.
    for (const auto& [start, end] : parts) accepted.append({start, end, kSpoilerMask, true, candidate.key, 1});
  }
  // The projection copies text with a cursor that only moves forward, so it needs the ranges in
  // source order and disjoint.
  std::stable_sort(accepted.begin(), accepted.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  return accepted;
}

void appendMessageDisplayRun(QString& buffer, QList<MessageDisplayRun>& runs, QStringView text, qsizetype sourceStart,
                             qsizetype sourceEnd, bool atomic, bool hidden) {
  // The display range is measured from the buffer before and after the append, so consecutive runs
  // leave no gap even when a replacement is longer or shorter than its source.
  const qsizetype displayStart = buffer.size();
  buffer.append(text);
  runs.append({sourceStart, sourceEnd, displayStart, buffer.size(), atomic, hidden});
}

// Where two runs meet, the earlier one answers with its end, which equals the next one's start.
// With a date [3, 9) shown as five characters at [3, 8), source offset 9 gives 8 and 11 gives 10.
qsizetype displayOffsetForSource(const QList<MessageDisplayRun>& runs, qsizetype sourceOffset, bool preferEnd) {
  for (const MessageDisplayRun& run : runs) {
    if (sourceOffset < run.sourceStart || sourceOffset > run.sourceEnd) continue;
    if (sourceOffset == run.sourceStart) return run.displayStart;
    if (sourceOffset == run.sourceEnd) return run.displayEnd;
    if (!run.atomic) return run.displayStart + (sourceOffset - run.sourceStart);
    // Offsets inside a replacement have no counterpart, so they snap to an edge: in that example
    // source 5 gives 3, or 8 with `preferEnd`.
    return preferEnd ? run.displayEnd : run.displayStart;
  }
  return runs.isEmpty() ? 0 : runs.last().displayEnd;
}

// The inverse of displayOffsetForSource, with the same rules at shared edges and inside atomic
// runs.
qsizetype MessageContentProjection::sourceOffset(qsizetype displayOffset, bool preferEnd) const {
  for (const MessageDisplayRun& run : _runs) {
    if (displayOffset < run.displayStart || displayOffset > run.displayEnd) continue;
    if (displayOffset == run.displayStart) return run.sourceStart;
    if (displayOffset == run.displayEnd) return run.sourceEnd;
    if (!run.atomic) return run.sourceStart + (displayOffset - run.displayStart);
    return preferEnd ? run.sourceEnd : run.sourceStart;
  }
  return _source.text().size();
}

QList<TextEntity> projectMessageEntities(const FormattedMessageText& source, const QList<MessageDisplayRun>& runs,
                                         const QList<MessageDisplayReplacement>& replacements) {
  QList<TextEntity> entities;
  for (const TextEntity& entity : source.entities()) {
    const TextEntityType type = entity.type();
    // Code and quotes become separate blocks instead of styles. Spoilers still hidden are added
    // again below from their masks; a revealed one leaves no entity.
    if (type == TextEntityType::spoiler || type == TextEntityType::codeBlock || type == TextEntityType::blockquote) {
      continue;
    }
    if (type == TextEntityType::link || type == TextEntityType::dateTime) {
      // A link or date that touches hidden text even partly loses its entity, while other styles
      // are kept and may run across a mask.
      const bool touchesHidden = std::any_of(replacements.begin(), replacements.end(), [&](const auto& r) {
        return r.hidden && overlaps(entity.offset(), entity.end(), r.start, r.end);
      });
      if (touchesHidden) continue;
    }
    // Start rounds down and end rounds up, so a style that covers part of a replacement covers all
    // of its shown text. The range is empty when a date was formatted to nothing.
    const qsizetype start = displayOffsetForSource(runs, entity.offset(), false);
    const qsizetype end = displayOffsetForSource(runs, entity.end(), true);
    if (start >= end) continue;
    entities.append(entity.withRange(start, end - start));
  }
  for (const MessageDisplayReplacement& replacement : replacements) {
    if (!replacement.key) continue;
    // The length is the mask's, not the source's, so it gives away nothing about how long the
    // hidden text is.
    entities.append(TextEntity(TextEntityType::spoiler, displayOffsetForSource(runs, replacement.start, false),
                               replacement.text.size()));
  }
  return entities;
}

QList<MessageContentBlock> createMessageContentBlocks(const FormattedMessageText& source,
                                                      const FormattedMessageText& display,
                                                      const QList<MessageDisplayRun>& runs,
                                                      const QSet<QString>& expandedQuotes) {
  const QString& text = source.text();
  QList<const TextEntity*> blockEntities;
  QList<qsizetype> boundaries{0, text.size()};
  for (const TextEntity& entity : source.entities()) {
    if (!isBlockEntityType(entity.type())) continue;
    blockEntities.append(&entity);
    boundaries << entity.offset() << entity.end();
  }
  // Sorted and without duplicates, neighbouring boundaries enclose non-empty stretches that no
  // block entity starts or ends inside.
  std::sort(boundaries.begin(), boundaries.end());
  boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

  // Exactly one newline is cut at each inner boundary, none at the ends of the text.
  QList<std::pair<qsizetype, qsizetype>> ranges;
  // In "hi\nquote\nbye" with the quote at [3, 8), the boundaries 0, 3, 8, 12 give [0, 2), [3, 8)
  // and [9, 12). A stretch holding just one newline vanishes.
  for (qsizetype i = 0; i + 1 < boundaries.size(); ++i) {
    qsizetype start = boundaries.at(i);
    qsizetype end = boundaries.at(i + 1);
    const bool first = i == 0;
    const bool last = i + 2 == boundaries.size();
    if (!first && start < text.size() && text.at(start) == u'\n') ++start;
    if (!last && end > start && text.at(end - 1) == u'\n') --end;
    if (start < end) ranges.append({start, end});
  }

  QList<MessageContentBlock> blocks;
  const qsizetype displayLength = display.text().size();
  qsizetype lowerBound = 0;
  for (const auto& [start, end] : ranges) {
    // A mask across a block boundary maps the first block's end to the mask's end and the next
    // block's start back to the mask's start. `lowerBound` moves that start past the mask, so it
    // is shown once; a block with nothing left is skipped.
    const qsizetype displayStart =
        std::min(std::max(displayOffsetForSource(runs, start, false), lowerBound), displayLength);
    const qsizetype displayEnd = displayOffsetForSource(runs, end, true);
    if (displayStart >= displayEnd) continue;
    const TextEntity* entity = nullptr;
    // Ranges were cut at every block edge, so one lies either fully inside an entity or outside
    // it. When several contain it, the first in source order decides the kind.
    for (const TextEntity* candidate : blockEntities) {
      if (candidate->offset() <= start && candidate->end() >= end) {
        entity = candidate;
        break;
      }
    }
    MessageContentBlock block;
    block.text = display.sliced(displayStart, displayEnd);
    block.displayStart = displayStart;
    if (entity) {
      block.kind = entity->type() == TextEntityType::codeBlock ? MessageContentBlockKind::code
                                                               : MessageContentBlockKind::quote;
      block.language = entity->language();
      block.entityKey = messageEntityKey(*entity);
      block.expandable = entity->expandable();
      block.expanded = expandedQuotes.contains(*block.entityKey);
    }
    lowerBound = block.displayStart + block.text.text().size();
    blocks.append(std::move(block));
  }
  return blocks;
}

MessageContentProjection projectMessageContent(const FormattedMessageText& source, const QSet<QString>& expandedQuotes,
                                               const MessageDateFormatter& formatDate,
                                               const QSet<QString>& revealedSpoilers) {
  const QList<MessageDisplayReplacement> replacements =
      createMessageReplacements(source, formatDate, revealedSpoilers, expandedQuotes);
  const QString& text = source.text();
  QString buffer;
  buffer.reserve(text.size());
  QList<MessageDisplayRun> runs;
  qsizetype cursor = 0;
  // Every source character ends up in exactly one run: the plain text before a replacement, the
  // replacement itself, or the rest after the last one.
  for (const MessageDisplayReplacement& replacement : replacements) {
    if (cursor < replacement.start) {
      appendMessageDisplayRun(buffer, runs, QStringView(text).mid(cursor, replacement.start - cursor), cursor,
                              replacement.start);
    }
    appendMessageDisplayRun(buffer, runs, replacement.text, replacement.start, replacement.end, true,
                            replacement.hidden);
    cursor = replacement.end;
  }
  if (cursor < text.size()) {
    appendMessageDisplayRun(buffer, runs, QStringView(text).mid(cursor), cursor, text.size());
  }
  const QList<TextEntity> entities = projectMessageEntities(source, runs, replacements);
  FormattedMessageText display(buffer, validatedTextEntities(buffer, entities));
  QMap<qsizetype, QString> spoilers;
  // Each part of a split spoiler has its own entry, all leading to the same key.
  for (const MessageDisplayReplacement& replacement : replacements) {
    if (replacement.key) spoilers.insert(displayOffsetForSource(runs, replacement.start, false), *replacement.key);
  }
  // Must come before the return, which moves `display` and `runs` away.
  QList<MessageContentBlock> blocks = createMessageContentBlocks(source, display, runs, expandedQuotes);
  return MessageContentProjection(source, std::move(display), std::move(blocks), std::move(runs), std::move(spoilers));
}

std::optional<ConversationSelectionSnapshot> MessageContentProjection::selection(qsizetype displayStart,
                                                                                qsizetype displayEnd) const {
  if (displayStart == displayEnd) return std::nullopt;
  const qsizetype length = _display.text().size();
  // Offsets outside the text are pulled in. The end is clamped to no less than the start, so a
  // reversed range gives a snapshot with empty text, not none.
  const qsizetype start = std::clamp<qsizetype>(displayStart, 0, length);
  const qsizetype end = std::clamp<qsizetype>(displayEnd, start, length);
  ConversationSelectionSnapshot snapshot{_display.text().mid(start, end - start), std::nullopt, std::nullopt};
  const bool hidesSomething = std::any_of(_runs.begin(), _runs.end(), [&](const MessageDisplayRun& run) {
    return run.hidden && overlaps(start, end, run.displayStart, run.displayEnd);
  });
  // The snapshot then holds the shown characters alone, bullets or ellipsis included, and the
  // hidden source never enters it.
  if (hidesSomething) return snapshot;
  const qsizetype sourceStart = sourceOffset(start, false);
  const qsizetype sourceEnd = sourceOffset(end, true);
  try {
    // The offset is set after the slice succeeds, so `source` and `sourceOffset` are either both
    // present or both absent.
    snapshot.source = _source.sliced(sourceStart, sourceEnd);
    snapshot.sourceOffset = sourceStart;
  } catch (const ArgumentError&) {
    // A split surrogate pair or a date atom cut in half: the text alone.
  }
  return snapshot;
}

}  // namespace velmo::chats
