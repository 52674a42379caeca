#pragma once

// View models of the appearance page, its colour picker and the interface preview. The page's
// model finds the root provider scope through its QML engine once it is complete and follows the
// applied theme settings and the theme controller's published state.

#include "core/state/async_value.h"
#include "core/state/provider_scope.h"
#include "core/theme/theme_settings.h"
#include "features/settings/presentation/appearance_rules.h"
#include "l10n/app_localizations.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmo::settings {

class AppearanceSettingsModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // The screen item, for pushing the interface preview.
  Q_PROPERTY(QQuickItem* page READ page WRITE setPage NOTIFY pageChanged)
  // "dark", "light" or "system".
  Q_PROPERTY(QString preference READ preference NOTIFY changed)
  // "graphite", "mist" or "plum".
  Q_PROPERTY(QString darkPalette READ darkPalette NOTIFY changed)
  Q_PROPERTY(bool hasCustomAccent READ hasCustomAccent NOTIFY changed)
  // The custom accent; invalid with the default accent.
  Q_PROPERTY(QColor customAccent READ customAccent NOTIFY changed)
  // The name of the preset equal to the custom accent, else empty.
  Q_PROPERTY(QString selectedPreset READ selectedPreset NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool saveFailed READ saveFailed NOTIFY changed)
  // [{name, color}] in display order.
  Q_PROPERTY(QVariantList presets READ presets CONSTANT)
  Q_PROPERTY(QStringList palettes READ palettes CONSTANT)

 public:
  using QObject::QObject;
  void classBegin() override {}
  void componentComplete() override;

  QQuickItem* page() const { return _page; }
  void setPage(QQuickItem* page);
  QString preference() const;
  QString darkPalette() const;
  bool hasCustomAccent() const { return _settings.customAccentArgb.has_value(); }
  QColor customAccent() const;
  QString selectedPreset() const;
  bool loading() const { return _loading; }
  bool saveFailed() const { return _saveFailed; }
  QVariantList presets() const;
  QStringList palettes() const;

  Q_INVOKABLE bool segmentedSelector(bool desktop, qreal width, qreal textScale) const;
  Q_INVOKABLE velmo::l10n::LocalizedText preferenceLabel(const QString& name) const;
  Q_INVOKABLE velmo::l10n::LocalizedText paletteLabel(const QString& name) const;
  Q_INVOKABLE velmo::l10n::LocalizedText paletteDescription(const QString& name) const;
  // The ends of a palette chip's gradient: the palette's raised surface and its accent.
  Q_INVOKABLE QColor paletteSwatchStart(const QString& name) const;
  Q_INVOKABLE QColor paletteSwatchEnd(const QString& name) const;
  // The picker starts from the custom accent, else from the active theme's primary colour.
  Q_INVOKABLE QColor pickerInitialColor(const QColor& themePrimary) const;

  Q_INVOKABLE void setThemePreference(const QString& name);
  Q_INVOKABLE void setDarkPalette(const QString& name);
  Q_INVOKABLE void choosePreset(const QString& name);
  Q_INVOKABLE void setCustomAccent(const QColor& colour);
  Q_INVOKABLE void clearCustomAccent();
  // Saves the applied settings again.
  Q_INVOKABLE void retry();
  Q_INVOKABLE void openInterfacePreview() const;

 signals:
  void changed();
  void pageChanged();

 private:
  QPointer<QQuickItem> _page;
  state::ProviderScope* _scope = nullptr;
  state::Subscription<theme::ThemeSettings> _effectiveSubscription;
  state::Subscription<state::AsyncValue<theme::ThemeSettings>> _stateSubscription;
  theme::ThemeSettings _settings = theme::kDefaultThemeSettings;
  bool _loading = false;
  bool _saveFailed = false;
};

// The colour picker's draft. `start` sets it from the initial colour; every change replaces it.
class AccentPickerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor initialColor READ initialColor NOTIFY draftChanged)
  // Inputs of the preview: whether the active theme is dark, and the dark palette's name.
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY draftChanged)
  Q_PROPERTY(QString darkPalette READ darkPalette WRITE setDarkPalette NOTIFY draftChanged)
  // The colour area's width; the thumb's position follows it.
  Q_PROPERTY(qreal areaWidth READ areaWidth WRITE setAreaWidth NOTIFY draftChanged)

  Q_PROPERTY(qreal hue READ hue NOTIFY draftChanged)
  Q_PROPERTY(qreal saturation READ saturation NOTIFY draftChanged)
  Q_PROPERTY(qreal brightness READ brightness NOTIFY draftChanged)
  Q_PROPERTY(QColor draftColor READ draftColor NOTIFY draftChanged)
  Q_PROPERTY(QColor pureHueColor READ pureHueColor NOTIFY draftChanged)
  Q_PROPERTY(QString hueText READ hueText NOTIFY draftChanged)
  Q_PROPERTY(QString saturationText READ saturationText NOTIFY draftChanged)
  Q_PROPERTY(QString brightnessText READ brightnessText NOTIFY draftChanged)
  Q_PROPERTY(qreal thumbX READ thumbX NOTIFY draftChanged)
  Q_PROPERTY(qreal thumbY READ thumbY NOTIFY draftChanged)
  Q_PROPERTY(QColor previewBackground READ previewBackground NOTIFY draftChanged)
  Q_PROPERTY(QColor previewBubble READ previewBubble NOTIFY draftChanged)
  Q_PROPERTY(QColor previewOnBubble READ previewOnBubble NOTIFY draftChanged)
  Q_PROPERTY(QColor previewText READ previewText NOTIFY draftChanged)
  Q_PROPERTY(QColor previewControl READ previewControl NOTIFY draftChanged)

 public:
  explicit AccentPickerModel(QObject* parent = nullptr);

  QColor initialColor() const { return _initial; }
  bool dark() const { return _dark; }
  void setDark(bool dark);
  QString darkPalette() const;
  void setDarkPalette(const QString& name);
  qreal areaWidth() const { return _areaWidth; }
  void setAreaWidth(qreal width);

  qreal hue() const { return _draft.hue; }
  qreal saturation() const { return _draft.saturation; }
  qreal brightness() const { return _draft.value; }
  QColor draftColor() const { return colourOf(_draft); }
  QColor pureHueColor() const { return pureHue(_draft.hue); }
  QString hueText() const { return settings::hueText(_draft.hue); }
  QString saturationText() const { return percentText(_draft.saturation); }
  QString brightnessText() const { return percentText(_draft.value); }
  qreal thumbX() const { return thumbPosition(_draft, _areaWidth).x(); }
  qreal thumbY() const { return thumbPosition(_draft, _areaWidth).y(); }
  QColor previewBackground() const { return _preview.background; }
  QColor previewBubble() const { return _preview.bubbleOutgoing; }
  QColor previewOnBubble() const { return _preview.onBubbleOutgoing; }
  QColor previewText() const { return _preview.textPrimary; }
  QColor previewControl() const { return _preview.controlColor; }

  const HsvDraft& draft() const { return _draft; }

  Q_INVOKABLE void start(const QColor& initial);
  // Slider values 0 to 1.
  Q_INVOKABLE void setHueFraction(qreal fraction);
  Q_INVOKABLE void setSaturation(qreal saturation);
  Q_INVOKABLE void setBrightness(qreal value);
  // A press or drag at a point of the colour area.
  Q_INVOKABLE void pickAt(qreal x, qreal y);
  // What "Apply" gives.
  Q_INVOKABLE QColor result() const { return appliedColour(_draft, _initial); }
  // The bottom sheet's box in a window of that size with those safe-area insets.
  Q_INVOKABLE QRectF sheetGeometry(qreal windowWidth, qreal windowHeight, qreal safeTop, qreal safeRight,
                                   qreal safeBottom, qreal safeLeft) const {
    return accentSheetGeometry({windowWidth, windowHeight}, {safeLeft, safeTop, safeRight, safeBottom});
  }
  // Whether the sheet let go after a drag of `offset` down at `velocity` (pixels per second) closes.
  Q_INVOKABLE bool sheetDragDismisses(qreal offset, qreal sheetHeight, qreal velocity) const {
    return settings::sheetDragDismisses(offset, sheetHeight, velocity);
  }

 signals:
  void draftChanged();

 private:
  void setDraft(const HsvDraft& draft);
  void refreshPreview();

  QColor _initial{Qt::white};
  HsvDraft _draft;
  bool _dark = false;
  theme::VelmoDarkPalette _palette = theme::VelmoDarkPalette::graphite;
  qreal _areaWidth = 0;
  AccentPreviewColours _preview;
};

// The interface preview: the shown view state and the way back to the appearance page.
class InterfacePreviewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* page READ page WRITE setPage NOTIFY pageChanged)
  // "loading", "empty" or "error"; "empty" at first.
  Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)

 public:
  using QObject::QObject;

  QQuickItem* page() const { return _page; }
  void setPage(QQuickItem* page);
  QString status() const { return _status; }
  void setStatus(const QString& status);

  Q_INVOKABLE int columns(qreal width) const { return previewColumnCount(width); }
  Q_INVOKABLE qreal cardWidth(qreal width) const { return previewCardWidth(width); }
  // Back one page when the router can go back, else to the appearance page.
  Q_INVOKABLE void returnToAppearance() const;

 signals:
  void pageChanged();
  void statusChanged();

 private:
  QPointer<QQuickItem> _page;
  QString _status = QStringLiteral("empty");
};

}  // namespace velmo::settings
