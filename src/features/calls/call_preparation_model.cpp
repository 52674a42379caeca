/*
 * Computes the positions of wrapped, centred items and holds the call being prepared together with
 * the user's voice or video choice. Both setCall and setRequest end in one path: a changed request
 * is stored and announced, then its video flag replaces the choice. toggleVideo alters only the
 * choice, so the stored request keeps its own flag. The QML form of the layout converts sizes and
 * positions to and from variants around the same centredWrap.
 */
#include "features/calls/call_preparation_model.h"

#include "core/controls/control_rules.h"

#include <cmath>

namespace velmo::calls {

CentredWrap centredWrap(qreal available, const QList<QSizeF>& items, qreal spacing, qreal runSpacing) {
  CentredWrap wrap;
  wrap.positions.resize(items.size());
  qreal top = 0;
  qsizetype first = 0;
  while (first < items.size()) {
    // Take items into this row while they fit; the first always goes in.
    qreal rowWidth = items[first].width();
    qreal rowHeight = items[first].height();
    qsizetype end = first + 1;
    // With 100 available, spacing 10 and widths 40, 40, 30, the first row takes two items (40 + 10
    // + 40 = 90) and starts at x = 5; the third would make 130, so it gets its own row at x = 35.
    while (end < items.size() && rowWidth + spacing + items[end].width() <= available) {
      rowWidth += spacing + items[end].width();
      rowHeight = qMax(rowHeight, items[end].height());
      ++end;
    }
    // Whole pixels keep the labels sharp.
    qreal x = std::floor((available - rowWidth) / 2);
    for (qsizetype i = first; i < end; ++i) {
      wrap.positions[i] = QPointF(x, top);
      x += items[i].width() + spacing;
    }
    wrap.size.setWidth(qMax(wrap.size.width(), rowWidth));
    top += rowHeight;
    // Set before the gap is added, so the last row leaves no `runSpacing` below it.
    wrap.size.setHeight(top);
    top += runSpacing;
    first = end;
  }
  return wrap;
}

CallPreparationModel::CallPreparationModel(QObject* parent) : QObject(parent) {}

void CallPreparationModel::setRequest(const CallRequest& request) {
  // An equal request must stop here: going on would undo the user's toggle.
  if (request == _request) return;
  _request = request;
  emit requestChanged();
  setVideo(request.video);
}

QString CallPreparationModel::imageSource() const {
  return _request.imageAsset ? assetSource(*_request.imageAsset) : QString();
}

void CallPreparationModel::setCall(const QString& chatId, const QString& name, const QString& initials, bool video,
                                   const QString& imageAsset) {
  CallRequest request{chatId, name, initials, video, std::nullopt};
  if (!imageAsset.isEmpty()) request.imageAsset = imageAsset;
  setRequest(request);
}

void CallPreparationModel::toggleVideo() { setVideo(!_video); }

void CallPreparationModel::setVideo(bool video) {
  if (video == _video) return;
  _video = video;
  emit videoChanged();
}

QVariantMap CallPreparationModel::wrapCentred(qreal available, const QVariantList& sizes, qreal spacing,
                                              qreal runSpacing) const {
  QList<QSizeF> items;
  items.reserve(sizes.size());
  for (const QVariant& size : sizes) items.append(size.toSizeF());
  const CentredWrap wrap = centredWrap(available, items, spacing, runSpacing);
  QVariantList positions;
  positions.reserve(wrap.positions.size());
  for (const QPointF& position : wrap.positions) positions.append(position);
  return {{QStringLiteral("positions"), positions},
          {QStringLiteral("width"), wrap.size.width()},
          {QStringLiteral("height"), wrap.size.height()}};
}

QString CallPreparationModel::assetSource(const QString& asset) { return controls::assetSource(asset); }

}  // namespace velmo::calls

#include "moc_call_preparation_model.cpp"
