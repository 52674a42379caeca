// One keystroke through the whole composer in a long draft: the editor and its gate, reading the
// document back as message text, publishing it to the chat's composition, following the
// composition back and the enabling of the input row. Each iteration pairs it with its anchor, the
// same edits in Qt's own text document holding the same text, with the plain text read back after
// each, as an editor reads its document back.
#include "features/chats/presentation/composer/composer_controller.h"

#include <benchmark/benchmark.h>

#include "bench_pairs.h"

#include <QTextCursor>
#include <QTextDocument>

using namespace velmo::chats;

namespace {

// The chat as the composition provider behaves: every write is a new composition with a new
// revision, handed straight back to the composer.
class BenchChat final : public ComposerChat {
 public:
  ChatComposition current;
  ComposerController* composer = nullptr;

  ChatComposition composition() const override { return current; }
  ChatTimelineState timeline() const override {
    ChatTimelineState state;
    state.loading = false;
    state.loaded = true;
    return state;
  }
  void updateFormatted(const FormattedMessageText& text) override {
    current = current.copyWith(current.revision + 1, text);
    if (composer) composer->syncComposition(current);
  }
  void cancelContext() override {}
  void clearSendFailure() override {}
  QCoro::Task<bool> sendDraft(ChatTimelineSender::LocalMessageCallback) override { co_return false; }
  QCoro::Task<void> sendVoiceDraft(std::shared_ptr<const AttachmentDraft>, std::optional<MessageQuote>) override {
    co_return;
  }
  void clearIfUnchanged(int) override {}
  const void* session() const override { return this; }
};

FormattedMessageText draftOf(qsizetype codePoints) {
  QString text;
  QList<TextEntity> entities;
  while (text.size() < codePoints) {
    const qsizetype lineStart = text.size();
    text += QStringLiteral("some words of a long draft with bold parts in it\n");
    entities << TextEntity(TextEntityType::bold, lineStart + 5, 5);
  }
  text.truncate(codePoints);
  if (text.endsWith(QLatin1Char('\n'))) text.back() = QLatin1Char('x');
  QList<TextEntity> kept;
  for (const TextEntity& entity : entities) {
    if (entity.end() <= text.size()) kept << entity;
  }
  return FormattedMessageText(text, kept);
}

// A Backspace in the middle of the draft and its undo: two edits, each read back, published to the
// composition and followed by the enabling of the send action; the anchor makes the same two
// edits in a QTextDocument (a Backspace, then its undo) and reads its plain text after each. Run at
// 4,000 and 16,000 code points: the ratio should not grow with the draft.
void BM_ComposerKeystrokeInDraft(benchmark::State& state) {
  const qsizetype size = state.range(0);
  auto chat = std::make_unique<BenchChat>();
  BenchChat* raw = chat.get();
  raw->current.formatted = draftOf(size);
  ComposerController composer(std::move(chat));
  raw->composer = &composer;
  editor::EditorController& editor = composer.input().editor();
  int revisions = raw->current.revision;

  QTextDocument document;
  document.setPlainText(raw->current.formatted.text());
  document.setUndoRedoEnabled(true);
  const qsizetype middle = size / 2;

  velmo::bench::TimedPair pair;
  for (auto _ : state) {
    const auto velmo = velmo::bench::timingOf([&] {
      composer.input().deletePrevious(editor::TextSelection::collapsed(middle), false);
      benchmark::DoNotOptimize(composer.canSend());
      editor.breakUndoGroup();
      editor.undo();
      benchmark::DoNotOptimize(composer.canSend());
    });
    const auto anchor = velmo::bench::timingOf([&] {
      QTextCursor cursor(&document);
      cursor.setPosition(int(middle));
      cursor.deletePreviousChar();
      benchmark::DoNotOptimize(document.toPlainText());
      document.undo();
      benchmark::DoNotOptimize(document.toPlainText());
    });
    pair.add(velmo, anchor);
  }
  if (raw->current.revision - revisions != 2 * state.iterations() || composer.published().text().size() != size ||
      document.characterCount() != size + 1) {
    state.SkipWithError("the composition or the anchor did not follow every edit");
  }
  raw->composer = nullptr;
  pair.report(state, 1e6, "us");
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ComposerKeystrokeInDraft)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);

}  // namespace
