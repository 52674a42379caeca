/*
 * Splits a run of aspect ratios into rows by least total cost and turns the rows into placed
 * tiles. A backward pass gives each possible row start its cheapest continuation, and a forward
 * pass then follows those choices from the first item. Both passes lay a row out with the same
 * helper, which takes its tile widths from `mediaAlbumRowWidths`, so the tiles placed are the ones
 * that were costed.
 */
#include "features/chats/presentation/media/rules/media_album_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace velmo::chats::media {

namespace {

constexpr double kMinimumRatio = 0.6;
constexpr double kMaximumRatio = 2.8;
// The row height the cost prefers, and the weights of the cost's terms.
constexpr double kPreferredRowHeight = 190;
constexpr double kShapeWeight = 0.8;
constexpr double kRowPenalty = 0.12;
constexpr double kLoneTilePenalty = 0.2;

double boundedRatio(double ratio) {
  if (!std::isfinite(ratio) || ratio <= 0) return 1;
  return std::clamp(ratio, kMinimumRatio, kMaximumRatio);
}

struct Row {
  double width = 0;   // the row's width without its gaps
  double height = 0;  // without the footer
  QList<double> tileWidths;
};

// The row of `count` items from `start`. Its height is bounded by the options; the bounds may
// cross when a caller passes them so (the maximum then wins, as in a clamp applied in order).
Row layRow(const std::vector<double>& ratios, qsizetype start, qsizetype count, double width, double minimumTileWidth,
           const MediaAlbumOptions& options) {
  Row row;
  row.width = width - double(count - 1) * options.gap;
  QList<double> rowRatios;
  rowRatios.reserve(count);
  double sum = 0;
  for (qsizetype k = start; k < start + count; ++k) {
    rowRatios.push_back(ratios[size_t(k)]);
    sum += ratios[size_t(k)];
  }
  // The height at which the tiles fill the width at their own ratios, then bounded. Ratios 1 and
  // 1.5 in 600 with a gap of 8 give 592 / 2.5 = 236.8. A lone square in 600 is capped at 320 by
  // default but keeps its width of 600, so its shape departs from its ratio.
  row.height = std::min(std::max(row.width / sum, options.minimumRowHeight), options.maximumRowHeight);
  row.tileWidths = mediaAlbumRowWidths(rowRatios, row.width, minimumTileWidth);
  return row;
}

}  // namespace

QList<double> mediaAlbumRowWidths(const QList<double>& ratios, double rowWidth, double minimumTileWidth) {
  const qsizetype n = ratios.size();
  QList<double> widths(n, 0.0);
  std::vector<bool> free(size_t(n), true);
  qsizetype freeCount = n;
  double remaining = rowWidth;
  double sum = 0;
  // Fixing a tile at the minimum leaves less for the others, which may push another below it, so
  // the shares are worked out again until none is too narrow. Ratios 0.6 and 2.8 in 340 with a
  // minimum of 100 would get 60 and 280; the first is fixed at 100 and the second takes 240.
  while (freeCount > 0) {
    sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
      if (free[size_t(i)]) sum += ratios[i];
    }
    std::vector<qsizetype> narrow;
    for (qsizetype i = 0; i < n; ++i) {
      if (free[size_t(i)] && remaining * ratios[i] / sum < minimumTileWidth) narrow.push_back(i);
    }
    // The last free tile takes whatever remains, even below the minimum. On this exit `sum` covers
    // just the tiles still free, which the final division needs.
    if (narrow.empty() || freeCount == 1) break;
    for (qsizetype i : narrow) {
      widths[i] = minimumTileWidth;
      remaining -= minimumTileWidth;
      free[size_t(i)] = false;
      --freeCount;
    }
  }
  if (freeCount > 0) {
    for (qsizetype i = 0; i < n; ++i) {
      if (free[size_t(i)]) widths[i] = remaining * ratios[i] / sum;
    }
  }
  return widths;
}

MediaAlbumLayout MediaAlbumLayout::calculate(const QList<double>& ratios, double minimumTileWidth, double width,
                                             const MediaAlbumOptions& options) {
  // Past this check there is at least one item, so at least one row, which the height at the end
  // counts on.
  if (ratios.isEmpty() || !std::isfinite(width) || width <= 0) return {};
  std::vector<double> bounded;
  bounded.reserve(size_t(ratios.size()));
  for (double ratio : ratios) bounded.push_back(boundedRatio(ratio));

  const qsizetype n = qsizetype(bounded.size());
  const qsizetype perRow = std::clamp(options.maximumItemsPerRow, 1, 3);
  // `best[i]` is the least cost of laying out the items from `i` to the end, and `next[i]` the
  // number of tiles in the first of those rows. Going from the end means `best[i + j]` is final
  // when it is read.
  std::vector<double> best(size_t(n) + 1, std::numeric_limits<double>::infinity());
  std::vector<qsizetype> next(size_t(n), 1);
  best[size_t(n)] = 0;
  for (qsizetype i = n - 1; i >= 0; --i) {
    for (qsizetype j = 1; j <= std::min(perRow, n - i); ++j) {
      const double rowWidth = width - double(j - 1) * options.gap;
      // A row of several tiles must leave each its minimum; a lone tile is always possible.
      if (j >= 2 && rowWidth < minimumTileWidth * double(j)) continue;
      const Row row = layRow(bounded, i, j, width, minimumTileWidth, options);
      double shapeError = 0;
      for (qsizetype k = 0; k < j; ++k) {
        // The logarithm weighs too wide and too narrow alike: a tile at twice its ratio and one at
        // half of it both add about 0.48.
        const double deviation = std::log(row.tileWidths[k] / row.height / bounded[size_t(i + k)]);
        shapeError += deviation * deviation;
      }
      const double heightError = (row.height - kPreferredRowHeight) / kPreferredRowHeight;
      // The shape error is averaged over the row, so a fuller row isn't charged for its tile
      // count. The fixed penalty per row favours fewer rows.
      double cost = heightError * heightError + kShapeWeight * shapeError / double(j) + kRowPenalty;
      // A lone tile costs extra except in the first row.
      if (j == 1 && i > 0) cost += kLoneTilePenalty;
      const double candidate = cost + best[size_t(i + j)];
      // Strictly better only: a tie keeps the shorter row.
      if (candidate < best[size_t(i)]) {
        best[size_t(i)] = candidate;
        next[size_t(i)] = j;
      }
    }
  }

  QList<MediaAlbumTile> tiles;
  tiles.reserve(n);
  double top = 0;
  for (qsizetype i = 0; i < n;) {
    const qsizetype j = next[size_t(i)];
    const Row row = layRow(bounded, i, j, width, minimumTileWidth, options);
    double left = 0;
    for (qsizetype k = 0; k < j; ++k) {
      const double tileWidth = row.tileWidths[k];
      tiles.push_back({int(i + k), left, top, tileWidth, row.height + options.footerHeight});
      left += tileWidth + options.gap;
    }
    top += row.height + options.footerHeight + options.gap;
    i += j;
  }
  // Each row added a gap below itself, so the one after the last row is taken off.
  return MediaAlbumLayout(std::move(tiles), top - options.gap);
}

}  // namespace velmo::chats::media
