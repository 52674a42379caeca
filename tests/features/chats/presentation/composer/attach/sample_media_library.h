/*
 * Holds seven fixed samples and answers the media library's calls from them. The constructor fills
 * the list, loadPage hands out the items in that order, and loadThumbnail goes from an item's id
 * back to its sample to draw a PNG in that sample's tint and size. items() gives the same list
 * without a coroutine.
 */
#pragma once

// A device library that grants access and serves a few photos and videos with pictures made here:
// what a phone's library shows the attachment sheet, for the sheet's screen tests and pictures.

#include "features/chats/application/media/media_test_images.h"
#include "features/chats/application/media/mobile/media_library.h"

#include <QColor>
#include <QHash>
#include <QSize>

namespace velmo::test {

class SampleMediaLibrary final : public chats::MediaLibrary {
 public:
  struct Sample {
    chats::LibraryMedia item;
    QColor tint;
    QSize size;
  };

  SampleMediaLibrary() {
    const auto video = chats::MessageAttachmentKind::video;
    const auto image = chats::MessageAttachmentKind::image;
    add({{QStringLiteral("harbour"), image}, QColor(40, 130, 120), QSize(400, 300)});
    add({{QStringLiteral("street"), video, 42.0}, QColor(200, 90, 80), QSize(300, 400)});
    add({{QStringLiteral("lake"), image}, QColor(60, 120, 200), QSize(300, 300)});
    add({{QStringLiteral("garden"), image}, QColor(180, 140, 60), QSize(480, 270)});
    add({{QStringLiteral("concert"), video, 754.0}, QColor(120, 70, 170), QSize(400, 300)});
    add({{QStringLiteral("desk"), image}, QColor(90, 150, 70), QSize(300, 400)});
    // A video without a length, next to the two that have one.
    add({{QStringLiteral("clip"), video}, QColor(160, 60, 120), QSize(400, 300)});
  }

  QCoro::Task<bool> requestAccess() override { co_return true; }
  // Everything is on page 0; any other index gives an empty page.
  QCoro::Task<QList<chats::LibraryMedia>> loadPage(int pageIndex) override {
    QList<chats::LibraryMedia> page;
    if (pageIndex == 0) {
      for (const Sample& sample : _samples) page.append(sample.item);
    }
    co_return page;
  }
  QCoro::Task<QByteArray> loadThumbnail(chats::LibraryMedia item) override {
    // Counts calls, not distinct items: nothing is cached here, so a repeated request is counted
    // and drawn again.
    ++thumbnailRequests;
    // value() gives a default Sample for the -1 of an unknown id, where at() would assert.
    const Sample sample = _samples.value(indexOf(item.id));
    co_return chats::media::test::encodeImage(chats::media::test::patternImage(sample.size, sample.tint), "png");
  }
  void cancelImports() override {}

  QList<chats::LibraryMedia> items() const {
    QList<chats::LibraryMedia> all;
    for (const Sample& sample : _samples) all.append(sample.item);
    return all;
  }

  int thumbnailRequests = 0;

 private:
  void add(Sample sample) { _samples.append(std::move(sample)); }
  qsizetype indexOf(const QString& id) const {
    for (qsizetype i = 0; i < _samples.size(); ++i) {
      if (_samples.at(i).item.id == id) return i;
    }
    return -1;
  }

  QList<Sample> _samples;
};

}  // namespace velmo::test
