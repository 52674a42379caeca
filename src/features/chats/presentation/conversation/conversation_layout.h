#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats {

// Layout rules of the conversation screen, by the height and width it is given.
struct ConversationLayout {
  // With the search bar open and less than this height, only the compact search bar shows.
  static constexpr double kSearchOnlyBelow = 240;
  // Below this height the header is condensed (no avatar, status line, calls or pinned strip).
  static constexpr double kCondensedBelow = 460;

  static bool searchBarOnly(bool searching, double height) { return searching && height < kSearchOnlyBelow; }
  static bool condensed(double height) { return height < kCondensedBelow; }
  // The call buttons need room: not condensed, an inner toolbar width of 480 on the desktop (360
  // elsewhere), and text not scaled to 1.4 or more.
  static bool showsCalls(bool condensed, double toolbarInnerWidth, bool desktop, double textScale) {
    return !condensed && toolbarInnerWidth >= (desktop ? 480 : 360) && textScale < 1.4;
  }
};

// The QML face of ConversationLayout.
class ConversationRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit ConversationRules(QObject* parent = nullptr) : QObject(parent) {}
  Q_INVOKABLE bool searchBarOnly(bool searching, double height) const {
    return ConversationLayout::searchBarOnly(searching, height);
  }
  Q_INVOKABLE bool condensed(double height) const { return ConversationLayout::condensed(height); }
  Q_INVOKABLE bool showsCalls(bool condensed, double width, bool desktop, double textScale) const {
    return ConversationLayout::showsCalls(condensed, width, desktop, textScale);
  }
  // The snippet as rich text with every case-insensitive occurrence of the trimmed query bold in
  // `color`, from left to right without overlaps; the rest escaped.
  Q_INVOKABLE QString highlightSnippet(const QString& snippet, const QString& query, const QString& color) const;
};

}  // namespace velmo::chats
