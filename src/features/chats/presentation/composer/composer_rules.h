/*
 * Lets QML call the composer's layout arithmetic through a singleton that holds no state and adds
 * no rules of its own. Each call passes its arguments on unchanged, so a change to the arithmetic
 * reaches QML without an edit here.
 */
#pragma once

#include "features/chats/presentation/composer/composer_layout.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats {

// The QML face of ComposerLayout.
class ComposerRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit ComposerRules(QObject* parent = nullptr) : QObject(parent) {}
  Q_INVOKABLE double heightLimit(bool desktop, double available, double safeAreaBottom) const {
    return ComposerLayout::heightLimit(desktop, available, safeAreaBottom);
  }
  // Margins is a plain struct without meta-object data, so QML gets its two values through
  // separate calls. Both must be given the same desktop and available values to describe one
  // panel.
  Q_INVOKABLE double horizontalMargin(bool desktop, double available) const {
    return ComposerLayout::panelMargins(desktop, available).horizontal;
  }
  Q_INVOKABLE double verticalMargin(bool desktop, double available) const {
    return ComposerLayout::panelMargins(desktop, available).vertical;
  }
  Q_INVOKABLE bool noticeAbove(double contentLimit) const { return ComposerLayout::noticeAbove(contentLimit); }
  Q_INVOKABLE bool stacked(bool desktop, double textScale, double contentLimit) const {
    return ComposerLayout::stacked(desktop, textScale, contentLimit);
  }
  Q_INVOKABLE double maxTextHeight(double contentLimit, bool stacked) const {
    return ComposerLayout::maxTextHeight(contentLimit, stacked);
  }
  Q_INVOKABLE double editorHeight(double lineHeight, double contentHeight, double limit) const {
    return ComposerLayout::editorHeight(lineHeight, contentHeight, limit);
  }
};

}  // namespace velmo::chats
