/*
 * Implements documents and edits as one kind of value, a list of insert, retain and delete
 * operations. Everything is built through push, which joins neighbours and keeps a uniform order,
 * so that equal edits tend to end up as equal lists. Composing, slicing and inverting walk these
 * lists by length, splitting operations where the pieces do not line up. A null attribute is an
 * instruction to remove a key and has meaning only on a retain, which is why attribute merging
 * depends on what it is merged into.
 */
#include "features/chats/presentation/editor/document/delta.h"

#include <algorithm>
#include <limits>

namespace velmo::chats::editor {

// Null and false count as unset; any other value is set, even zero or an empty string.
bool isSetValue(const QVariant& value) {
  if (!value.isValid()) return false;
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  return true;
}

DeltaOp DeltaOp::insertText(QString text, Attributes attributes) {
  DeltaOp op;
  op.kind = Kind::insert;
  op.text = std::move(text);
  op.attributes = std::move(attributes);
  return op;
}

DeltaOp DeltaOp::insertEmbed(QVariantMap embed, Attributes attributes) {
  DeltaOp op;
  op.kind = Kind::insert;
  op.embed = std::move(embed);
  op.attributes = std::move(attributes);
  return op;
}

DeltaOp DeltaOp::retain(qsizetype count, Attributes attributes) {
  DeltaOp op;
  op.kind = Kind::retain;
  op.count = count;
  op.attributes = std::move(attributes);
  return op;
}

DeltaOp DeltaOp::remove(qsizetype count) {
  DeltaOp op;
  op.kind = Kind::remove;
  op.count = count;
  return op;
}

// An embed occupies one position, like a single character.
qsizetype DeltaOp::length() const {
  if (kind != Kind::insert) return count;
  return embed ? 1 : text.size();
}

// Merges b over a. With a = {bold: true} and b = {bold: null, italic: true}, the result is {bold:
// null, italic: true} when nulls are kept and {italic: true} otherwise. Nulls must be kept between
// two retains, since the removal still has to reach a document later.
Attributes composeAttributes(const Attributes& a, const Attributes& b, bool keepNull) {
  Attributes out = a;
  for (const auto& [key, value] : b) {
    if (!keepNull && isNullValue(value)) {
      out.remove(key);
    } else {
      out.insert(key, value);
    }
  }
  if (!keepNull) {
    // Nulls carried over from `a` (a retain's removals) mean nothing on an insert.
    for (const QString& key : out.keys()) {
      if (isNullValue(*out.find(key))) out.remove(key);
    }
  }
  return out;
}

// Gives the attributes that undo a change on text that had base. With base {bold: true} and the
// change {bold: null, link: x}, the result is {bold: true, link: null}. Keys that the change
// leaves at their old value are omitted.
Attributes invertAttributes(const Attributes& attributes, const Attributes& base) {
  Attributes out;
  for (const auto& [key, value] : attributes) {
    const QVariant* old = base.find(key);
    if (!old) {
      if (!isNullValue(value)) out.insert(key, QVariant());
    } else if (*old != value || isNullValue(value)) {
      out.insert(key, *old);
    }
  }
  return out;
}

Delta::Delta(QList<DeltaOp> ops) {
  for (const DeltaOp& op : ops) push(op);
}

Delta& Delta::insert(const QString& text, const Attributes& attributes) {
  return push(DeltaOp::insertText(text, attributes));
}
Delta& Delta::insertEmbed(const QVariantMap& embed, const Attributes& attributes) {
  return push(DeltaOp::insertEmbed(embed, attributes));
}
Delta& Delta::retain(qsizetype count, const Attributes& attributes) {
  return push(DeltaOp::retain(count, attributes));
}
Delta& Delta::remove(qsizetype count) { return push(DeltaOp::remove(count)); }

Delta& Delta::push(const DeltaOp& op) {
  // Empty operations vanish here, so callers may pass a retain of zero, for instance at the start
  // of a document.
  if (op.length() <= 0) return *this;
  qsizetype at = _ops.size();
  if (!_ops.isEmpty()) {
    DeltaOp& last = _ops.last();
    if (last.isRemove() && op.isRemove()) {
      last.count += op.count;
      return *this;
    }
    // An insert after a delete goes before it.
    if (last.isRemove() && op.isInsert()) {
      // Stepping back over the delete lets the insert also join the operation in front of it:
      // insert "a", delete 2, then insert "b" becomes insert "ab", delete 2. If the delete stands
      // first, there is nothing to join.
      --at;
      if (at == 0) {
        _ops.insert(0, op);
        return *this;
      }
    }
    DeltaOp& previous = _ops[at - 1];
    // Only operations of the same kind with equal attributes are joined, and embeds stay separate
    // because each is one unit.
    if (previous.attributes == op.attributes) {
      if (previous.isInsert() && op.isInsert() && !previous.embed && !op.embed) {
        previous.text += op.text;
        return *this;
      }
      if (previous.isRetain() && op.isRetain()) {
        previous.count += op.count;
        return *this;
      }
    }
  }
  _ops.insert(at, op);
  return *this;
}

qsizetype Delta::length() const {
  qsizetype total = 0;
  for (const DeltaOp& op : _ops) {
    // Deletes are left out, as they contribute nothing to the result; for a document this is its
    // full length.
    if (!op.isRemove()) total += op.length();
  }
  return total;
}

QString Delta::plainText() const {
  QString out;
  for (const DeltaOp& op : _ops) {
    if (!op.isInsert()) continue;
    if (op.embed) {
      // The object replacement character stands for an embed, so positions in this string match
      // positions in the delta.
      out += QChar(0xFFFC);
    } else {
      out += op.text;
    }
  }
  return out;
}

bool Delta::isTextOnly() const {
  return std::all_of(_ops.begin(), _ops.end(), [](const DeltaOp& op) { return op.isInsert() && !op.embed; });
}

// A final retain without attributes changes nothing. One check is enough because push never leaves
// two such retains side by side.
Delta& Delta::chop() {
  if (!_ops.isEmpty() && _ops.last().isRetain() && _ops.last().attributes.isEmpty()) _ops.removeLast();
  return *this;
}

namespace {

// Walks the operations of a delta, handing out pieces of at most a given length.
class OpIterator {
 public:
  explicit OpIterator(const QList<DeltaOp>& ops) : _ops(ops) {}

  // An exhausted iterator behaves like an endless plain retain, which lets compose treat two
  // deltas of different length alike. The list is held by reference and must outlive the iterator.
  bool hasNext() const { return peekLength() < kInfinity; }
  qsizetype peekLength() const {
    if (_index >= _ops.size()) return kInfinity;
    return _ops[_index].length() - _offset;
  }
  DeltaOp::Kind peekKind() const {
    if (_index >= _ops.size()) return DeltaOp::Kind::retain;
    return _ops[_index].kind;
  }
  const DeltaOp* peek() const { return _index < _ops.size() ? &_ops[_index] : nullptr; }
  // Steps over the rest of the current operation without copying it.
  void skip() {
    ++_index;
    _offset = 0;
  }

  // Returns at most the given length and remembers the position inside a split operation. Taking 2
  // from insert "hello" gives "he", and the next call continues at "llo".
  DeltaOp next(qsizetype length = kInfinity) {
    if (_index >= _ops.size()) return DeltaOp::retain(kInfinity);
    const DeltaOp& op = _ops[_index];
    const qsizetype offset = _offset;
    const qsizetype remaining = op.length() - offset;
    if (length >= remaining) {
      length = remaining;
      ++_index;
      _offset = 0;
    } else {
      _offset += length;
    }
    if (op.isRemove()) return DeltaOp::remove(length);
    if (op.isRetain()) return DeltaOp::retain(length, op.attributes);
    if (op.embed) return op;
    return DeltaOp::insertText(op.text.mid(offset, length), op.attributes);
  }

  // A quarter of the largest value leaves room to add to such a length without overflow.
  static constexpr qsizetype kInfinity = std::numeric_limits<qsizetype>::max() / 4;

 private:
  const QList<DeltaOp>& _ops;
  qsizetype _index = 0;
  qsizetype _offset = 0;
};

}  // namespace

// Yields one delta with the effect of this one followed by other. Inserts of other and deletes of
// this one pass straight through, since neither has a counterpart on the opposite side; the rest
// is matched in pieces of equal length. For insert "abc" and retain 1, delete 1, the "a" is kept,
// the "b" cancelled and the "c" copied, giving "ac".
Delta Delta::compose(const Delta& other) const {
  OpIterator a(_ops);
  OpIterator b(other._ops);
  Delta out;
  while (a.hasNext() || b.hasNext()) {
    if (b.peekKind() == DeltaOp::Kind::insert && b.hasNext()) {
      out.push(b.next());
    } else if (a.peekKind() == DeltaOp::Kind::remove && a.hasNext()) {
      out.push(a.next());
    } else {
      // The shorter piece sets the step, and both iterators move by the same length of the text
      // between the two changes.
      const qsizetype length = std::min(a.peekLength(), b.peekLength());
      DeltaOp thisOp = a.next(length);
      DeltaOp otherOp = b.next(length);
      if (otherOp.isRetain()) {
        if (thisOp.isRetain()) {
          if (thisOp.count >= OpIterator::kInfinity / 2) {
            // Past the end of this delta: the rest of the other one stands as it is.
            out.push(DeltaOp::retain(length, otherOp.attributes));
          } else {
            out.push(DeltaOp::retain(length, composeAttributes(thisOp.attributes, otherOp.attributes, true)));
          }
        } else {
          DeltaOp merged = thisOp;
          merged.attributes = composeAttributes(thisOp.attributes, otherOp.attributes, false);
          out.push(merged);
        }
      } else if (otherOp.isRemove() && thisOp.isRetain()) {
        // The text belongs to a base that neither delta contains, so the delete has to survive in
        // the result.
        out.push(otherOp);
      }
      // A delete over an insert cancels both.
      if (!b.hasNext() && !a.hasNext()) break;
      if (!b.hasNext() && a.hasNext()) {
        // The rest of this delta is unchanged.
        while (a.hasNext()) out.push(a.next());
        break;
      }
    }
  }
  return out.chop();
}

// Has the effect of compose but rebuilds only the operations around the edit, so a small change in
// a long document leaves most of the list alone.
Delta& Delta::composeInPlace(const Delta& change) {
  const QList<DeltaOp>& changeOps = change._ops;
  // The change as a leading plain retain, the part that acts, and nothing after it (a canonical
  // change carries no trailing plain retain).
  qsizetype lead = 0;
  qsizetype first = 0;
  if (!changeOps.isEmpty() && changeOps.first().isRetain() && changeOps.first().attributes.isEmpty()) {
    lead = changeOps.first().count;
    first = 1;
  }
  qsizetype last = changeOps.size();
  if (last > first && changeOps[last - 1].isRetain() && changeOps[last - 1].attributes.isEmpty()) --last;
  if (first >= last) return *this;
  qsizetype reach = 0;
  // Inserts are not counted, because reach measures how much existing text the change covers.
  for (qsizetype k = first; k < last; ++k) {
    if (!changeOps[k].isInsert()) reach += changeOps[k].count;
  }
  bool document = true;
  qsizetype total = 0;
  for (const DeltaOp& op : std::as_const(_ops)) {
    document = document && op.isInsert();
    total += op.length();
  }
  if (!document || lead + reach > total) {
    // Past the end of the document (or not a document): the general rules apply.
    *this = compose(change);
    return *this;
  }

  // The operations that the acting part reaches, with one untouched neighbour on each side so
  // that joining equal neighbours happens inside the window: [startIndex, endIndex) covering
  // [startOffset, endOffset).
  qsizetype index = 0;
  qsizetype offset = 0;
  while (index < _ops.size() && offset + _ops[index].length() <= lead) offset += _ops[index++].length();
  qsizetype startIndex = index;
  // Take lengths 3, 2, 1 and 2 with the change retain 4, delete 1. The second operation holds
  // position 4, so the window starts one earlier, at index 0, and ends after index 2; the last
  // operation stays outside.
  qsizetype startOffset = offset;
  if (startIndex > 0) startOffset -= _ops[--startIndex].length();
  qsizetype endIndex = index;
  qsizetype endOffset = offset;
  while (endIndex < _ops.size() && endOffset < lead + reach) endOffset += _ops[endIndex++].length();
  if (endIndex < _ops.size()) ++endIndex;

  Delta window;
  for (qsizetype k = startIndex; k < endIndex; ++k) window._ops.append(_ops[k]);
  Delta local;
  // The leading retain is shortened to count from the window's start instead of the document's.
  local.retain(lead - startOffset);
  for (qsizetype k = first; k < last; ++k) local.push(changeOps[k]);
  Delta composed = window.compose(local);

  // Slots present in both lists are overwritten first, and only the difference in number is
  // inserted or removed, so the operations behind the window shift at most once.
  const qsizetype kept = std::min(endIndex - startIndex, composed._ops.size());
  for (qsizetype k = 0; k < kept; ++k) _ops[startIndex + k] = std::move(composed._ops[k]);
  if (composed._ops.size() > kept) {
    _ops.insert(startIndex + kept, composed._ops.size() - kept, DeltaOp());
    for (qsizetype k = kept; k < composed._ops.size(); ++k) _ops[startIndex + k] = std::move(composed._ops[k]);
  } else if (endIndex - startIndex > kept) {
    _ops.remove(startIndex + kept, endIndex - startIndex - kept);
  }
  return *this;
}

// Builds the change that undoes this one; base must be the document it was applied to. For base
// "abc" and retain 1, insert "X", delete 1, the result is retain 1, insert "b", delete 1, which
// turns "aXc" back into "abc".
Delta Delta::invert(const Delta& base) const {
  Delta inverted;
  qsizetype baseIndex = 0;
  for (const DeltaOp& op : _ops) {
    if (op.isInsert()) {
      // An insert does not advance baseIndex, since its text does not occur in base.
      inverted.remove(op.length());
    } else if (op.isRetain() && op.attributes.isEmpty()) {
      inverted.retain(op.count);
      baseIndex += op.count;
    } else {
      // Deleted or restyled text may span several base operations with different attributes, so
      // each is restored with its own.
      const Delta slice = base.slice(baseIndex, baseIndex + op.count);
      for (const DeltaOp& baseOp : slice.ops()) {
        if (op.isRemove()) {
          inverted.push(baseOp);
        } else {
          inverted.retain(baseOp.length(), invertAttributes(op.attributes, baseOp.attributes));
        }
      }
      baseIndex += op.count;
    }
  }
  return inverted.chop();
}

// Moves a position along with this change. After retain 5, insert of 3, position 5 stays at 5 with
// priority and becomes 8 without it; later positions move by 3 either way.
qsizetype Delta::transformPosition(qsizetype index, bool priority) const {
  qsizetype offset = 0;
  for (const DeltaOp& op : _ops) {
    if (offset > index) break;
    const qsizetype length = op.length();
    if (op.isRemove()) {
      // A position inside deleted text falls back to where the deletion starts: deleting 4 at 3
      // moves 5 to 3. The offset stays put because deleted text is absent from the result.
      index -= std::min(length, index - offset);
      continue;
    }
    if (op.isInsert() && (offset < index || !priority)) index += length;
    offset += length;
  }
  return index;
}

// Copies the range [start, end), splitting operations at its edges and keeping their attributes.
// From "hello" and a bold "world", the slice 3 to 7 is "lo" and a bold "wo". An end beyond the
// content simply stops at the last operation.
Delta Delta::slice(qsizetype start, qsizetype end) const {
  Delta out;
  OpIterator it(_ops);
  qsizetype index = 0;
  // Whole operations before the slice are stepped over without being copied.
  while (const DeltaOp* op = it.peek()) {
    if (index + op->length() > start) break;
    index += op->length();
    it.skip();
  }
  while (index < end && it.hasNext()) {
    if (index < start) {
      index += it.next(start - index).length();
    } else {
      DeltaOp op = it.next(end - index);
      index += op.length();
      out.push(op);
    }
  }
  return out;
}

QString debugString(const Delta& delta) {
  QStringList parts;
  for (const DeltaOp& op : delta.ops()) {
    QString part;
    if (op.isRemove()) {
      part = QStringLiteral("delete %1").arg(op.count);
    } else if (op.isRetain()) {
      part = QStringLiteral("retain %1").arg(op.count);
    } else if (op.embed) {
      part = QStringLiteral("insert <embed>");
    } else {
      // Text is cut to 24 characters and newlines are escaped, so long documents stay readable on
      // one line; the output is therefore not a full copy.
      QString shown = op.text.left(24);
      shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
      part = QStringLiteral("insert \"%1\"").arg(shown);
    }
    if (!op.attributes.isEmpty()) {
      QStringList attributes;
      for (const auto& [key, value] : op.attributes) {
        attributes << key + QLatin1Char('=') + (isNullValue(value) ? QStringLiteral("null") : value.toString());
      }
      part += QStringLiteral(" {") + attributes.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    parts << part;
  }
  return parts.join(QLatin1String("; "));
}

}  // namespace velmo::chats::editor
