#pragma once

#include "core/state/subscription.h"
#include "features/chats/presentation/composer/attach/mobile_attachment_picker_controller.h"
#include "features/chats/presentation/composer/attach/mobile_library_tile_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::chats {

// The phones' attachment sheet for QML: the picker controller over the run's session and the
// device library of `mediaLibraryProvider`, the grid's tiles with their selection numbers, and
// the sheet's height. `closeRequested` carries the value the sheet closes with: true when
// something was staged, false after a file dialog closed without a choice, undefined when it was
// cancelled or dismissed (the session cancelled, the library replaced).
class MobileAttachmentSheetModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QObject* session READ session WRITE setSession NOTIFY sessionChanged)
  Q_PROPERTY(QAbstractItemModel* tiles READ tiles CONSTANT)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  // The failure was a file over the size limit.
  Q_PROPERTY(bool sizeLimitFailed READ sizeLimitFailed NOTIFY changed)
  Q_PROPERTY(bool showsGrid READ showsGrid NOTIFY changed)
  Q_PROPERTY(bool showsAccessHint READ showsAccessHint NOTIFY changed)
  Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
  Q_PROPERTY(qreal openingShare READ openingShare CONSTANT)

 public:
  // The sheet's height as a share of the screen: dragged between the smallest and the largest,
  // opened at (and snapping to) the middle one.
  static constexpr qreal smallestShare = 0.42;
  static constexpr qreal openShare = 0.72;
  static constexpr qreal largestShare = 0.95;

  explicit MobileAttachmentSheetModel(QObject* parent = nullptr);
  ~MobileAttachmentSheetModel() override;

  QObject* session() const;
  void setSession(QObject* session);
  // The grid's tiles: libraryId, video, duration, number (0 when not selected), thumbnail and
  // thumbnailLoaded.
  QAbstractItemModel* tiles() { return &_tiles; }
  int selectedCount() const;
  bool busy() const;
  bool failed() const;
  bool sizeLimitFailed() const;
  bool showsGrid() const;
  bool showsAccessHint() const;
  bool hasMore() const;
  qreal openingShare() const { return openShare; }

  // The height share a drag to `share` stays at (within the bounds).
  Q_INVOKABLE static qreal dragShare(qreal share);
  // Where a released drag settles: the nearest of the smallest, the opening and the largest share.
  Q_INVOKABLE static qreal snapShare(qreal share);

  // A tile is shown: its thumbnail loads (once).
  Q_INVOKABLE void loadThumbnail(int row) { _tiles.loadThumbnail(row); }
  Q_INVOKABLE void requestAccess();
  Q_INVOKABLE void loadMore();
  Q_INVOKABLE void toggle(const QString& libraryId);
  Q_INVOKABLE void importSelected();
  Q_INVOKABLE void chooseFiles();
  Q_INVOKABLE void chooseMusic();
  Q_INVOKABLE void paste();
  Q_INVOKABLE void cancel();

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void sessionChanged();
  void changed();
  void closeRequested(const QVariant& result);

 private:
  void start();
  void update();
  void syncTiles();
  QCoro::Task<void> complete(QCoro::Task<std::optional<bool>> choice);

  QPointer<AttachmentPreparationSession> _session;
  MobileLibraryTileModel _tiles;
  std::unique_ptr<MobileAttachmentPickerController> _controller;
  state::Subscription<std::shared_ptr<MediaLibrary>> _library;
  bool _complete = false;
  bool _closing = false;
};

}  // namespace velmo::chats
