#pragma once

#include "core/async/shared_future.h"
#include "core/state/providers.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/presentation/media/gallery/media_gallery_context.h"
#include "features/chats/presentation/media/gallery/media_gallery_playback_session.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::chats::media {

// The decisions of the media gallery: which page shows, paging (refused while zoomed), the
// visibility of the header, caption and navigation, the menu's actions, the room the caption
// takes, and the hand-over of playback: a page change closes the current video through the
// session's handle, records its position, and only then lets the new page build its player.
// `result()` completes with the positions once the gallery has closed (finish()).
class MediaGalleryController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // A MediaGalleryOpeningPtr; read once, when the gallery is made.
  Q_PROPERTY(QVariant opening READ opening WRITE setOpening NOTIFY openingChanged)
  Q_PROPERTY(QVariantList attachments READ attachments NOTIFY openingChanged)
  Q_PROPERTY(int count READ count NOTIFY openingChanged)
  Q_PROPERTY(int initialIndex READ initialIndex NOTIFY openingChanged)
  Q_PROPERTY(velmo::chats::media::MediaPlaybackHandle* handle READ handle NOTIFY openingChanged)
  Q_PROPERTY(int index READ index NOTIFY changed)
  Q_PROPERTY(QVariant currentAttachment READ currentAttachment NOTIFY changed)
  Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
  Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
  Q_PROPERTY(bool zoomed READ zoomed NOTIFY changed)
  Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
  Q_PROPERTY(bool interacting READ interacting NOTIFY changed)
  Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY changed)
  Q_PROPERTY(bool videoActive READ videoActive NOTIFY changed)
  Q_PROPERTY(bool canOpenSource READ canOpenSource NOTIFY changed)
  Q_PROPERTY(bool keepControlsVisible READ keepControlsVisible NOTIFY changed)
  // Counts the reasons to make the image views anew ("Try again", another account); apart from
  // `changed`, so that nothing else rebuilds them.
  Q_PROPERTY(int mediaRetryGeneration READ mediaRetryGeneration NOTIFY mediaRetryGenerationChanged)
  Q_PROPERTY(bool hasCaption READ hasCaption NOTIFY changed)
  Q_PROPERTY(QString caption READ caption NOTIFY changed)
  Q_PROPERTY(QString authorName READ authorName NOTIFY changed)
  Q_PROPERTY(bool hasAuthor READ hasAuthor NOTIFY changed)
  Q_PROPERTY(bool isDesktop MEMBER _desktop NOTIFY changed)
  Q_PROPERTY(bool showNavigation READ showNavigation NOTIFY changed)
  Q_PROPERTY(bool canGoPrevious READ canGoPrevious NOTIFY changed)
  Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY changed)
  Q_PROPERTY(qreal viewportWidth MEMBER _viewportWidth NOTIFY geometryChanged)
  Q_PROPERTY(qreal viewportHeight MEMBER _viewportHeight NOTIFY geometryChanged)
  Q_PROPERTY(qreal textScale MEMBER _textScale NOTIFY geometryChanged)
  Q_PROPERTY(qreal bottomInset MEMBER _bottomInset NOTIFY geometryChanged)
  Q_PROPERTY(bool rightToLeft MEMBER _rightToLeft NOTIFY geometryChanged)
  Q_PROPERTY(int captionLineCount READ captionLineCount NOTIFY geometryChanged)
  Q_PROPERTY(qreal captionHeight READ captionHeight NOTIFY captionHeightChanged)

 public:
  explicit MediaGalleryController(QObject* parent = nullptr);
  ~MediaGalleryController() override;

  void classBegin() override {}
  void componentComplete() override;

  QVariant opening() const { return QVariant::fromValue(_opening); }
  void setOpening(const QVariant& opening);

  QVariantList attachments() const;
  int count() const { return _opening ? int(_opening->attachments.size()) : 0; }
  int initialIndex() const { return _opening ? _opening->initialIndex : 0; }
  MediaPlaybackHandle* handle() const { return _session ? _session->handle() : nullptr; }
  MediaGalleryPlaybackSession* session() const { return _session.get(); }
  int index() const { return _index; }
  QVariant currentAttachment() const;
  QString fileName() const;
  QString positionText() const;
  bool zoomed() const { return _zoomed; }
  bool controlsVisible() const { return _controlsVisible; }
  bool interacting() const { return _interacting; }
  bool menuOpen() const { return _menuOpen; }
  bool videoActive() const { return _videoActive; }
  bool canOpenSource() const;
  bool keepControlsVisible() const { return !_focusedChrome.isEmpty() || _menuOpen; }
  int mediaRetryGeneration() const { return _mediaRetryGeneration; }
  bool hasCaption() const;
  QString caption() const;
  QString authorName() const;
  bool hasAuthor() const;
  bool showNavigation() const { return _desktop && count() >= 2; }
  bool canGoPrevious() const { return _index > 0; }
  bool canGoNext() const { return _index + 1 < count(); }
  int captionLineCount() const;
  qreal captionHeight() const;
  // The context of the page shown (its own, else the default one; may be null).
  MediaGalleryContextPtr currentContext() const;
  int generation() const { return _generation; }

  // Completes with the playback positions once the gallery has closed and its video is captured.
  async::SharedFuture<MediaGallerySnapshots> result() const { return _result.future(); }

  // Whether page `i` is a video played in the gallery (not one sent as a file).
  Q_INVOKABLE bool isVideoAt(int i) const;
  // Whether page `i` builds its player now: it is the current page and its video is active.
  Q_INVOKABLE bool playsVideoAt(int i) const { return i == _index && _videoActive; }
  // Where the player of page `i` starts: its recorded position, else the start, paused.
  Q_INVOKABLE QVariant snapshotAt(int i) const;
  // Only the page the gallery opened on, without a recorded position, starts by itself.
  Q_INVOKABLE bool autoplayAt(int i) const;

  // Pages by `delta` (keys, navigation buttons): nothing past the ends or while zoomed; else
  // `pageRequested` asks the view to go there.
  Q_INVOKABLE bool move(int delta);
  // The zoom a key asks of the page's image: 1 for + and = (zoom in), -1 for - and 0 (zoom out,
  // back to the whole picture), 0 for any other key; with or without Ctrl (Cmd), Shift or the
  // keypad, never with Alt.
  static int zoomStepForKey(int key, int modifiers);
  // A key pressed on the gallery: a zoom key asks the current page's image to zoom
  // (`zoomRequested`) and counts as handled, whatever the image can do.
  Q_INVOKABLE bool zoomByKey(int key, int modifiers);
  // The view now shows page `i`.
  Q_INVOKABLE void changePage(int i);
  // The image of page `i` changed its scale.
  Q_INVOKABLE void setZoom(int i, qreal scale);
  // A tap on an image.
  Q_INVOKABLE void toggleControls();
  // Hiding is refused while a panel holds the keyboard focus or the menu is open.
  Q_INVOKABLE void setControlsVisible(bool visible);
  Q_INVOKABLE void setMenuOpen(bool open);
  // The user works a video control: the controls stay and a dismiss drag stops.
  Q_INVOKABLE void setControlsInteraction(bool active);
  // The keyboard focus entered (or left) the panel `name` ("header", "caption", "navigation").
  Q_INVOKABLE void setChromeFocus(const QString& name, bool focused);
  // A menu entry: "source" (show in the conversation) or "details".
  Q_INVOKABLE void selectAction(const QString& value);
  // "Try again" on an image page: the image views are made anew.
  Q_INVOKABLE void retryMedia();
  Q_INVOKABLE void requestClose() { emit closeRequested(); }
  // The gallery has closed: capture the video and complete `result()` (once).
  Q_INVOKABLE void finish();

  // The details sheet's lines of the current page (empty when unknown).
  Q_INVOKABLE QString detailsSize() const;
  Q_INVOKABLE QString detailsDimensions() const;
  Q_INVOKABLE QString detailsDuration() const;
  // The sending date in the local zone, weekday, day, month and year, in `localeName`.
  Q_INVOKABLE QString detailsDate(const QString& localeName) const;

 signals:
  void openingChanged();
  void changed();
  void geometryChanged();
  void captionHeightChanged();
  void mediaRetryGenerationChanged();
  // The image of page `index` zooms in (`step` 1) or back out (-1), as its accessibility actions do.
  void zoomRequested(int index, int step);
  void pageRequested(int index);
  void closeRequested();
  void detailsRequested();

 private:
  void replaceAccount(std::shared_ptr<MediaFileAccess> files);
  QCoro::Task<void> pageChanged(int index, int generation);
  QCoro::Task<void> openSource();
  static QCoro::Task<void> complete(std::shared_ptr<MediaGalleryPlaybackSession> session,
                                    async::SharedPromise<MediaGallerySnapshots> promise);
  MessageAttachmentPtr attachmentAt(int i) const;

  MediaGalleryOpeningPtr _opening;
  std::shared_ptr<MediaGalleryPlaybackSession> _session;
  // The signed-in account's media files: another account brings others.
  std::shared_ptr<MediaFileAccess> _files;
  state::Subscription<std::shared_ptr<MediaFileAccess>> _accounts;
  int _index = 0;
  int _generation = 0;
  bool _videoActive = true;
  bool _zoomed = false;
  bool _controlsVisible = true;
  bool _interacting = false;
  QSet<QString> _focusedChrome;
  bool _menuOpen = false;
  bool _canOpenSource = true;
  int _mediaRetryGeneration = 0;
  bool _desktop = true;
  bool _finished = false;
  qreal _viewportWidth = 0;
  qreal _viewportHeight = 0;
  qreal _textScale = 1;
  qreal _bottomInset = 0;
  bool _rightToLeft = false;
  async::SharedPromise<MediaGallerySnapshots> _result;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace velmo::chats::media
