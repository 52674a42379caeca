// velmo_chats_preview_screenshots <output folder> [picture ...]: the attachment preview dialog
// offscreen over a real preparation session: a list of files, and the mosaic of pictures with an
// audio file, and a pick that left files out; at 1280 × 800 and 700 × 800, light and dark, English and Russian. The phones' page
// (the mosaic and the list of files) at 700 × 800 in the same looks. The pictures and
// their thumbnails are made here; nothing is read from disk.
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/providers.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/application/media/staging/attachment_staging_providers.h"
#include "features/chats/application/media/staging/staging_test_support.h"
#include "preview_test_support.h"
#include "screenshot/picture_look.h"
#include "screenshot/render_qml.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velmo_Chats_Media_PreviewPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_L10nPlugin)

namespace {

using namespace Qt::StringLiterals;
using namespace velmo;
using namespace velmo::chats;
namespace images = velmo::chats::media::test;

// Keeps what it is given in memory: each draft's bytes and thumbnail under ids of its own.
class PictureStore final : public AttachmentRepository {
 public:
  QCoro::Task<MessageAttachmentPtr> store(AttachmentDraft draft) override {
    MessageAttachment::Fields fields;
    fields.kind = draft.kind;
    fields.name = draft.name;
    fields.localId = QStringLiteral("%1").arg(++_next, 24, 16, QLatin1Char('0'));
    fields.sizeBytes = draft.bytes.size();
    fields.width = draft.width;
    fields.height = draft.height;
    _bytes.insert(*fields.localId, draft.bytes);
    if (draft.thumbnail) {
      fields.thumbnailId = QStringLiteral("%1").arg(++_next, 24, 16, QLatin1Char('0'));
      _bytes.insert(*fields.thumbnailId, *draft.thumbnail);
    }
    co_return MessageAttachment::create(std::move(fields));
  }
  QCoro::Task<QByteArray> read(MessageAttachmentPtr attachment) override {
    co_return _bytes.value(attachment->localId().value_or(QString()));
  }
  QCoro::Task<void> exportAttachment(MessageAttachmentPtr, AttachmentExportOrigin) override { co_return; }
  void confirmStored(const MessageAttachmentPtr&) override {}
  QCoro::Task<void> releaseUnsent(MessageAttachmentPtr) override { co_return; }
  QCoro::Task<void> collectUnused(QSet<QString>) override { co_return; }

 private:
  QHash<QString, QByteArray> _bytes;
  int _next = 0;
};

// Describes by the name and, for pictures, by the decoded image: its size and a PNG thumbnail.
QCoro::Task<AttachmentDraft> describePicture(QString name, QByteArray bytes, AttachmentInputMetadata) {
  AttachmentDraft draft;
  draft.kind = staging_test::kindOfName(name);
  draft.name = std::move(name);
  if (draft.kind == MessageAttachmentKind::image) {
    const QImage image = QImage::fromData(bytes);
    draft.width = image.width();
    draft.height = image.height();
    draft.thumbnail = images::encodeImage(image.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation), "png");
  }
  draft.bytes = std::move(bytes);
  co_return draft;
}

struct Staged {
  QString name;
  QByteArray bytes;
};

QByteArray picture(QSize size, QColor tint) { return images::encodeImage(images::patternImage(size, tint), "jpeg"); }

struct Picture {
  QString name;
  QList<Staged> items;
  bool mobile = false;
  qsizetype leftOut = 0;  // files the pick left out
};

QList<Picture> pictures() {
  return {
      {u"preview-files"_s,
       {{u"Quarterly report 2026, final version with appendices.pdf"_s, QByteArray(2'400'000, 'r')},
        {u"budget.xlsx"_s, QByteArray(48'000, 'b')},
        {u"interview.mp3"_s, QByteArray(5'800'000, 'a')}}},
      // More than three: the list scrolls, its bar showing.
      {u"preview-five-files"_s,
       {{u"Quarterly report 2026, final version with appendices.pdf"_s, QByteArray(2'400'000, 'r')},
        {u"budget.xlsx"_s, QByteArray(48'000, 'b')},
        {u"interview.mp3"_s, QByteArray(5'800'000, 'a')},
        {u"minutes.txt"_s, QByteArray(3'100, 'm')},
        {u"contract draft.docx"_s, QByteArray(210'000, 'c')}}},
      {u"preview-mosaic"_s,
       {{u"harbour.jpg"_s, picture(QSize(1600, 1067), QColor(40, 130, 120))},
        {u"portrait.jpg"_s, picture(QSize(900, 1350), QColor(200, 90, 80))},
        {u"square.jpg"_s, picture(QSize(1000, 1000), QColor(60, 120, 200))},
        {u"voice memo.mp3"_s, QByteArray(700'000, 'v')},
        {u"panorama.jpg"_s, picture(QSize(2400, 800), QColor(180, 140, 60))}}},
      {u"preview-single"_s, {{u"harbour.jpg"_s, picture(QSize(1600, 1067), QColor(40, 130, 120))}}},
      {u"preview-left-out"_s,
       {{u"scan 1.pdf"_s, QByteArray(310'000, 's')}, {u"scan 2.pdf"_s, QByteArray(290'000, 's')}},
       false,
       23},
  };
}

// The same items on the phones' page.
QList<Picture> allPictures() {
  QList<Picture> all = pictures();
  for (const Picture& desktop : pictures()) {
    if (desktop.name == u"preview-single"_s) continue;
    all.append({desktop.name + u"-mobile"_s, desktop.items, true});
  }
  return all;
}

bool renderPicture(const Picture& picture, QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out) {
  auto clock = std::make_shared<FakeClock>(DateTime::utc(2024, 5, 10, 12));
  auto sources = std::make_shared<staging_test::FakeSources>();
  AttachmentPreparationSession session(std::make_shared<PictureStore>(), sources, sources,
                                       std::make_shared<const AttachmentImporter>(AttachmentImportLimits{}, describePicture),
                                       clock, [] {});
  QList<AttachmentInputPtr> inputs;
  for (const Staged& item : picture.items) inputs.append(staging_test::readyInput(item.name, item.bytes));
  QCoro::Task<bool> pick = session.chooseFiles();
  sources->answer(0, AttachmentSelection(std::move(inputs), {}, picture.leftOut));
  if (!velmo::test::await(std::move(pick))) {
    out << picture.name << ": nothing was staged\n";
    return false;
  }

  state::ProviderScope scope(std::vector<state::Override>{
      attachmentControllerProvider.overrideWithValue(std::shared_ptr<AttachmentController>()),
      platform::clipboardProvider.overrideWithValue(
          std::static_pointer_cast<platform::Clipboard>(std::make_shared<media::preview_test::TextClipboard>())),
      chatClockProvider.overrideWithValue(std::static_pointer_cast<const Clock>(clock))});
  QQmlEngine engine;
  engine.addImportPath(u"qrc:/"_s);
  engine.setOutputWarningsToStandardError(false);
  services::attachProviderScope(engine, scope);
  engine.rootContext()->setContextProperty(u"previewSession"_s, QVariant::fromValue<QObject*>(&session));
  auto* theme = screenshot::applyPictureLook(engine, dark, russian);
  if (picture.mobile) theme->setPlatform(platform::TargetPlatform::Android);
  // The thumbnails and the original decode off the GUI thread; give them their frames.
  screenshot::setBeforeGrab([](QQuickWindow& window) {
    for (QQuickItem* item : window.contentItem()->childItems()) QMetaObject::invokeMethod(item, "show");
    velmo::test::processUntil([] { return false; }, 1500);
  });
  const QString file = screenshot::pictureFileName(picture.name, size, dark, russian);
  const bool written = screenshot::renderPictureToFile(
      engine, QUrl::fromLocalFile(QStringLiteral(VELMO_PREVIEW_SCENE)), size, {}, folder, file, out);
  screenshot::setBeforeGrab({});
  velmo::test::drainEvents();
  services::detachProviderScope(engine);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  const auto render = [](const Picture& picture, QSize size, bool dark, bool russian, const QDir& folder,
                         QTextStream& out) {
    // A phone is narrow: its page is looked at in the narrow window only.
    if (picture.mobile && size.width() > 700) return true;
    return renderPicture(picture, size, dark, russian, folder, out);
  };
  return screenshot::runPictureTool(argc, argv, u"velmo_chats_preview_screenshots <output folder> [picture ...]"_s,
                                    allPictures(), render);
}
