// The emoji set of the picker: loading it and one search keystroke in each language, each beside
// an anchor measured in the same run.
#include "features/chats/presentation/editor/emoji/emoji_catalogue.h"

#include <benchmark/benchmark.h>

#include <QFile>

using namespace velmo::chats;

namespace {

QByteArray emojiData() {
  QFile file(QStringLiteral(":/velmo/emoji/emoji-data.tsv"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Parsing the generated set: every record, the search forms of both languages and the text index.
void BM_EmojiSetLoad(benchmark::State& state) {
  const QByteArray data = emojiData();
  size_t entries = 0;
  for (auto _ : state) {
    const EmojiCatalogue catalogue = EmojiCatalogue::parse(data);
    entries = catalogue.entries().size();
    benchmark::DoNotOptimize(entries);
  }
  if (entries < 1000) state.SkipWithError("the set did not load");
  state.SetBytesProcessed(qint64(state.iterations()) * data.size());
}
BENCHMARK(BM_EmojiSetLoad)->Unit(benchmark::kMillisecond);

// Anchor: decoding the same bytes and splitting them into lines and fields, nothing kept.
void BM_AnchorEmojiSetSplit(benchmark::State& state) {
  const QByteArray data = emojiData();
  for (auto _ : state) {
    const QString text = QString::fromUtf8(data);
    qsizetype fields = 0;
    for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) fields += line.split(u'\t').size();
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(qint64(state.iterations()) * data.size());
}
BENCHMARK(BM_AnchorEmojiSetSplit)->Unit(benchmark::kMillisecond);

// One keystroke of the search view: the query grows by a letter and the whole set is searched.
void emojiSearch(benchmark::State& state, const QString& query, bool russian) {
  const std::shared_ptr<const EmojiCatalogue> catalogue = EmojiCatalogue::bundled();
  qsizetype found = 0;
  for (auto _ : state) {
    found = catalogue->search(query, russian).size();
    benchmark::DoNotOptimize(found);
  }
  if (found == 0) state.SkipWithError("nothing found");
}
void BM_EmojiSearchKeystrokeEnglish(benchmark::State& state) { emojiSearch(state, QStringLiteral("hea"), false); }
BENCHMARK(BM_EmojiSearchKeystrokeEnglish)->Unit(benchmark::kMicrosecond);
void BM_EmojiSearchKeystrokeRussian(benchmark::State& state) { emojiSearch(state, QStringLiteral("серд"), true); }
BENCHMARK(BM_EmojiSearchKeystrokeRussian)->Unit(benchmark::kMicrosecond);

// Anchor: the plainest filter over the same set, a case-insensitive substring test of each
// English name.
void BM_AnchorEmojiNameFilter(benchmark::State& state) {
  const std::shared_ptr<const EmojiCatalogue> catalogue = EmojiCatalogue::bundled();
  const QString query = QStringLiteral("hea");
  for (auto _ : state) {
    qsizetype found = 0;
    for (const EmojiEntry& entry : catalogue->entries()) found += entry.nameEn.contains(query, Qt::CaseInsensitive);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_AnchorEmojiNameFilter)->Unit(benchmark::kMicrosecond);

// The same plain filter over the Russian names, the anchor of the Russian keystroke.
void BM_AnchorEmojiNameFilterRussian(benchmark::State& state) {
  const std::shared_ptr<const EmojiCatalogue> catalogue = EmojiCatalogue::bundled();
  const QString query = QStringLiteral("серд");
  for (auto _ : state) {
    qsizetype found = 0;
    for (const EmojiEntry& entry : catalogue->entries()) found += entry.nameRu.contains(query, Qt::CaseInsensitive);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_AnchorEmojiNameFilterRussian)->Unit(benchmark::kMicrosecond);

}  // namespace
