// Every text item in the application's QML says how its text is read. Left unset, a Text or Label
// reads a string that looks like markup as rich text (styled, and fetching its pictures), so a
// message, a name or a file name would be drawn as HTML. Plain text is what almost every item
// wants; an item that shows markup it built itself (escaping what it inserts) says so.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "support/source_path.h"

namespace velmo::test {
namespace {

// The source with its comments and string literals blanked (line breaks kept), so that neither
// can look like an object or a property.
QString withoutCommentsAndStrings(const QString& source) {
  QString out = source;
  const qsizetype n = source.size();
  const auto blank = [&](qsizetype from, qsizetype to) {
    for (qsizetype k = from; k < to && k < n; ++k) {
      if (out[k] != u'\n') out[k] = u' ';
    }
  };
  for (qsizetype i = 0; i < n;) {
    const QChar c = source[i];
    if (c == u'/' && i + 1 < n && source[i + 1] == u'/') {
      qsizetype end = source.indexOf(u'\n', i);
      if (end < 0) end = n;
      blank(i, end);
      i = end;
    } else if (c == u'/' && i + 1 < n && source[i + 1] == u'*') {
      qsizetype end = source.indexOf(QStringLiteral("*/"), i + 2);
      end = end < 0 ? n : end + 2;
      blank(i, end);
      i = end;
    } else if (c == u'"' || c == u'\'' || c == u'`') {
      qsizetype end = i + 1;
      while (end < n && source[end] != c) end += source[end] == u'\\' ? 2 : 1;
      blank(i + 1, end);
      i = end + 1;
    } else {
      ++i;
    }
  }
  return out;
}

// "<line>: <type>" for each Text, Label, TextEdit or TextArea object in `source` (qualified or
// not) whose own bindings, not those of the objects inside it, set no textFormat.
QStringList itemsWithoutTextFormat(const QString& source) {
  static const QRegularExpression object(
      QStringLiteral(R"((?<![\w.$])((?:[A-Za-z_]\w*\.)?(?:Text|Label|TextEdit|TextArea))\s*\{)"));
  static const QRegularExpression format(QStringLiteral(R"((?:^|[\s;{])textFormat\s*:)"));
  const QString code = withoutCommentsAndStrings(source);
  QStringList found;
  for (auto match = object.globalMatch(code); match.hasNext();) {
    const QRegularExpressionMatch next = match.next();
    // The object's own level: everything nested one brace deeper or more is blanked.
    QString own;
    int depth = 1;
    for (qsizetype i = next.capturedEnd(); i < code.size() && depth > 0; ++i) {
      const QChar c = code[i];
      if (c == u'{') ++depth;
      if (c == u'}') --depth;
      if (depth > 0) own.append(depth == 1 && c != u'{' && c != u'}' ? c : u' ');
    }
    if (own.contains(format)) continue;
    const qsizetype line = code.left(next.capturedStart()).count(u'\n') + 1;
    found.append(QStringLiteral("%1: %2").arg(line).arg(next.captured(1)));
  }
  return found;
}

TEST(TextFormatSourcesTest, TheCheckFindsExactlyTheItemsWithoutAFormat) {
  struct Case {
    const char* name;
    const char* qml;
    QStringList found;
  };
  const Case cases[] = {
      {"set", "Text {\n    textFormat: Text.PlainText\n    text: model.name\n}", {}},
      {"unset", "Item {\n    Text { text: model.name }\n}", {"2: Text"}},
      {"qualified and on one line",
       "T.Label { text: a; textFormat: Text.PlainText }\nQQC2.Label { text: b }", {"2: QQC2.Label"}},
      {"set only on an object inside", "Label {\n    Text { textFormat: Text.PlainText }\n}",
       {"1: Label"}},
      {"every kind", "TextEdit {\n}\nTextArea {\n}\nTextField {\n}\nTextInput {\n}", {"1: TextEdit", "3: TextArea"}},
      {"a type that merely ends in Text", "RichText {\n}\nMyText {\n}\nText.PlainText\nTextMetrics {\n}", {}},
      {"in comments and strings",
       "// Text {\n/* Label {\n} */\nItem { property string s: \"Text { x }\"; property string t: 'Label {' }", {}},
      {"in a nested component", "Item {\n    component Name: Text {\n        text: n\n    }\n}", {"2: Text"}},
      {"a format inside a handler of the item only",
       "Text {\n    onTextChanged: { textFormat: 1 }\n}", {"1: Text"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(itemsWithoutTextFormat(QString::fromUtf8(c.qml)), c.found) << c.name;
  }
}

TEST(TextFormatSourcesTest, EveryTextItemOfTheApplicationSaysHowItsTextIsRead) {
  // Found through a file only the sources hold: the build folder has a "src" of its own.
  const QString root = QFileInfo(sourcePath(QStringLiteral("src/main.cpp"))).absolutePath();
  QStringList missing;
  int files = 0;
  for (QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    ++files;
    for (const QString& item : itemsWithoutTextFormat(QString::fromUtf8(file.readAll()))) {
      missing.append(path.mid(root.size() + 1) + QLatin1Char(':') + item);
    }
  }
  EXPECT_GT(files, 0) << "the QML sources were not found";
  EXPECT_TRUE(missing.isEmpty()) << "set textFormat (Text.PlainText for text from data):\n"
                                 << missing.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace velmo::test
