#include "features/chats/application/media/media_image_request.h"

#include <gtest/gtest.h>

namespace velmo::chats::media {
namespace {

TEST(MediaImageDecodePolicy, DecodesAtTheShownSizeWithinSourceAndBudget) {
  const MediaImageDecodePolicy messages(4096, 4194304);
  const struct {
    MediaBoxFit fit;
    std::optional<QSize> source;
    QSizeF display;
    QSize expected;
  } cases[] = {
      // Shown smaller than it is: the display size.
      {MediaBoxFit::contain, QSize(6000, 4000), QSizeF(600, 400), QSize(600, 400)},
      // A larger box never enlarges it; the budget (√(4194304 / 24000000) < 4096 / 6000) then shrinks it.
      {MediaBoxFit::contain, QSize(6000, 4000), QSizeF(12000, 8000), QSize(2508, 1672)},
      // The width rounds down to 0 and is raised to 1.
      {MediaBoxFit::contain, QSize(1, 20000), QSizeF(1, 20000), QSize(1, 4096)},
      // Contain letterboxes: the box's other side does not count.
      {MediaBoxFit::contain, QSize(6000, 4000), QSizeF(600, 600), QSize(600, 400)},
      // Cover fills the box: the source's shorter side follows the box.
      {MediaBoxFit::cover, QSize(6000, 4000), QSizeF(600, 600), QSize(900, 600)},
      {MediaBoxFit::cover, QSize(400, 300), QSizeF(1000, 1000), QSize(400, 300)},
      // Unknown source: the display size, within the budget.
      {MediaBoxFit::contain, std::nullopt, QSizeF(300, 200), QSize(300, 200)},
      {MediaBoxFit::cover, std::nullopt, QSizeF(20480, 100), QSize(4096, 20)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(messages.decodeBounds(c.fit, c.source, c.display), c.expected)
        << (c.source ? c.source->width() : -1) << " in " << c.display.width() << "x" << c.display.height();
  }
  // The zoomable view's larger budget.
  EXPECT_EQ(MediaImageDecodePolicy(8192, 16777216).decodeBounds(MediaBoxFit::contain, QSize(6000, 4000),
                                                                QSizeF(12000, 8000)),
            QSize(5016, 3344));
}

TEST(MediaImageDecodeRequest, ComparesAllFiveFields) {
  const MediaImageDecodeRequest base{300, 200, MediaBoxFit::cover, 4096, 4194304};
  EXPECT_EQ(base, (MediaImageDecodeRequest{300, 200, MediaBoxFit::cover, 4096, 4194304}));
  EXPECT_EQ(qHash(base), qHash(MediaImageDecodeRequest{300, 200, MediaBoxFit::cover, 4096, 4194304}));
  for (const MediaImageDecodeRequest& other :
       {MediaImageDecodeRequest{301, 200, MediaBoxFit::cover, 4096, 4194304},
        MediaImageDecodeRequest{300, 201, MediaBoxFit::cover, 4096, 4194304},
        MediaImageDecodeRequest{300, 200, MediaBoxFit::contain, 4096, 4194304},
        MediaImageDecodeRequest{300, 200, MediaBoxFit::cover, 8192, 4194304},
        MediaImageDecodeRequest{300, 200, MediaBoxFit::cover, 4096, 16777216}}) {
    EXPECT_NE(base, other);
  }
  EXPECT_EQ(base.decodeSize(QSize(6000, 4000)), QSize(300, 200));
}

}  // namespace
}  // namespace velmo::chats::media
