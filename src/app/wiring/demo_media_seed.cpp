#include "app/wiring/demo_media_seed.h"

#include "core/errors/errors.h"
#include "core/session/client_session.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/media/staging/attachment_draft_sender.h"
#include "features/chats/data/media/attachment_repository_provider.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace velmo::app {
namespace {

constexpr char kVariable[] = "VELMO_DEMO_MEDIA";
const QString kChatId = QStringLiteral("nelya");

struct Picture {
  const char* name;
  QColor from;
  QColor to;
};

// The evening's photos the chat talks about: a dusk sky and a lit harbour.
constexpr Picture kPictures[] = {{"evening-1.png", QColor(242, 153, 74), QColor(86, 54, 140)},
                                 {"evening-2.png", QColor(30, 60, 120), QColor(236, 196, 90)}};

QByteArray encodePng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw StateError(QStringLiteral("A demonstration picture could not be encoded"));
  return bytes;
}

chats::AttachmentDraftPtr pictureDraft(const Picture& picture) {
  QImage image(QSize(960, 640), QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, image.width(), image.height());
  gradient.setColorAt(0, picture.from);
  gradient.setColorAt(1, picture.to);
  painter.fillRect(image.rect(), gradient);
  painter.end();

  chats::AttachmentDraft draft;
  draft.name = QLatin1String(picture.name);
  draft.kind = chats::MessageAttachmentKind::image;
  draft.bytes = encodePng(image);
  draft.thumbnail = encodePng(image.scaled(240, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  draft.width = image.width();
  draft.height = image.height();
  draft.mimeType = QStringLiteral("image/png");
  return std::make_shared<const chats::AttachmentDraft>(std::move(draft));
}

// Whether the chat's newest messages already hold the pictures: a restored workspace keeps them
// from an earlier run, and a restart must not add them again.
bool holdsPictures(const chats::MessagePage& page) {
  for (const chats::ChatMessagePtr& message : page.messages) {
    const chats::MessageAttachmentPtr& attachment = message->attachment();
    if (attachment && attachment->name() == QLatin1String(kPictures[0].name)) return true;
  }
  return false;
}

// One message per picture (two messages, not an album), sent in order; a failure is reported
// and ends the seeding.
QCoro::Task<void> sendPictures(std::shared_ptr<chats::ChatRepository> repository,
                               std::shared_ptr<chats::AttachmentDraftSender> sender,
                               QList<chats::AttachmentDraftPtr> drafts) {
  try {
    const chats::MessagePage newest = co_await repository->loadMessages(kChatId, std::nullopt, 20);
    if (holdsPictures(newest)) co_return;
    for (const chats::AttachmentDraftPtr& draft : drafts) {
      // A list made here, not braced in the call: GCC 12 miscompiles an initializer list that
      // lives across a suspension.
      QList<chats::AttachmentDraftPtr> one;
      one.append(draft);
      co_await sender->send(kChatId, std::move(one), chats::FormattedMessageText{}, std::nullopt);
    }
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("while adding the demonstration pictures"));
  }
}

}  // namespace

std::optional<state::Override> demoMediaSeedOverride() {
  if (qEnvironmentVariable(kVariable) != QLatin1String("1")) return std::nullopt;
  return chats::chatRepositoryProvider.overrideWith([](state::Ref& ref) -> std::shared_ptr<chats::ChatRepository> {
    std::shared_ptr<chats::ChatRepository> repository = chats::buildChatRepository(ref);
    const ClientSessionPtr session = ref.read(sessionControllerProvider);
    if (!session || session->history() != ClientHistory::examples) return repository;
    // The sender lives as long as its sends; it stops once this repository's build has gone.
    auto active = std::make_shared<bool>(true);
    ref.onDispose([active] { *active = false; });
    auto sender = std::make_shared<chats::AttachmentDraftSender>(
        ref.read(chats::attachmentRepositoryProvider), repository, [active] { return *active; },
        ref.read(chats::chatClockProvider));
    QList<chats::AttachmentDraftPtr> drafts;
    for (const Picture& picture : kPictures) drafts.append(pictureDraft(picture));
    sendPictures(repository, std::move(sender), std::move(drafts));
    return repository;
  });
}

}  // namespace velmo::app
