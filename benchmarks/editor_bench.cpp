// The message editor's hot paths, each beside an anchor measured in the same run: Qt's own text
// document doing the comparable plain-text work.
#include "features/chats/presentation/editor/editing/message_input_controller.h"

#include <benchmark/benchmark.h>

#include <QTextCursor>
#include <QTextDocument>

using namespace velmo::chats;
using namespace velmo::chats::editor;

namespace {

QCoro::Task<bool> notTaken() { co_return false; }

// A formatted draft of `codePoints` code points: lines of words with some bold, a quote and code.
FormattedMessageText largeDraft(qsizetype codePoints) {
  QString text;
  QList<TextEntity> entities;
  while (text.size() < codePoints) {
    const qsizetype lineStart = text.size();
    text += QStringLiteral("some words of a long draft with bold parts in it");
    entities << TextEntity(TextEntityType::bold, lineStart + 5, 5);
    if (text.size() < codePoints) text += QLatin1Char('\n');
  }
  text.truncate(codePoints);
  if (text.endsWith(QLatin1Char('\n'))) text.back() = QLatin1Char('x');
  QList<TextEntity> kept;
  for (const TextEntity& entity : entities) {
    if (entity.end() <= text.size()) kept << entity;
  }
  return FormattedMessageText(text, kept);
}

// One typed character in the middle of a draft near the 16,000-code-point limit: the gate and the
// budget, which refuses it because the message would pass 4,000 code points; the draft stays.
void BM_EditorKeystrokeIn16kDraft(benchmark::State& state) {
  MessageInputController input(largeDraft(15999), notTaken);
  for (auto _ : state) input.editor().replaceText(8000, 0, QStringLiteral("a"));
  if (input.published().text().size() != 15999 || !input.messageLengthExceeded()) state.SkipWithError("not refused");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EditorKeystrokeIn16kDraft)->Unit(benchmark::kMicrosecond);

// One typed character and its Backspace in a 3,900-code-point draft: the gate, the quick budget,
// the change and the document read, twice.
void BM_EditorKeystrokeAndBackspaceIn4kDraft(benchmark::State& state) {
  MessageInputController input(largeDraft(3900), notTaken);
  for (auto _ : state) {
    input.editor().replaceText(2000, 0, QStringLiteral("a"));
    input.deletePrevious(TextSelection::collapsed(2001), false);
  }
  if (input.published().text().size() != 3900) state.SkipWithError("the draft changed");
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_EditorKeystrokeAndBackspaceIn4kDraft)->Unit(benchmark::kMicrosecond);
// Anchor: the same two keystrokes in Qt's text document, with its plain text read back.
void BM_AnchorQtDocumentKeystrokeIn16k(benchmark::State& state) {
  QTextDocument document;
  document.setPlainText(largeDraft(15999).text());
  for (auto _ : state) {
    QTextCursor cursor(&document);
    cursor.setPosition(8000);
    cursor.insertText(QStringLiteral("a"));
    benchmark::DoNotOptimize(document.toPlainText());
    cursor.deletePreviousChar();
    benchmark::DoNotOptimize(document.toPlainText());
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_AnchorQtDocumentKeystrokeIn16k)->Unit(benchmark::kMicrosecond);

// A rich paste of 32,000 UTF-16 units in runs of 100 units: 16,000 emoji into an empty draft,
// which the draft could hold but a message cannot (refused after sanitising, by the message
// limit), and 32,000 letters into a 3,900-code-point draft (refused by the draft limit as soon as
// they are read).
QString pastedEmoji() {
  QString text;
  for (int i = 0; i < 16000; ++i) text += QStringLiteral("\U0001F600");
  return text;
}

Delta inRuns(const QString& text) {
  Delta delta;
  for (qsizetype at = 0; at < text.size(); at += 100) {
    delta.insert(text.mid(at, 100), (at / 100) % 2 ? Attributes{{QStringLiteral("bold"), true}} : Attributes{});
  }
  return delta;
}

void pasteInto(benchmark::State& state, qsizetype draft, const Delta& pasted, bool draftLimit) {
  MessageInputController input(draft ? largeDraft(draft) : FormattedMessageText(), notTaken);
  for (auto _ : state) input.editor().replaceText(draft / 2, 0, pasted);
  const bool refused = draftLimit ? input.draftSizeExceeded() : input.messageLengthExceeded();
  if (input.published().text().size() != draft || !refused) state.SkipWithError("not refused as expected");
}

void BM_EditorPaste32kUnitsOfEmoji(benchmark::State& state) { pasteInto(state, 0, inRuns(pastedEmoji()), false); }
BENCHMARK(BM_EditorPaste32kUnitsOfEmoji)->Unit(benchmark::kMicrosecond);

void BM_EditorPaste32kUnitsOfLetters(benchmark::State& state) {
  pasteInto(state, 3900, inRuns(QString(32000, QLatin1Char('a'))), true);
}
BENCHMARK(BM_EditorPaste32kUnitsOfLetters)->Unit(benchmark::kMicrosecond);

// Anchor: inserting the same text into an empty Qt text document and reading it back.
void BM_AnchorQtDocumentPaste32kUnits(benchmark::State& state) {
  const QString text = pastedEmoji();
  for (auto _ : state) {
    state.PauseTiming();
    auto document = std::make_unique<QTextDocument>();
    state.ResumeTiming();
    QTextCursor(document.get()).insertText(text);
    benchmark::DoNotOptimize(document->toPlainText());
    state.PauseTiming();
    document.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AnchorQtDocumentPaste32kUnits)->Unit(benchmark::kMicrosecond);

}  // namespace
