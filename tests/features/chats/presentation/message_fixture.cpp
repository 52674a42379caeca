/*
 * Fills one chat of a mock repository with six messages that between them carry the formatting
 * under test. Each text is written first, its entities are then placed by searching that text, and
 * a shared lambda sends the two together and waits before the next goes out. Wording can therefore
 * change freely as long as the searched parts stay in it.
 */
#include "message_fixture.h"

#include "features/chats/data/mock_chat_repository.h"
#include "support/test_support.h"

namespace velmo::test {
namespace {

using chats::MessageDateFormat;
using chats::MessageDateTime;
using chats::TextEntity;
using chats::TextEntityType;

// The entity of `type` over the first occurrence of `part` in `text`.
TextEntity over(const QString& text, const QString& part, TextEntityType type) {
  // `part` has to occur in `text`, since `indexOf` gives -1 otherwise. Only the first occurrence
  // counts: "italic" in the styles line gives offset 6 and length 6.
  return TextEntity(type, text.indexOf(part), part.size());
}

}  // namespace

void seedFormattingChat(chats::MockChatRepository& repository, qint64 now) {
  await(repository.openContact(kFormattingChatId));
  int next = 0;
  // The counter is raised before use, so the ids run from format-1 to format-6 in sending order,
  // and moving a message changes its id.
  const auto send = [&](const QString& text, QList<TextEntity> entities) {
    await(repository.sendText(kFormattingChatId, QStringLiteral("format-%1").arg(++next), text, std::move(entities)));
  };

  const QString styles = QStringLiteral("Bold, italic, underline, strike-through and inline code in one line.");
  send(styles, {over(styles, QStringLiteral("Bold"), TextEntityType::bold),
                over(styles, QStringLiteral("italic"), TextEntityType::italic),
                over(styles, QStringLiteral("underline"), TextEntityType::underline),
                over(styles, QStringLiteral("strike-through"), TextEntityType::strikethrough),
                over(styles, QStringLiteral("inline code"), TextEntityType::code)});

  const QString code = QStringLiteral("The fix:\nint main() {\n  return velmo::run();\n}\nand a block without language:\ngit status");
  // The first block runs from "int main" up to and including the first closing brace: it starts at
  // 9, the brace is at 45, so the length is 45 + 1 - 9 = 37. The second block gets no language.
  send(code, {TextEntity::codeBlock(code.indexOf(QStringLiteral("int main")),
                                    code.indexOf(QStringLiteral("}")) + 1 - code.indexOf(QStringLiteral("int main")),
                                    QStringLiteral("cpp")),
              over(code, QStringLiteral("git status"), TextEntityType::codeBlock)});

  const QString spoiler = QStringLiteral("The answer is 42 — tap the mask to reveal it.");
  send(spoiler, {over(spoiler, QStringLiteral("42"), TextEntityType::spoiler)});

  const QString quote = QStringLiteral(
      "Quoted from the design notes:\nA message tile shows the sender, the text and its time.\nQuotes longer than "
      "three lines collapse.\nThis is the third line.\nAnd this fourth line is hidden until expanded.");
  // The quote starts at 30, after the introductory line, and runs to the end of the text.
  const qsizetype quoteStart = quote.indexOf(QStringLiteral("A message"));
  send(quote, {TextEntity::blockquote(quoteStart, quote.size() - quoteStart, true)});

  const QString dates = QStringLiteral("Review on DATE, posted NOW.");
  QString datesText = dates;
  // Both replacements come before any offset is measured, because "[date]" is two characters
  // longer than "DATE" and shifts what follows. The entities land at 10 and 25, and the lengths 6
  // and 5 below are those of the placeholders.
  datesText.replace(QStringLiteral("DATE"), QStringLiteral("[date]"));
  datesText.replace(QStringLiteral("NOW"), QStringLiteral("[now]"));
  send(datesText, {TextEntity::dateTime(datesText.indexOf(QStringLiteral("[date]")), 6,
                                        MessageDateTime(now + 3 * 86'400, MessageDateFormat::dateTime)),
                   TextEntity::dateTime(datesText.indexOf(QStringLiteral("[now]")), 5,
                                        MessageDateTime(now - 5 * 60, MessageDateFormat::relative))});

  const QString links = QStringLiteral(
      "Site https://velmo.example/docs, mail ada@velmo.example, call +49 30 1234 5678, ping @grace and see the "
      "guide.");
  // Only "guide" gets an entity. The web address, e-mail, phone number and tag go out as plain
  // text, left for link detection.
  send(links, {TextEntity::link(links.indexOf(QStringLiteral("guide")), 5, QStringLiteral("https://velmo.example/guide"))});
}

}  // namespace velmo::test
