#pragma once

// The bytes behind one content preview of a staged item: the stored thumbnail for a tile or the
// stored original for the full view, and what the view shows them with. The original of an image
// is read by the zoomable image itself and that of a file not at all. A retry reads again and
// moves the generation on, so that the image view or the player keyed by it starts again from
// nothing.

#include "core/async/lifetime.h"
#include "features/chats/domain/attachment_repository.h"
#include "features/chats/presentation/media/preview/attachment_preview_items.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::chats::media {

class AttachmentPreviewMediaLoader : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // Inputs, read once when the component is complete: a MessageAttachmentPtr, the
  // AttachmentRepository it is stored in, and whether the tile's thumbnail is wanted.
  Q_PROPERTY(QVariant attachment READ attachment WRITE setAttachment NOTIFY inputsChanged)
  Q_PROPERTY(QVariant repository READ repository WRITE setRepository NOTIFY inputsChanged)
  Q_PROPERTY(bool thumbnail MEMBER _thumbnail NOTIFY inputsChanged)

  Q_PROPERTY(Status status READ status NOTIFY changed)
  Q_PROPERTY(int generation READ generation NOTIFY changed)
  Q_PROPERTY(QByteArray bytes READ bytes NOTIFY changed)
  Q_PROPERTY(Shown shown READ shown NOTIFY inputsChanged)
  // An image or a video not marked as a file: its panels sit on the dark backdrop.
  Q_PROPERTY(bool visual READ isVisual NOTIFY inputsChanged)
  Q_PROPERTY(QString iconName READ iconName NOTIFY inputsChanged)
  Q_PROPERTY(QString name READ name NOTIFY inputsChanged)
  Q_PROPERTY(int sourceWidth READ sourceWidth NOTIFY inputsChanged)
  Q_PROPERTY(int sourceHeight READ sourceHeight NOTIFY inputsChanged)
  Q_PROPERTY(QList<double> waveform READ waveform NOTIFY inputsChanged)

 public:
  enum class Status { Loading, Ready, Unavailable };
  Q_ENUM(Status)
  // What the view draws once ready: the thumbnail, the zoomable original image, a player, or the
  // kind's icon (a file's original).
  enum class Shown { Thumbnail, Image, Video, Audio, Voice, Icon };
  Q_ENUM(Shown)

  explicit AttachmentPreviewMediaLoader(QObject* parent = nullptr);
  // Starts the first read at once.
  AttachmentPreviewMediaLoader(std::shared_ptr<AttachmentRepository> repository, MessageAttachmentPtr attachment,
                               bool thumbnail, QObject* parent = nullptr);

  void classBegin() override {}
  void componentComplete() override;

  QVariant attachment() const;
  void setAttachment(const QVariant& attachment);
  QVariant repository() const;
  void setRepository(const QVariant& repository);

  Status status() const { return _status; }
  // Empty for a file's original, which shows only its icon.
  const QByteArray& bytes() const { return _bytes; }
  int generation() const { return _generation; }
  AttachmentPreviewSource source() const { return _source; }
  Shown shown() const;
  bool isVisual() const;
  QString iconName() const;
  QString name() const;
  int sourceWidth() const;
  int sourceHeight() const;
  QList<double> waveform() const;

  Q_INVOKABLE void retry();

 signals:
  void inputsChanged();
  void changed();

 private:
  void start();
  QCoro::Task<void> load(int generation);

  std::shared_ptr<AttachmentRepository> _repository;
  MessageAttachmentPtr _attachment;
  bool _thumbnail = false;
  bool _started = false;
  AttachmentPreviewSource _source = AttachmentPreviewSource::nothing;
  Status _status = Status::Loading;
  QByteArray _bytes;
  int _generation = 0;
  async::LifetimeGuard _lifetime;
};

}  // namespace velmo::chats::media
