/*
 * Checks the cache index at two levels: the codec on text in memory, then MediaCacheIndex on a
 * real directory. The helpers splice JSON by hand, which allows damaged input that the encoder
 * would not produce. On disk, a test writes cache files and an index.json, and load() joins the
 * two: files without a usable record come back as orphans. The saving tests go the other way and
 * watch when index.json is replaced and with what.
 */
#include "features/chats/data/media/cache/media_cache_index.h"
#include "features/chats/data/media/cache/media_cache_index_codec.h"
#include "features/chats/data/media/cache/media_cache_names.h"

#include "media_cache_test_support.h"

#include <sys/stat.h>
#include <utime.h>

namespace velmo::chats::test {
namespace {

// The rest is raw JSON placed after the name, with nothing escaped: record("a", "\"id\":\"x\"")
// gives {"name":"a","id":"x"}. An empty rest leaves out the comma.
QByteArray record(const char* name, const QByteArray& rest) {
  return QByteArrayLiteral("{\"name\":\"") + name + "\"" + (rest.isEmpty() ? QByteArray() : "," + rest) + "}";
}

QByteArray indexText(const QList<QByteArray>& records) {
  return QByteArrayLiteral("{\"version\":1,\"files\":[") + records.join(',') + "]}";
}

TEST(MediaCacheIndexCodec, DamagedOrForeignTextGivesNoRecords) {
  const QByteArray valid = indexText({record("a", "\"id\":\"x\",\"lastUsed\":5")});
  // Proves that the base text decodes, so the cases derived from it come out empty because of
  // their damage and not for some other reason.
  ASSERT_EQ(decodeMediaCacheIndex(valid).size(), 1);
  const QByteArray cases[] = {
      QByteArray(),
      QByteArrayLiteral("not json"),
      valid.left(valid.size() - 1),
      QByteArrayLiteral("[]"),
      QByteArrayLiteral("{\"version\":2,\"files\":[]}"),
      QByteArrayLiteral("{\"version\":\"1\",\"files\":[]}"),
      QByteArrayLiteral("{\"version\":1,\"files\":{}}"),
      QByteArrayLiteral("{\"version\":1}"),
      // Not UTF-8: treated like any other damage.
      indexText({record("a", "\"id\":\"x\xff\",\"lastUsed\":5")}),
      QByteArrayLiteral("\xfe\xff\x00{"),
  };
  for (const QByteArray& bytes : cases) EXPECT_TRUE(decodeMediaCacheIndex(bytes).isEmpty()) << bytes.toStdString();
}

TEST(MediaCacheIndexCodec, ChecksEveryFieldOnItsOwn) {
  // The longest id that is accepted, and one character more.
  const QString longId = QString(4096, QLatin1Char('i'));
  const QString tooLongId = QString(4097, QLatin1Char('i'));
  const MediaCacheIndexRecords records = decodeMediaCacheIndex(indexText({
      record("valid", "\"id\":\"x\",\"lastUsed\":0,\"externalUntil\":8640000000000000,\"clear\":true"),
      record("negative", "\"id\":\"x\",\"lastUsed\":-1,\"clear\":true"),
      record("real", "\"id\":\"x\",\"lastUsed\":1.5"),
      record("late", "\"id\":\"x\",\"lastUsed\":8640000000000001"),
      record("huge", "\"id\":\"x\",\"lastUsed\":18446744073709551615"),
      record("emptyId", "\"id\":\"\",\"lastUsed\":1"),
      record("longId", "\"id\":\"" + longId.toUtf8() + "\",\"lastUsed\":1,\"externalUntil\":-3"),
      record("tooLongId", "\"id\":\"" + tooLongId.toUtf8() + "\",\"lastUsed\":1"),
      record("clearText", "\"id\":\"x\",\"lastUsed\":1,\"clear\":\"true\""),
      "{\"id\":\"x\",\"lastUsed\":1}",
      "{\"name\":7,\"id\":\"x\",\"lastUsed\":1}",
      "\"loose\"",
      record("twice", "\"id\":\"first\",\"lastUsed\":1"),
      record("twice", "\"id\":\"second\",\"lastUsed\":2"),
  }));
  // Fourteen rows go in. Three are dropped because they have no name, a name that is a number, or
  // are no object at all, and the two called "twice" share one key: 14 - 3 - 1 = 10. Records with
  // bad fields are therefore kept, not dropped.
  EXPECT_EQ(records.size(), 10);
  const MediaCacheIndexRecord valid = records.value(QStringLiteral("valid"));
  EXPECT_TRUE(valid.isValid());
  EXPECT_EQ(valid.lastUsedMs, 0);
  // The upper limit itself is allowed; the record "late" is one millisecond above it and is
  // invalid.
  EXPECT_EQ(valid.externalUntilMs, kMediaCacheIndexMaxMilliseconds);
  EXPECT_TRUE(valid.clear);

  for (const char* name : {"negative", "real", "late", "huge", "emptyId", "tooLongId"}) {
    EXPECT_FALSE(records.value(QString::fromLatin1(name)).isValid()) << name;
  }
  // An invalid record still marks its file for removal.
  EXPECT_TRUE(records.value(QStringLiteral("negative")).clear);
  // Only a JSON true sets the mark; the text "true" does not, and leaves the record otherwise
  // usable.
  EXPECT_FALSE(records.value(QStringLiteral("clearText")).clear);
  EXPECT_TRUE(records.value(QStringLiteral("longId")).isValid());
  // A bad externalUntil is discarded on its own, whereas a bad id or lastUsed makes the whole
  // record invalid.
  EXPECT_FALSE(records.value(QStringLiteral("longId")).externalUntilMs.has_value());
  // When a name is repeated, the later record wins.
  EXPECT_EQ(records.value(QStringLiteral("twice")).id, QStringLiteral("second"));
}

TEST(MediaCacheIndexCodec, WritesWhatItReads) {
  const std::vector<MediaCacheIndexEntry> entries = {
      {QStringLiteral("asset"), QStringLiteral("0123456789abcdef01234567-a.png"), 1700000000123, 1700000086400, false},
      {QStringLiteral("orphan:x"), QStringLiteral("x"), 0, std::nullopt, true},
  };
  const QByteArray text = encodeMediaCacheIndex(entries);
  // The exact text is compared, so the order of the fields, the explicit null for an absent time
  // and the written-out false are all part of the format. Changing any of them breaks this test
  // even if decoding still works.
  EXPECT_EQ(text, QByteArrayLiteral(
                      "{\"version\":1,\"files\":[{\"id\":\"asset\",\"name\":\"0123456789abcdef01234567-a.png\","
                      "\"lastUsed\":1700000000123,\"externalUntil\":1700000086400,\"clear\":false},"
                      "{\"id\":\"orphan:x\",\"name\":\"x\",\"lastUsed\":0,\"externalUntil\":null,\"clear\":true}]}"));
  // Records are looked up by file name, not by id, because load() starts from the names it finds
  // on disk.
  const MediaCacheIndexRecords records = decodeMediaCacheIndex(text);
  EXPECT_EQ(records.value(QStringLiteral("0123456789abcdef01234567-a.png")).externalUntilMs, 1700000086400);
  EXPECT_TRUE(records.value(QStringLiteral("x")).clear);
}

// ---- the index on disk -----------------------------------------------------------------------

class MediaCacheIndexTest : public OpenMediaCacheDirectory {
 protected:
  // Replaces the content of an existing file. The bytes are flushed when the QFile is destroyed on
  // return, so callers may read the file straight away.
  QString write(const QString& name, const QByteArray& bytes) {
    QFile file(path + QLatin1Char('/') + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }
  // Sets a file's modification time, in seconds since the epoch.
  static void touch(const QString& file, qint64 seconds) {
    const struct utimbuf times {time_t(seconds), time_t(seconds)};
    ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &times), 0);
  }
  // A new index object is used for each call, so the result comes from the disk and not from
  // anything an earlier save remembered. Entries sharing an id would collapse into one here, which
  // the tests' size checks would notice.
  std::map<QString, CachedMediaFilePtr> loadById() {
    std::map<QString, CachedMediaFilePtr> byId;
    MediaCacheIndex index(directory);
    for (const CachedMediaFilePtr& entry : await(index.load())) byId[entry->id] = entry;
    return byId;
  }
};

// Names in the shape the cache gives its files: a fixed-length prefix, a hyphen and a readable
// part. A file without that shape, such as notes.txt, is not taken for a cache file.
constexpr const char* kA = "aaaaaaaaaaaaaaaaaaaaaaaa-a.png";
constexpr const char* kB = "bbbbbbbbbbbbbbbbbbbbbbbb-b.png";
constexpr const char* kC = "cccccccccccccccccccccccc-c.png";

TEST_F(MediaCacheIndexTest, RestoresRecordsOrphansAndDuplicateIds) {
  write(QString::fromLatin1(kA), "aaaa");
  write(QString::fromLatin1(kB), "bb");
  const QString c = write(QString::fromLatin1(kC), "c");
  // This file's record is invalid, so its modification time will stand in for the last use and has
  // to be known.
  touch(c, 1'700'000'000);
  write(QStringLiteral("notes.txt"), "not ours");
  ASSERT_TRUE(QDir(path).mkdir(QStringLiteral("dddddddddddddddddddddddd-dir")));
  ASSERT_TRUE(QFile::link(c, path + QStringLiteral("/eeeeeeeeeeeeeeeeeeeeeeee-link")));
  write(QStringLiteral("index.json"),
        indexText({record(kA, "\"id\":\"asset-1\",\"lastUsed\":1000,\"externalUntil\":2000"),
               record(kB, "\"id\":\"asset-1\",\"lastUsed\":3000"),
               record(kC, "\"id\":\"asset-3\",\"lastUsed\":-5,\"clear\":true")}));

  const auto byId = loadById();
  // Only the three regular files with cache names count. The directory and the link have fitting
  // names but are not regular files.
  ASSERT_EQ(byId.size(), 3u);
  const CachedMediaFilePtr a = byId.at(QStringLiteral("asset-1"));
  EXPECT_EQ(a->path, path + QLatin1Char('/') + QString::fromLatin1(kA));
  // The size is measured on disk, as the index does not record it: "aaaa" is 4 bytes.
  EXPECT_EQ(a->size, 4);
  // The index counts milliseconds and DateTime microseconds, so 1000 becomes 1'000'000.
  EXPECT_EQ(a->lastUsed, DateTime::fromMicrosecondsSinceEpoch(1'000'000));
  EXPECT_EQ(a->externalUntil, DateTime::fromMicrosecondsSinceEpoch(2'000'000));
  EXPECT_FALSE(a->clear);
  EXPECT_EQ(a->leases, 0);

  // The second file with the same id cannot be that entry: an orphan, marked for removal.
  const CachedMediaFilePtr b = byId.at(QStringLiteral("orphan:") + QString::fromLatin1(kB));
  EXPECT_TRUE(b->clear);
  // Its record is otherwise valid, so the recorded time is kept and not replaced by the file's
  // own.
  EXPECT_EQ(b->lastUsed, DateTime::fromMicrosecondsSinceEpoch(3'000'000));

  // An invalid record: an orphan protected for a day after its last write; only "clear" counts.
  const CachedMediaFilePtr orphan = byId.at(QStringLiteral("orphan:") + QString::fromLatin1(kC));
  EXPECT_EQ(orphan->lastUsed, DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000));
  // The day is counted from the file's modification time, 86'400 seconds on, and not from the
  // moment of loading.
  EXPECT_EQ(orphan->externalUntil, DateTime::fromMicrosecondsSinceEpoch((1'700'000'000 + 86'400) * 1'000'000LL));
  EXPECT_TRUE(orphan->clear);

  // Nothing the index does not own was touched.
  EXPECT_TRUE(QFile::exists(path + QStringLiteral("/notes.txt")));
  EXPECT_TRUE(QFileInfo(path + QStringLiteral("/eeeeeeeeeeeeeeeeeeeeeeee-link")).isSymLink());
}

TEST_F(MediaCacheIndexTest, UndecodableIndexRestoresEveryFileAsAProtectedOrphan) {
  const QString a = write(QString::fromLatin1(kA), "aaaa");
  touch(a, 1'700'000'000);
  // The byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one. The damage sits
  // inside one id, yet the whole index is discarded, so even a record with a good name and time is
  // lost.
  write(QStringLiteral("index.json"), indexText({record(kA, "\"id\":\"asset-1\",\"lastUsed\":1000")}).replace("asset", "\xc3\x28sset"));
  const auto byId = loadById();
  ASSERT_EQ(byId.size(), 1u);
  const CachedMediaFilePtr orphan = byId.begin()->second;
  EXPECT_EQ(orphan->id, QStringLiteral("orphan:") + QString::fromLatin1(kA));
  // Protection ends exactly at the 86'400th second: one second earlier the file still counts as in
  // use, at the limit itself it no longer does.
  EXPECT_TRUE(orphan->isExternallyUsed(DateTime::fromMicrosecondsSinceEpoch((1'700'000'000 + 86'399) * 1'000'000LL)));
  EXPECT_FALSE(orphan->isExternallyUsed(DateTime::fromMicrosecondsSinceEpoch((1'700'000'000 + 86'400) * 1'000'000LL)));
}

TEST_F(MediaCacheIndexTest, SavesPrivatelyByReplacingTheWholeFile) {
  write(QString::fromLatin1(kA), "aaaa");
  // A leftover under the temporary name must neither stop the save nor survive it.
  write(QStringLiteral("index.json.next"), "left over from a crash");
  // The time is deliberately not a whole millisecond: 1'234'567 microseconds are written as 1234
  // and come back as 1'234'000, so a round trip loses what lies below a millisecond.
  auto entry = std::make_shared<CachedMediaFile>(QStringLiteral("asset-1"), path + QLatin1Char('/') + QString::fromLatin1(kA),
                                                 4, DateTime::fromMicrosecondsSinceEpoch(1'234'567));
  MediaCacheIndex index(directory);
  await(index.save({entry}));
  EXPECT_FALSE(QFile::exists(path + QStringLiteral("/index.json.next")));
  EXPECT_EQ(modeOf(path + QStringLiteral("/index.json")), 0600);
  EXPECT_EQ(readFile(path + QStringLiteral("/index.json")),
            QByteArrayLiteral("{\"version\":1,\"files\":[{\"id\":\"asset-1\",\"name\":\"") + kA +
                QByteArrayLiteral("\",\"lastUsed\":1234,\"externalUntil\":null,\"clear\":false}]}"));
  const auto byId = loadById();
  ASSERT_EQ(byId.size(), 1u);
  EXPECT_EQ(byId.begin()->second->lastUsed, DateTime::fromMicrosecondsSinceEpoch(1'234'000));
}

// The file at a path, told apart by its inode: a save replaces the index with a new file.
ino_t inodeOf(const QString& file) {
  struct stat info {};
  // A missing file gives 0, which the test rules out for the first save before it compares
  // anything.
  return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(MediaCacheIndexTest, RewritesOnlyWhatChangedOrWasReplacedBehindItsBack) {
  write(QString::fromLatin1(kA), "aaaa");
  const QString file = path + QStringLiteral("/index.json");
  auto entry = std::make_shared<CachedMediaFile>(QStringLiteral("asset-1"), path + QLatin1Char('/') + QString::fromLatin1(kA),
                                                 4, DateTime::fromMicrosecondsSinceEpoch(1'000'000));
  MediaCacheIndex index(directory);
  await(index.save({entry}));
  const ino_t first = inodeOf(file);
  ASSERT_NE(first, ino_t(0));

  // The same entries again: the file stays as it is.
  await(index.save({entry}));
  // The same inode means that no new file was put in place, so an unchanged save costs no write.
  EXPECT_EQ(inodeOf(file), first);

  // A changed entry is written.
  entry->lastUsed = DateTime::fromMicrosecondsSinceEpoch(2'000'000);
  // The entry was altered in place behind the same pointer, so the index has to compare contents
  // with what it last wrote; comparing pointers would miss the change.
  await(index.save({entry}));
  // The new file exists beside the old one until it takes its name, so the two cannot share an
  // inode number.
  EXPECT_NE(inodeOf(file), first);
  EXPECT_TRUE(readFile(file).contains("\"lastUsed\":2000,"));

  // Unchanged entries over a file that someone else replaced or removed are written again.
  const QByteArray saved = readFile(file);
  // This overwrites the file in place and keeps its inode, so looking at the inode alone would not
  // reveal the change.
  write(QStringLiteral("index.json"), "{}");
  await(index.save({entry}));
  EXPECT_EQ(readFile(file), saved);
  ASSERT_TRUE(QFile::remove(file));
  // Nothing in the entry differs from the last save; the absence of the file is reason enough to
  // write.
  await(index.save({entry}));
  EXPECT_EQ(readFile(file), saved);
}

TEST_F(MediaCacheIndexTest, SomethingOtherThanAFileAtTheIndexIsRefused) {
  MediaCacheIndex index(directory);
  ASSERT_TRUE(QDir(path).mkdir(QStringLiteral("index.json")));
  EXPECT_EQ(failureOf(index.load()), QStringLiteral("Unsafe media cache index"));
  // An empty list is no shortcut: the path is checked even when there is nothing to record.
  EXPECT_EQ(failureOf(index.save({})), QStringLiteral("Unsafe media cache index"));
  ASSERT_TRUE(QDir(path).rmdir(QStringLiteral("index.json")));
  // With the index path free again, the temporary name is blocked instead. A save needs both names
  // and refuses either one with the same message.
  ASSERT_TRUE(QDir(path).mkdir(QStringLiteral("index.json.next")));
  EXPECT_EQ(failureOf(index.save({})), QStringLiteral("Unsafe media cache index"));
}

}  // namespace
}  // namespace velmo::chats::test
