#pragma once

#include "core/collections/ordered_map.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace velmo::chats::editor {

// The attributes of one run. Keys keep insertion order (errors name "the first failing key in map
// order"), and a key mapped to an invalid QVariant is an explicit null: "remove this attribute" in
// a change, as opposed to an absent key, which leaves it alone.
using Attributes = OrderedMap<QString, QVariant>;

inline bool isNullValue(const QVariant& value) { return !value.isValid(); }
// A value that counts as set: not null and not the boolean false.
bool isSetValue(const QVariant& value);

// One operation of a delta. An insert carries either text or an embedded object (an image and the
// like; its length is 1); retain and delete carry a count of UTF-16 units.
struct DeltaOp {
  enum class Kind { insert, retain, remove };

  Kind kind = Kind::insert;
  QString text;                      // insert of text
  std::optional<QVariantMap> embed;  // insert of an embedded object
  qsizetype count = 0;               // retain / remove
  Attributes attributes;

  static DeltaOp insertText(QString text, Attributes attributes = {});
  static DeltaOp insertEmbed(QVariantMap embed, Attributes attributes = {});
  static DeltaOp retain(qsizetype count, Attributes attributes = {});
  static DeltaOp remove(qsizetype count);

  bool isInsert() const { return kind == Kind::insert; }
  bool isRetain() const { return kind == Kind::retain; }
  bool isRemove() const { return kind == Kind::remove; }
  bool isEmbed() const { return kind == Kind::insert && embed.has_value(); }
  qsizetype length() const;

  friend bool operator==(const DeltaOp& a, const DeltaOp& b) {
    return a.kind == b.kind && a.text == b.text && a.embed == b.embed && a.count == b.count &&
           a.attributes == b.attributes;
  }
};

// An ordered list of operations, kept canonical as it is built: neighbours of the same kind and
// equal attributes are joined, empty operations are dropped, and an insert is placed before a
// delete that it follows (the order does not change the meaning and keeps equality simple).
//
// A document is a delta of inserts only; a change is any delta, applied to a document with
// compose().
class Delta {
 public:
  Delta() = default;
  explicit Delta(QList<DeltaOp> ops);

  Delta& insert(const QString& text, const Attributes& attributes = {});
  Delta& insertEmbed(const QVariantMap& embed, const Attributes& attributes = {});
  Delta& retain(qsizetype count, const Attributes& attributes = {});
  Delta& remove(qsizetype count);
  Delta& push(const DeltaOp& op);

  const QList<DeltaOp>& ops() const { return _ops; }
  bool isEmpty() const { return _ops.isEmpty(); }
  // The length of the document the delta describes (inserts and retains).
  qsizetype length() const;
  // The text of a document delta; embeds are U+FFFC.
  QString plainText() const;
  // Whether every operation is an insert of text.
  bool isTextOnly() const;
  // Drops a trailing retain without attributes (it changes nothing).
  Delta& chop();

  // This change followed by `other`. Attributes of a retain over an insert merge into it (nulls
  // remove); over a retain they merge and keep nulls.
  Delta compose(const Delta& other) const;
  // For a document delta (inserts only): becomes compose(change), rewriting only the operations
  // the change reaches and their two neighbours, so that one keystroke in a long document costs
  // what the keystroke touches rather than a copy of the whole document.
  Delta& composeInPlace(const Delta& change);
  // The change that undoes this change when applied to the document it produced; `base` is the
  // document it was applied to.
  Delta invert(const Delta& base) const;
  // Where `index` lands after this change; `priority` keeps an index at an insert point before it.
  qsizetype transformPosition(qsizetype index, bool priority = false) const;
  // The document part [start, end).
  Delta slice(qsizetype start, qsizetype end) const;

  friend bool operator==(const Delta& a, const Delta& b) { return a._ops == b._ops; }

 private:
  QList<DeltaOp> _ops;
};

// Attribute maps the way a change applies them: `b` over `a`; with `keepNull` false, nulls in `b`
// remove keys of `a` and are not kept.
Attributes composeAttributes(const Attributes& a, const Attributes& b, bool keepNull);
// The map that turns `attributes` back into `base`.
Attributes invertAttributes(const Attributes& attributes, const Attributes& base);

// A short rendering for test output (texts shortened, never logged).
QString debugString(const Delta& delta);

}  // namespace velmo::chats::editor
