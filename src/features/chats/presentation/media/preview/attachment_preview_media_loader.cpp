/*
 * Reads the bytes for one preview and tells the view when they are ready or cannot be had. Both
 * ways of creating the loader lead to start, which picks the source once and begins the first
 * load; retry begins another under a higher generation. Each load checks its generation after
 * waiting, so only the latest one publishes its result. The attachment and repository must be set
 * before start, because their setters do nothing afterwards.
 */
#include "features/chats/presentation/media/preview/attachment_preview_media_loader.h"

#include "core/controls/icon_name.h"
#include "features/chats/presentation/media/media_refs.h"
#include "features/chats/presentation/media/rules/media_labels.h"

namespace velmo::chats::media {

AttachmentPreviewMediaLoader::AttachmentPreviewMediaLoader(QObject* parent) : QObject(parent) {}

AttachmentPreviewMediaLoader::AttachmentPreviewMediaLoader(std::shared_ptr<AttachmentRepository> repository,
                                                           MessageAttachmentPtr attachment, bool thumbnail,
                                                           QObject* parent)
    : QObject(parent), _repository(std::move(repository)), _attachment(std::move(attachment)), _thumbnail(thumbnail) {
  // The QML engine does not complete an object built in C++, so the read begins here. A later
  // componentComplete would change nothing, as start runs only once.
  start();
}

void AttachmentPreviewMediaLoader::componentComplete() { start(); }

QVariant AttachmentPreviewMediaLoader::attachment() const { return QVariant::fromValue(_attachment); }

void AttachmentPreviewMediaLoader::setAttachment(const QVariant& attachment) {
  if (_started) return;  // read once: a new attachment is a new view
  _attachment = attachmentFrom(attachment);
  emit inputsChanged();
}

QVariant AttachmentPreviewMediaLoader::repository() const { return QVariant::fromValue(_repository); }

void AttachmentPreviewMediaLoader::setRepository(const QVariant& repository) {
  if (_started) return;
  _repository = repositoryFrom(repository);
  emit inputsChanged();
}

void AttachmentPreviewMediaLoader::start() {
  if (_started) return;
  _started = true;
  if (!_attachment) {
    _status = Status::Unavailable;
    emit changed();
    return;
  }
  _source = attachmentPreviewSource(*_attachment, _thumbnail);
  emit inputsChanged();
  // A QCoro task runs without being awaited, and dropping the returned task does not stop it.
  load(_generation);
}

AttachmentPreviewMediaLoader::Shown AttachmentPreviewMediaLoader::shown() const {
  // The thumbnail wins over the kind, so a video's tile draws a still picture and not a player.
  if (_thumbnail) return Shown::Thumbnail;
  if (!_attachment) return Shown::Icon;
  switch (_attachment->kind()) {
    case MessageAttachmentKind::image:
      return Shown::Image;
    case MessageAttachmentKind::video:
      return Shown::Video;
    case MessageAttachmentKind::audio:
      return Shown::Audio;
    case MessageAttachmentKind::voice:
      return Shown::Voice;
    case MessageAttachmentKind::file:
      break;
  }
  return Shown::Icon;
}

bool AttachmentPreviewMediaLoader::isVisual() const {
  return _attachment && !_attachment->asFile() &&
         (_attachment->kind() == MessageAttachmentKind::image || _attachment->kind() == MessageAttachmentKind::video);
}

QString AttachmentPreviewMediaLoader::iconName() const {
  return icons::valueName(mediaIcon(_attachment ? _attachment->kind() : MessageAttachmentKind::file));
}

QString AttachmentPreviewMediaLoader::name() const { return _attachment ? _attachment->name() : QString(); }

// 0 stands for an unknown width, as it does for the height below.
int AttachmentPreviewMediaLoader::sourceWidth() const { return _attachment ? _attachment->width().value_or(0) : 0; }

int AttachmentPreviewMediaLoader::sourceHeight() const { return _attachment ? _attachment->height().value_or(0) : 0; }

QList<double> AttachmentPreviewMediaLoader::waveform() const {
  if (!_attachment || !_attachment->waveform()) return {};
  return _attachment->waveform()->samples();
}

void AttachmentPreviewMediaLoader::retry() {
  // Before start there is no source to read again, and start makes the first read itself.
  if (!_started) return;
  // Moving the generation on makes a read that is still under way drop its result when it returns.
  ++_generation;
  _status = Status::Loading;
  _bytes.clear();
  emit changed();
  load(_generation);
}

QCoro::Task<void> AttachmentPreviewMediaLoader::load(int generation) {
  switch (_source) {
    // Neither source needs bytes from here, so the loader is ready at once with an empty array.
    case AttachmentPreviewSource::nothing:
    case AttachmentPreviewSource::storedImage:
      _status = Status::Ready;
      emit changed();
      co_return;
    case AttachmentPreviewSource::missingThumbnail:
      _status = Status::Unavailable;
      emit changed();
      co_return;
    case AttachmentPreviewSource::thumbnail:
    case AttachmentPreviewSource::original:
      break;
  }
  // The loader can be destroyed during the wait, so the token and the repository are held in
  // locals that live in the coroutine frame.
  const async::LifetimeToken alive = _lifetime.token();
  const MessageAttachmentPtr asset =
      _source == AttachmentPreviewSource::thumbnail ? attachmentThumbnailAsset(*_attachment) : _attachment;
  const std::shared_ptr<AttachmentRepository> repository = _repository;
  QByteArray bytes;
  bool failed = !repository;
  if (repository) {
    try {
      QCoro::Task<QByteArray> read = repository->read(asset);
      bytes = co_await std::move(read);
    } catch (const std::exception&) {
      failed = true;  // shown as unavailable, with a retry for originals
    }
  }
  // The token is tested first, because _generation must not be read once the loader is gone. If a
  // retry moved the generation from 0 to 1, the read started with 0 ends here.
  if (!alive || generation != _generation) co_return;
  _bytes = std::move(bytes);
  // A read that succeeds but brings no bytes counts as unavailable too.
  _status = failed || _bytes.isEmpty() ? Status::Unavailable : Status::Ready;
  emit changed();
}

}  // namespace velmo::chats::media

#include "moc_attachment_preview_media_loader.cpp"
