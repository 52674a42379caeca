#pragma once

#include "features/chats/presentation/media/gallery/media_gallery_context.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats::media {

// Opens the gallery over the whole window of `from` and completes, once it has closed, with the
// playback positions: those handed over plus the last one of every video played in it. Throws
// ArgumentError without attachments or with an initial index outside them, and StateError when
// `from` is not in a QML window; the playback is captured and closed in every case.
QCoro::Task<MediaGallerySnapshots> openMediaGallery(QPointer<QQuickItem> from, MediaGalleryOpening opening);

// The QML entry of the gallery for the views that open it (the conversation's media tiles, the
// profile's shared media):
//   MediaGalleryLauncher { id: gallery; onClosed: (snapshots) => ... }
//   gallery.open(tile, opening)   // opening: a MediaGalleryOpeningPtr made in C++
// `closed` hands back the positions as a MediaGallerySnapshots value for the inline players.
class MediaGalleryLauncher : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)

 public:
  using QObject::QObject;
  ~MediaGalleryLauncher() override;

  bool isOpen() const { return _open; }
  // Opens unless one is open already (a double tap opens once).
  Q_INVOKABLE bool open(QQuickItem* from, const QVariant& opening);

 signals:
  void openChanged();
  void closed(const QVariant& snapshots);

 private:
  QCoro::Task<void> run(QPointer<QQuickItem> from, MediaGalleryOpening opening);

  bool _open = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace velmo::chats::media

Q_DECLARE_METATYPE(velmo::chats::media::MediaGallerySnapshots)
