/*
 * Holds the Qt-backed clipboard and its fake to one contract: the typed tests run once per
 * factory, each on a fresh object reached only through the Clipboard interface. Calls return
 * tasks, which awaitTask runs to the end and whose exceptions it rethrows, so refusals can be
 * tested with EXPECT_THROW. The last test steps outside the contract and puts data straight on the
 * application's clipboard, as another program might. That clipboard is shared by the whole
 * process, so the real factory must empty it first.
 */
#include "core/platform/clipboard.h"

#include "core/errors/errors.h"
#include "await_task.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

namespace velmo::platform {
namespace {

using test_helpers::awaitTask;

struct RealClipboard {
  std::unique_ptr<Clipboard> make() {
    // The offscreen platform keeps an in-process clipboard; start each test from an empty one.
    QGuiApplication::clipboard()->clear();
    return std::make_unique<PlatformClipboard>();
  }
};
struct FakeClip {
  std::unique_ptr<Clipboard> make() { return std::make_unique<FakeClipboard>(); }
};

template <typename Factory>
class ClipboardContractTest : public ::testing::Test {
 protected:
  // Must stay above clipboard: members are initialised in declaration order, and the next
  // initialiser calls make() on this one.
  Factory factory;
  std::unique_ptr<Clipboard> clipboard = factory.make();
};

using ClipboardImplementations = ::testing::Types<RealClipboard, FakeClip>;
TYPED_TEST_SUITE(ClipboardContractTest, ClipboardImplementations);

// The sides differ, so swapping width and height would show, and one pixel differs from the fill,
// so a flat picture would not pass.
QImage sampleImage() {
  QImage image(7, 5, QImage::Format_ARGB32);
  image.fill(QColor(10, 200, 30));
  image.setPixelColor(3, 2, QColor(250, 5, 90));
  return image;
}

// Absent text and images read as nullopt, but absent files read as an empty list.
TYPED_TEST(ClipboardContractTest, StartsEmpty) {
  Clipboard& c = *this->clipboard;
  EXPECT_EQ(awaitTask(c.text()), std::nullopt);
  EXPECT_TRUE(awaitTask(c.fileUrls()).isEmpty());
  EXPECT_EQ(awaitTask(c.image()), std::nullopt);
}

TYPED_TEST(ClipboardContractTest, EachKindRoundTripsAndReplacesTheOthers) {
  Clipboard& c = *this->clipboard;
  const QString text = QString::fromUtf8("Copied 🙂 text\nwith two lines");
  awaitTask(c.setText(text));
  EXPECT_EQ(awaitTask(c.text()), text);
  EXPECT_EQ(awaitTask(c.image()), std::nullopt);

  const QList<QUrl> files = {QUrl::fromLocalFile("/tmp/a b.png"), QUrl::fromLocalFile("/tmp/report.pdf")};
  awaitTask(c.setFileUrls(files));
  EXPECT_EQ(awaitTask(c.fileUrls()), files);
  // Only the image is required to be gone here; whether a file list also reads as text is left
  // open.
  EXPECT_EQ(awaitTask(c.image()), std::nullopt);

  const QImage image = sampleImage();
  awaitTask(c.setImage(image));
  const std::optional<QImage> back = awaitTask(c.image());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->size(), image.size());
  EXPECT_EQ(back->pixelColor(3, 2), QColor(250, 5, 90));
  EXPECT_EQ(back->pixelColor(0, 0), QColor(10, 200, 30));
  EXPECT_TRUE(awaitTask(c.fileUrls()).isEmpty());
  EXPECT_EQ(awaitTask(c.text()), std::nullopt);

  // Empty text is still content: it must read back as an empty string, not as nullopt.
  awaitTask(c.setText(""));
  EXPECT_EQ(awaitTask(c.text()), QString(""));
  EXPECT_EQ(awaitTask(c.image()), std::nullopt);
}

TYPED_TEST(ClipboardContractTest, RefusesWhatItCannotHold) {
  Clipboard& c = *this->clipboard;
  awaitTask(c.setText("kept"));
  // Both refusals must leave the earlier text in place, so a bad argument may not clear the
  // clipboard before it throws.
  EXPECT_THROW(awaitTask(c.setFileUrls({QUrl("https://example.org/file.png")})), ArgumentError);
  EXPECT_THROW(awaitTask(c.setImage(QImage())), ArgumentError);
  EXPECT_EQ(awaitTask(c.text()), QString("kept"));
}

TYPED_TEST(ClipboardContractTest, RichContentRoundTripsInEveryFormat) {
  Clipboard& c = *this->clipboard;
  // The length covers ten characters of JSON, the NUL and the 0xff byte; without it the array
  // would end at the NUL.
  const QByteArray rich = QByteArray("{\"ops\":[]}\0\xff", 12);  // bytes, not text
  awaitTask(c.setData({{"text/plain", QString::fromUtf8("plain 🙂").toUtf8()}, {"application/x-velmo-test", rich}}));
  const QStringList formats = awaitTask(c.formats());
  EXPECT_TRUE(formats.contains("text/plain"));
  EXPECT_TRUE(formats.contains("application/x-velmo-test"));
  EXPECT_EQ(awaitTask(c.data("application/x-velmo-test")), rich);
  EXPECT_EQ(awaitTask(c.text()), QString::fromUtf8("plain 🙂"));
  EXPECT_EQ(awaitTask(c.data("text/html")), std::nullopt);

  // Plain text replaces the rich item; its text is readable as a format too.
  awaitTask(c.setText("only text"));
  EXPECT_EQ(awaitTask(c.data("application/x-velmo-test")), std::nullopt);
  EXPECT_EQ(awaitTask(c.data("text/plain")), QByteArray("only text"));

  // A repeated format name and an empty one are both refused.
  EXPECT_THROW(awaitTask(c.setData({{"a/b", {}}, {"a/b", {}}})), ArgumentError);
  EXPECT_THROW(awaitTask(c.setData({{"", {}}})), ArgumentError);
}

TEST(PlatformClipboardTest, ReadsOnlyTheLocalFilesOfForeignUrlLists) {
  // No delete is needed: setMimeData hands ownership to the clipboard.
  auto* data = new QMimeData;
  data->setUrls({QUrl("https://example.org/x"), QUrl::fromLocalFile("/tmp/x.txt")});
  QGuiApplication::clipboard()->setMimeData(data);
  PlatformClipboard clipboard;
  EXPECT_EQ(awaitTask(clipboard.fileUrls()), QList<QUrl>{QUrl::fromLocalFile("/tmp/x.txt")});
}

}  // namespace
}  // namespace velmo::platform
