// One keystroke through the whole composer in a draft at the 16,000-code-point limit: the editor
// and its gate, reading the document back as message text, publishing it to the chat's
// composition, following the composition back and the enabling of the input row. Its anchor is
// the same pair of edits in Qt's text document with the plain text read back
// (BM_AnchorQtDocumentKeystrokeIn16k in editor_bench.cpp, run beside it).
#include "features/chats/presentation/composer/composer_controller.h"

#include <benchmark/benchmark.h>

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

// A Backspace in the middle of a 16,000-code-point draft and its undo: two edits, each read back,
// published to the composition and followed by the enabling of the send action.
void BM_ComposerKeystrokeIn16kDraft(benchmark::State& state) {
  auto chat = std::make_unique<BenchChat>();
  BenchChat* raw = chat.get();
  raw->current.formatted = draftOf(16000);
  ComposerController composer(std::move(chat));
  raw->composer = &composer;
  editor::EditorController& editor = composer.input().editor();
  int revisions = raw->current.revision;
  for (auto _ : state) {
    composer.input().deletePrevious(editor::TextSelection::collapsed(8000), false);
    benchmark::DoNotOptimize(composer.canSend());
    editor.breakUndoGroup();
    editor.undo();
    benchmark::DoNotOptimize(composer.canSend());
  }
  if (raw->current.revision - revisions != 2 * state.iterations() ||
      composer.published().text().size() != 16000) {
    state.SkipWithError("the composition did not follow every edit");
  }
  raw->composer = nullptr;
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ComposerKeystrokeIn16kDraft)->Unit(benchmark::kMicrosecond);

}  // namespace
