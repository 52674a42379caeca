// Nothing of media is loaded before a media view needs it: a test program made like the
// application (the whole main window over the chats screen) that opens a chat of text has neither
// loaded the media module nor mapped a library that only media uses.
#include "features/chats/presentation/chats_fixture.h"

#include "core/media/media_module.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>

#include "support/test_support.h"

namespace velmo::test {
namespace {

// The libraries of this process that only media uses (libmpv, libav, Qt Multimedia and the sound
// and video-decoding libraries they bring).
QStringList mappedMediaLibraries() {
  static const char* const kMediaLibraries[] = {"libmpv.", "libavcodec.", "libavformat.", "libavfilter.",
                                                "libswscale.", "libswresample.", "libQt6Multimedia.",
                                                "libpulse.", "libva."};
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("(no /proc/self/maps)")};
  QStringList found;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QByteArray name = line.mid(line.lastIndexOf('/') + 1);
    for (const char* library : kMediaLibraries) {
      if (name.startsWith(library) && !found.contains(QString::fromLatin1(name))) found << QString::fromLatin1(name);
    }
  }
  return found;
}

TEST(MediaOnFirstUse, AChatOfTextLoadsNothingOfMedia) {
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  shell.go(QStringLiteral("/chats/irva"));
  QQuickItem* list = nullptr;
  ASSERT_TRUE(processUntil([&] {
    list = shell.visibleItem(QStringLiteral("history-list"));
    return list && list->property("count").toInt() > 0;
  }));
  shell.settle();
  EXPECT_FALSE(media::isMediaModuleLoaded());
  EXPECT_EQ(mappedMediaLibraries(), QStringList());
}

}  // namespace
}  // namespace velmo::test
