#pragma once

// The layout of a records fuzz input, shared by the target and the seed writer: the vault's
// records joined by kRecordSeparator. The first is the journal head, the second the checkpoint
// (whatever its number, and also the legacy record), the others the transactions in the order the
// restore asks for them.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace velmo::fuzz {

inline constexpr QByteArrayView kRecordSeparator("\n\x1e\n", 3);

inline QList<QByteArray> splitRecords(QByteArrayView input) {
  QList<QByteArray> records;
  qsizetype from = 0;
  while (true) {
    const qsizetype at = input.indexOf(kRecordSeparator, from);
    if (at < 0) break;
    records.append(input.sliced(from, at - from).toByteArray());
    from = at + kRecordSeparator.size();
  }
  records.append(input.sliced(from).toByteArray());
  return records;
}

inline QByteArray joinRecords(const QList<QByteArray>& records) {
  QByteArray input;
  for (qsizetype i = 0; i < records.size(); ++i) {
    if (i > 0) input += kRecordSeparator.toByteArray();
    input += records[i];
  }
  return input;
}

}  // namespace velmo::fuzz
