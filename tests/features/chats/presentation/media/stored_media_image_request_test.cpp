#include "features/chats/presentation/media/stored_media_image_request.h"
#include "fake_image_decoding.h"
#include "features/chats/application/media/media_test_images.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmo::chats::media {
namespace {

using namespace Qt::StringLiterals;
using test::imageAttachment;

StoredMediaImageRequest requestFor(MessageAttachmentPtr attachment, int width, int height,
                                   MediaBoxFit fit = MediaBoxFit::contain) {
  StoredMediaImageRequest request;
  request.attachment = std::move(attachment);
  request.decode = {width, height, fit, 4096, 4194304};
  return request;
}

TEST(StoredMediaImageRequest, PhysicalSizesAreCeiledBoundedAndCapped) {
  // The largest allowed width of 100.2 at a ratio of 1.5: 150.3 physical pixels, asked as 151.
  EXPECT_EQ(storedMediaPhysicalDimension(100.2, 1.5, 4096), 151);
  // An unbounded axis decodes at the budget's longest side.
  EXPECT_EQ(storedMediaPhysicalDimension(std::numeric_limits<double>::infinity(), 2, 4096), 4096);
  EXPECT_EQ(storedMediaPhysicalDimension(std::numeric_limits<double>::quiet_NaN(), 2, 8192), 8192);
  // Five times the budget's side at most, one pixel at least.
  EXPECT_EQ(storedMediaPhysicalDimension(100000, 1, 4096), 20480);
  EXPECT_EQ(storedMediaPhysicalDimension(0, 2, 4096), 1);
}

TEST(StoredMediaImageRequest, TheThumbnailSufficesUpTo256PhysicalPixelsAlongTheLongestSide) {
  // Known size 200 × 100: never more than its 200 pixels, so never the original, however large.
  const auto small = imageAttachment(u"small"_s, QSize(200, 100), u"small.jpg"_s, u"small-thumb"_s);
  for (int side : {50, 256, 1000, 4000}) EXPECT_FALSE(requestFor(small, side, side).needsOriginal()) << side;

  // 1000 × 500 shown at 400 × 400 (contain): 400 wide, above 256.
  const auto large = imageAttachment(u"large"_s, QSize(1000, 500), u"large.jpg"_s, u"large-thumb"_s);
  EXPECT_TRUE(requestFor(large, 400, 400).needsOriginal());
  // At 200 × 200 it shows 200 wide: the thumbnail suffices.
  EXPECT_FALSE(requestFor(large, 200, 200).needsOriginal());
  // Cover at 200 × 200 shows the 500 high side at 200 and the width at 400.
  EXPECT_TRUE(requestFor(large, 200, 200, MediaBoxFit::cover).needsOriginal());

  // Without a known size: by the box's longer side.
  const auto unknown = imageAttachment(u"unknown"_s, std::nullopt, u"unknown.jpg"_s, u"unknown-thumb"_s);
  EXPECT_FALSE(requestFor(unknown, 256, 100).needsOriginal());
  EXPECT_TRUE(requestFor(unknown, 257, 100).needsOriginal());
}

TEST(StoredMediaImageRequest, GifWebpAndApngAnimateByTypeOrName) {
  const struct {
    const char* name;
    std::optional<QString> mime;
    bool animates;
  } cases[] = {
      {"cat.GIF", std::nullopt, true},         {"cat.webp", std::nullopt, true},
      {"cat.apng", std::nullopt, true},        {"archive.gif.zip", std::nullopt, false},
      {"cat.png", std::nullopt, false},        {"no-extension", u"image/gif"_s, true},
      {"photo.jpg", u"image/webp"_s, true},    {"photo.jpg", u"image/jpeg"_s, false},
  };
  for (const auto& c : cases) {
    const auto attachment =
        imageAttachment(u"a"_s, QSize(10, 10), QString::fromLatin1(c.name), std::nullopt, c.mime);
    const StoredMediaImageRequest request = requestFor(attachment, 10, 10);
    EXPECT_EQ(request.mayAnimate(), c.animates) << c.name;
    // An animated image is always decoded from the full image.
    if (c.animates) {
      EXPECT_TRUE(request.needsOriginal()) << c.name;
    }
  }
}

TEST(StoredMediaImageRequest, TheThumbnailIsAnAttachmentOfItsOwn) {
  const auto withThumbnail = imageAttachment(u"photo"_s, QSize(800, 600), u"photo.jpg"_s, u"photo-thumb"_s);
  const MessageAttachmentPtr thumbnail = requestFor(withThumbnail, 100, 100).thumbnail();
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_EQ(thumbnail->localId(), test::assetId(u"photo-thumb"_s));
  EXPECT_EQ(thumbnail->name(), u"thumbnail.png"_s);
  EXPECT_EQ(thumbnail->kind(), MessageAttachmentKind::image);
  EXPECT_FALSE(thumbnail->asFile());
  EXPECT_FALSE(thumbnail->thumbnailId().has_value());
  EXPECT_EQ(requestFor(imageAttachment(u"bare"_s), 100, 100).thumbnail(), nullptr);
}

TEST(StoredMediaImageRequest, SameSourceMeansSameStoreAccountResolutionAndImage) {
  const auto coordinator = std::make_shared<test::FakeImageDecoding>();
  StoredMediaImageRequest base = requestFor(imageAttachment(u"a"_s, QSize(10, 20)), 100, 100);
  base.coordinator = coordinator;
  base.accountKey = u"ann@example.com"_s;

  StoredMediaImageRequest resized = base;
  resized.decode.displayWidth = 300;
  EXPECT_TRUE(base.hasSameSource(resized));
  // An equal attachment object made again is the same source.
  StoredMediaImageRequest copy = base;
  copy.attachment = imageAttachment(u"a"_s, QSize(10, 20));
  EXPECT_TRUE(base.hasSameSource(copy));

  StoredMediaImageRequest other = base;
  other.accountKey = u"bob@example.com"_s;
  EXPECT_FALSE(base.hasSameSource(other));
  other = base;
  other.coordinator = std::make_shared<test::FakeImageDecoding>();
  EXPECT_FALSE(base.hasSameSource(other));
  other = base;
  other.resolution = MediaImageResolution::thumbnail;
  EXPECT_FALSE(base.hasSameSource(other));
  other = base;
  other.attachment = imageAttachment(u"a"_s, QSize(10, 21));
  EXPECT_FALSE(base.hasSameSource(other));
  other.attachment = imageAttachment(u"a"_s, QSize(10, 20), u"other.jpg"_s);
  EXPECT_FALSE(base.hasSameSource(other));
  other.attachment = imageAttachment(u"b"_s, QSize(10, 20));
  EXPECT_FALSE(base.hasSameSource(other));
}

}  // namespace
}  // namespace velmo::chats::media
