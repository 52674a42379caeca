// velmo_chats_editor_screenshot: renders the bare message editor holding every format offscreen.
//   velmo_chats_editor_screenshot --out <file.png> [--theme light|dark] [--language en|ru] [--size WxH]
#include "core/theme/fonts.h"
#include "features/chats/presentation/editor/surface/message_editor_model.h"
#include "screenshot/picture_look.h"
#include "screenshot/render_qml.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML modules need this reference, or the linker may drop them and the scene's
// imports would fail at run time.
Q_IMPORT_QML_PLUGIN(Velmo_Chats_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)

using namespace velmo::chats;

namespace {

// Builds one message with inline formats, a quote and a code block. Offsets are searched for but
// lengths are written by hand, so a change to the wording must be matched below. The quote is 13 +
// 1 + 12 = 26 characters, counting the break between its lines but not the one after them.
FormattedMessageText everyFormat() {
  const QString text = QStringLiteral(
      "Bold, italic, underlined, struck, inline code, a link, a hidden spoiler and 14 Dec 2026 together.\n"
      "A quoted line\nthat goes on\n"
      "int main() {\n  return 0;\n}\n"
      "Plain text after the blocks.");
  // Finds the first match and is case-sensitive, so each piece must not occur earlier in the text.
  const auto at = [&](const QString& piece) { return text.indexOf(piece); };
  QList<TextEntity> entities = {
      TextEntity(TextEntityType::bold, at(QStringLiteral("Bold")), 4),
      TextEntity(TextEntityType::italic, at(QStringLiteral("italic")), 6),
      TextEntity(TextEntityType::underline, at(QStringLiteral("underlined")), 10),
      TextEntity(TextEntityType::strikethrough, at(QStringLiteral("struck")), 6),
      TextEntity(TextEntityType::code, at(QStringLiteral("inline code")), 11),
      TextEntity::link(at(QStringLiteral("a link")), 6, QStringLiteral("https://example.org")),
      TextEntity(TextEntityType::spoiler, at(QStringLiteral("a hidden spoiler")), 16),
      TextEntity::dateTime(at(QStringLiteral("14 Dec 2026")), 11, MessageDateTime(1797206400, MessageDateFormat::date)),
      TextEntity::blockquote(at(QStringLiteral("A quoted")), 26),
      TextEntity::codeBlock(at(QStringLiteral("int main")), 26, QStringLiteral("cpp")),
  };
  return FormattedMessageText(text, entities);
}

}  // namespace

// Exits with 2 on wrong usage, 1 if rendering, saving or the scene's QML gave trouble, and 0
// otherwise.
int main(int argc, char** argv) {
  // Must be set before the application object is built, which is when Qt picks its platform. It
  // replaces any value from the environment, so no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Has to come before the first Quick window. The software renderer works without a GPU.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);

  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("out"), QStringLiteral("PNG file to write"), QStringLiteral("file")},
                     {QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("theme"), QStringLiteral("light")},
                     {QStringLiteral("language"), QStringLiteral("en or ru"), QStringLiteral("language"), QStringLiteral("en")},
                     {QStringLiteral("size"), QStringLiteral("WxH"), QStringLiteral("size"), QStringLiteral("720x420")}});
  // Prints an error and exits by itself on an unknown option, so only a missing file name and the
  // form of the size are checked below.
  parser.process(app);
  QTextStream err(stderr);
  const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
  if (!parser.isSet(QStringLiteral("out")) || size.size() != 2) {
    err << parser.helpText();
    return 2;
  }

  // Needs the application object, and has to run before any text is laid out.
  velmo::theme::registerBundledFonts();
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  // Warnings come back in the render result instead and are printed below.
  engine.setOutputWarningsToStandardError(false);
  velmo::screenshot::applyPictureLook(engine, parser.value(QStringLiteral("theme")) == QLatin1String("dark"),
                                      parser.value(QStringLiteral("language")) == QLatin1String("ru"));

  // The scene receives only a pointer to this model, so it must live until rendering is over.
  editor::MessageEditorModel model;
  model.input().replaceFormatted(everyFormat(), false);
  const bool russian = parser.value(QStringLiteral("language")) == QLatin1String("ru");
  const QVariantMap properties{{QStringLiteral("editorModel"), QVariant::fromValue(&model)},
                               {QStringLiteral("hint"), russian ? QStringLiteral("Сообщение") : QStringLiteral("Message")}};
  const auto result = velmo::screenshot::renderQmlToImage(
      engine, QUrl::fromLocalFile(QStringLiteral(VELMO_EDITOR_SCENE)), QSize(size[0].toInt(), size[1].toInt()), properties);
  for (const QString& warning : result.warnings) err << warning << '\n';
  if (!result.ok()) {
    err << "velmo_chats_editor_screenshot: " << result.error << '\n';
    return 1;
  }
  // The format is given outright, so the file is a PNG whatever its extension.
  if (!result.image.save(parser.value(QStringLiteral("out")), "PNG")) {
    err << "velmo_chats_editor_screenshot: could not write the image\n";
    return 1;
  }
  // A QML warning fails the run even though the picture has been written, and the file can still
  // be looked at.
  return result.warnings.isEmpty() ? 0 : 1;
}
