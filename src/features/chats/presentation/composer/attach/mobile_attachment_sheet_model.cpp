/*
 * Presents the picker controller to QML and turns its outcome into a single closeRequested. Work
 * starts once the component is complete and a session is set, whichever comes last. From then on
 * each change of the controller reaches update, which either dismisses the sheet or refreshes the
 * tiles before QML is told. A finished import and a cancellation both set the closing flag before
 * anything else, so whichever comes first closes the sheet and the other is ignored.
 */
#include "features/chats/presentation/composer/attach/mobile_attachment_sheet_model.h"

#include "core/errors/errors.h"
#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"
#include "features/chats/presentation/composer/attach/composer_attachment_environment.h"


#include <algorithm>
#include <array>
#include <cmath>

namespace velmo::chats {

MobileAttachmentSheetModel::MobileAttachmentSheetModel(QObject* parent) : QObject(parent) {}

MobileAttachmentSheetModel::~MobileAttachmentSheetModel() {
  // The subscription goes first and the signals next, so that neither a library change nor the
  // disposal calls back into a model being destroyed.
  _library.reset();
  if (_controller) {
    _controller->disconnect(this);
    _controller->dispose();
  }
}

QObject* MobileAttachmentSheetModel::session() const { return _session; }

void MobileAttachmentSheetModel::setSession(QObject* session) {
  // An object of another type casts to null and counts as no session.
  auto* next = qobject_cast<AttachmentPreparationSession*>(session);
  if (next == _session) return;
  _session = next;
  emit sessionChanged();
  if (_complete) start();
}

void MobileAttachmentSheetModel::componentComplete() {
  _complete = true;
  start();
}

void MobileAttachmentSheetModel::start() {
  // A controller, once made, stays: a session set later does not replace it.
  if (_controller || !_session) return;
  try {
    state::ProviderScope& scope = services::providerScopeFor(this);
    // The run that opened the sheet holds its session until the sheet has closed.
    std::shared_ptr<AttachmentPreparationSession> session(_session.data(), [](AttachmentPreparationSession*) {});
    _controller = std::make_unique<MobileAttachmentPickerController>(session, scope.read(mediaLibraryProvider));
    _library = scope.subscribe(mediaLibraryProvider,
                               [this](const std::shared_ptr<MediaLibrary>&, const std::shared_ptr<MediaLibrary>&) {
                                 // The dismissal comes back through changed and update, which
                                 // closes the sheet with an undefined result.
                                 if (_controller) _controller->dismissForSourceChange();
                               });
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("attachment sheet"));
    return;
  }
  connect(_controller.get(), &MobileAttachmentPickerController::changed, this, &MobileAttachmentSheetModel::update);
  // The session is the run's: the controller lets go of it before the run closes it, and at the
  // latest when it goes.
  connect(_session.data(), &QObject::destroyed, this, [this] { _controller->dispose(); });
  syncTiles();
  emit changed();
  // The task is not awaited: a QCoro task starts at once and runs on by itself, and its outcome
  // arrives through changed.
  _controller->requestAccess();
}

void MobileAttachmentSheetModel::syncTiles() {
  const MobileMediaLibraryController& library = *_controller->library();
  _tiles.update(library.library(), library.items(), _controller->selected());
}

void MobileAttachmentSheetModel::update() {
  // Cancelling the controller emits changed and so re-enters this method; the flag ends that loop.
  if (_closing) return;
  if (_controller->shouldDismiss()) {
    cancel();
    return;
  }
  syncTiles();
  emit changed();
}

int MobileAttachmentSheetModel::selectedCount() const { return _controller ? int(_controller->selected().size()) : 0; }
bool MobileAttachmentSheetModel::busy() const { return _controller && _controller->busy(); }
bool MobileAttachmentSheetModel::failed() const { return _controller && _controller->failed(); }
bool MobileAttachmentSheetModel::sizeLimitFailed() const { return _controller && _controller->sizeLimitFailed(); }
bool MobileAttachmentSheetModel::showsGrid() const {
  // An empty library hides the grid even when access was granted.
  return _controller && _controller->library()->accessGranted() && !_controller->library()->items().isEmpty();
}
bool MobileAttachmentSheetModel::showsAccessHint() const { return !_controller || _controller->showsAccessHint(); }
bool MobileAttachmentSheetModel::hasMore() const { return _controller && _controller->library()->hasMore(); }

// A drag to 0.30 stays at 0.42 and one to 1.00 at 0.95.
qreal MobileAttachmentSheetModel::dragShare(qreal share) { return std::clamp(share, smallestShare, largestShare); }

// A release at 0.60 is 0.18, 0.12 and 0.35 away from the three stops and settles at 0.72. The
// borders lie halfway, at 0.57 and 0.835; on an exact tie the first, smaller stop wins.
qreal MobileAttachmentSheetModel::snapShare(qreal share) {
  const std::array<qreal, 3> stops{smallestShare, openShare, largestShare};
  return *std::min_element(stops.begin(), stops.end(),
                           [share](qreal a, qreal b) { return std::abs(a - share) < std::abs(b - share); });
}

void MobileAttachmentSheetModel::requestAccess() {
  if (_controller) _controller->requestAccess();
}

void MobileAttachmentSheetModel::loadMore() {
  if (_controller) _controller->loadMore();
}

void MobileAttachmentSheetModel::toggle(const QString& libraryId) {
  if (!_controller) return;
  // An id that is no longer among the library's items is ignored.
  for (const LibraryMedia& item : _controller->library()->items()) {
    if (item.id == libraryId) {
      _controller->toggle(item);
      return;
    }
  }
}

QCoro::Task<void> MobileAttachmentSheetModel::complete(QCoro::Task<std::optional<bool>> choice) {
  const QPointer<MobileAttachmentSheetModel> self(this);
  const std::optional<bool> result = co_await std::move(choice);
  // The model is checked before its members are touched, as it may have been destroyed during the
  // import. Without a result the sheet stays open for another try.
  if (!self || _closing || !result) co_return;
  _closing = true;
  _controller->dispose();
  emit closeRequested(QVariant(*result));
}

void MobileAttachmentSheetModel::importSelected() {
  // The closing check comes before the call, because calling the controller already starts the
  // import.
  if (_controller && !_closing) complete(_controller->importSelected());
}

void MobileAttachmentSheetModel::chooseFiles() {
  if (_controller && !_closing) complete(_controller->chooseFiles());
}

void MobileAttachmentSheetModel::chooseMusic() {
  if (_controller && !_closing) complete(_controller->chooseMusic());
}

void MobileAttachmentSheetModel::paste() {
  if (_controller && !_closing) complete(_controller->paste());
}

void MobileAttachmentSheetModel::cancel() {
  if (_closing) return;
  _closing = true;
  if (_controller) {
    // Cancelling stops the running import's result from counting; disposing then cuts the
    // controller off from the session and library.
    _controller->cancel();
    _controller->dispose();
  }
  // An invalid QVariant reaches QML as undefined, distinct from the false of a dialog closed
  // without a choice.
  emit closeRequested(QVariant());
}

}  // namespace velmo::chats

#include "moc_mobile_attachment_sheet_model.cpp"
