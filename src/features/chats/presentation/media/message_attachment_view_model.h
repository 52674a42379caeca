#pragma once

#include "core/state/subscription.h"
#include "core/media/playback_snapshot.h"
#include "features/chats/application/media/playback/media_playback_handle.h"
#include "features/chats/domain/attachment_repository.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/presentation/media/gallery/media_gallery_context.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace velmo::chats {
class MediaFileAccess;
}  // namespace velmo::chats

namespace velmo::chats::media {

// The presentation an attachment gets: an image sent as a file is a file.
enum class AttachmentPresentation { image, video, audio, file };
AttachmentPresentation attachmentPresentation(const MessageAttachment& attachment);

// The box of an image or a video poster: width / height clamped into 0.6..2.0, and 4:3 when a side
// is missing or below 1.
double attachmentAspectRatio(const MessageAttachment& attachment);

// Decides for one MessageAttachmentView: which presentation it shows, its box, its labels, the
// inline video's form and the file row's open. A reset (another attachment, another compact form,
// another account's attachment store) returns a video to its poster and clears a failed open.
class MessageAttachmentViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QVariant attachment READ attachment WRITE setAttachment NOTIFY attachmentChanged)
  Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
  Q_PROPERTY(Presentation presentation READ presentation NOTIFY attachmentChanged)
  Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY attachmentChanged)
  Q_PROPERTY(QString name READ name NOTIFY attachmentChanged)
  Q_PROPERTY(bool voice READ voice NOTIFY attachmentChanged)
  Q_PROPERTY(QString sizeLabel READ sizeLabel NOTIFY attachmentChanged)
  Q_PROPERTY(QString durationLabel READ durationLabel NOTIFY attachmentChanged)
  Q_PROPERTY(QList<double> waveform READ waveform NOTIFY attachmentChanged)
  Q_PROPERTY(int generation READ generation NOTIFY stateChanged)
  Q_PROPERTY(bool inlinePlaying READ inlinePlaying NOTIFY stateChanged)
  Q_PROPERTY(bool fileError READ fileError NOTIFY stateChanged)
  Q_PROPERTY(QVariant snapshot READ snapshot NOTIFY stateChanged)
  Q_PROPERTY(velmo::chats::media::MediaPlaybackHandle* playback READ playback CONSTANT)

 public:
  enum Presentation { Image, Video, Audio, File };
  Q_ENUM(Presentation)

  explicit MessageAttachmentViewModel(QObject* parent = nullptr);
  ~MessageAttachmentViewModel() override;

  void classBegin() override {}
  void componentComplete() override;

  QVariant attachment() const { return _attachmentValue; }
  void setAttachment(const QVariant& attachment);
  bool compact() const { return _compact; }
  void setCompact(bool compact);

  Presentation presentation() const;
  double aspectRatio() const;
  QString name() const;
  bool voice() const;
  QString sizeLabel() const;
  QString durationLabel() const;
  QList<double> waveform() const;
  int generation() const { return _generation; }
  bool inlinePlaying() const { return _inlinePlaying; }
  bool fileError() const { return _fileError; }
  QVariant snapshot() const;
  MediaPlaybackHandle* playback() { return &_playback; }

  // The video's poster turns into the inline player, starting where it was left, playing.
  Q_INVOKABLE void playInline();
  // Shows the file in the system's default application; a failure shows in the row until a reset.
  Q_INVOKABLE void openFile();
  // A list reuses the view: a video back to its poster with its player let go, a failed open
  // forgotten. A view that holds none of these keeps its image as it is.
  Q_INVOKABLE void resetForReuse();

  // The gallery takes this view's video over: the inline player closes through its handle and the
  // poster shows while the gallery plays. Completes with the positions to open the gallery with
  // (the player's final one under this attachment's key, none when no player was attached), or
  // with nothing when the view went or was reset meanwhile: then the gallery must not open.
  QCoro::Task<std::optional<MediaGallerySnapshots>> handOverToGallery();
  // The gallery closed with `snapshots`. The view that handed its video over takes back the form
  // it showed, starting from the gallery's position for its key (else from its own); another view
  // of an item the gallery played starts its next inline play from there.
  void takeBackFromGallery(const MediaGallerySnapshots& snapshots);
  bool isHandedOver() const { return _handOver.has_value(); }

  // What openFile and the reset on an account switch use (tests give their own).
  void setFileAccess(std::shared_ptr<MediaFileAccess> access) { _access = std::move(access); }
  void setRepository(std::shared_ptr<AttachmentRepository> repository);

 signals:
  void attachmentChanged();
  void compactChanged();
  void stateChanged();

 private:
  void reset();
  static QCoro::Task<std::optional<MediaGallerySnapshots>> capture(
      std::shared_ptr<bool> alive, MessageAttachmentViewModel* self, int generation, MediaGalleryKey key,
      std::optional<async::SharedFuture<velmo::media::MediaPlaybackSnapshot>> closing);
  QCoro::Task<void> runOpenFile(std::shared_ptr<MediaFileAccess> access, MessageAttachmentPtr attachment,
                                int generation);

  QVariant _attachmentValue;
  MessageAttachmentPtr _attachment;
  bool _compact = false;
  int _generation = 0;
  bool _inlinePlaying = false;
  bool _fileError = false;
  std::optional<velmo::media::MediaPlaybackSnapshot> _snapshot;
  MediaPlaybackHandle _playback;
  // While the gallery plays this view's video: the generation it left at, whether it played
  // inline, and the position its player closed at.
  struct HandOver {
    int generation = 0;
    bool wasPlaying = false;
    std::optional<velmo::media::MediaPlaybackSnapshot> captured;
  };
  std::optional<HandOver> _handOver;
  std::shared_ptr<MediaFileAccess> _access;
  std::shared_ptr<AttachmentRepository> _repository;
  state::Subscription<std::shared_ptr<MediaFileAccess>> _cacheSubscription;
  state::Subscription<std::shared_ptr<AttachmentRepository>> _repositorySubscription;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace velmo::chats::media
