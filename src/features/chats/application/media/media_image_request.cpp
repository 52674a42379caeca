/*
 * Turns a view's box and a source's size into a decode size. The fit gives a scale, which is
 * capped at 1, and the result is shrunk to the budget and rounded down.
 */
#include "features/chats/application/media/media_image_request.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace velmo::chats::media {

MediaFittedSizes mediaFittedSizes(MediaBoxFit fit, QSizeF source, QSizeF box) {
  if (source.width() <= 0 || source.height() <= 0 || box.width() <= 0 || box.height() <= 0) return {};
  // A 400x200 source in a 100x100 box has the wider shape (2 against 1): contain gives the whole
  // source at 100x50, cover gives a 200x200 part of it at 100x100.
  const bool boxIsWider = box.width() / box.height() > source.width() / source.height();
  switch (fit) {
    case MediaBoxFit::contain:
      return {source, boxIsWider ? QSizeF(source.width() * box.height() / source.height(), box.height())
                                 : QSizeF(box.width(), source.height() * box.width() / source.width())};
    case MediaBoxFit::cover:
      return {boxIsWider ? QSizeF(source.width(), source.width() * box.height() / box.width())
                         : QSizeF(source.height() * box.width() / box.height(), source.height()),
              box};
  }
  return {};
}

QSize MediaImageDecodePolicy::decodeBounds(MediaBoxFit fit, std::optional<QSize> source, QSizeF display) const {
  QSizeF bounds = display;
  if (source && source->width() > 0 && source->height() > 0) {
    // The scale at which the fit shows the source, never above 1: no image is decoded larger than
    // its source.
    const MediaFittedSizes fitted = mediaFittedSizes(fit, QSizeF(*source), display);
    double scale = 0;
    if (!fitted.source.isEmpty()) {
      // Applied to the whole source, not just the part shown: in that example cover has scale 0.5
      // and decodes 200x100, leaving the crop to the display.
      scale = std::max(fitted.destination.width() / fitted.source.width(),
                       fitted.destination.height() / fitted.source.height());
    }
    bounds = QSizeF(*source) * std::min(scale, 1.0);
  }
  const double longest = std::max(bounds.width(), bounds.height());
  const double area = bounds.width() * bounds.height();
  double budget = 1;
  if (longest > 0) budget = std::min(budget, double(_maxDimension) / longest);
  // The square root is taken because the factor applies to both sides. With the default limits,
  // 8000x4000 gets min(0.512, 0.362) and becomes 2896x1448.
  if (area > 0) budget = std::min(budget, std::sqrt(double(_maxPixels) / area));
  const auto side = [&](double length) {
    const double floored = std::floor(length * budget);
    // A non-finite length becomes 1 before the cast to int, which would be undefined for it. The
    // upper bound is at least 1 because std::clamp needs ordered bounds.
    return int(std::clamp(std::isfinite(floored) ? floored : 1.0, 1.0, double(std::max(_maxDimension, 1))));
  };
  return {side(bounds.width()), side(bounds.height())};
}

// Must hash no field that equality ignores, or equal requests could land in different buckets.
size_t qHash(const MediaImageDecodeRequest& request, size_t seed) {
  return qHashMulti(seed, request.displayWidth, request.displayHeight, int(request.fit), request.maxDimension,
                    request.maxPixels);
}

}  // namespace velmo::chats::media
