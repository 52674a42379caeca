#pragma once

#include "features/chats/presentation/editor/document/editor_controller.h"

#include <QColor>
#include <QFont>
#include <QSyntaxHighlighter>

#include <vector>

namespace velmo::chats::editor {

// Inline looks of the message vocabulary on the mirrored text document.
class MessageSyntaxHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  struct Palette {
    QColor link;
    QColor code;
    QColor spoiler;
    QColor date;
  };
  MessageSyntaxHighlighter(QTextDocument* document, const EditorController* controller);
  void setPalette(const Palette& palette);
  // Rebuilds the runs from the editor's document and repaints.
  void refresh();
  // The editor goes away before the highlighter: it reads nothing from now on.
  void detachController() {
    _controller = nullptr;
    _runs.clear();
  }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  struct Run {
    qsizetype start;
    qsizetype end;
    Attributes attributes;
  };
  const EditorController* _controller;
  std::vector<Run> _runs;
  Palette _palette;
  QFont _fixed;
};

}  // namespace velmo::chats::editor
