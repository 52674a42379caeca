/*
 * Exports one attachment at a time for a QML item and decides whether a failure still matters to
 * it. The controller arrives from the provider scope through attachTo. exportFrom checks its
 * preconditions, remembers the origin item and starts the coroutine run, which holds its own
 * controller and attachment while it waits. Afterwards run compares these with the current ones
 * through stands, and a failure that still matches leaves its controller for retry, which goes
 * through exportFrom again.
 */
#include "features/chats/presentation/media/attachment_export_action.h"

#include "core/errors/errors.h"
#include "core/services/qml_callbacks.h"
#include "core/services/qml_scope.h"
#include "core/services/snack_bars.h"
#include "features/chats/application/media/media_attachment_providers.h"
#include "features/chats/presentation/media/media_refs.h"

#include "l10n/localization.h"

#include <QJSValue>
#include <QQmlEngine>
#include <QQuickItem>

namespace velmo::chats::media {

AttachmentExportAction::AttachmentExportAction(QObject* parent) : QObject(parent) {}

// A running export holds a copy of this flag, so run can tell after its await that the action is
// gone.
AttachmentExportAction::~AttachmentExportAction() { *_alive = false; }

void AttachmentExportAction::componentComplete() {
  state::ProviderScope* scope = services::providerScopeOrWarn(this, "AttachmentExportAction");
  if (scope) attachTo(*scope);
}

void AttachmentExportAction::attachTo(state::ProviderScope& scope) {
  _subscription = scope.subscribe(
      mediaAttachmentExportProvider,
      [this](const std::shared_ptr<AttachmentExportController>& controller) { setController(controller); });
  // A controller set beforehand is kept here, but a later change of the provider still replaces it
  // through the callback.
  if (!_controller) setController(_subscription.read());
}

void AttachmentExportAction::setAttachment(const QVariant& attachment) {
  _attachmentValue = attachment;
  _attachment = attachmentFrom(attachment);
  emit attachmentChanged();
}

bool AttachmentExportAction::available() const { return _attachment && _attachment->localId().has_value(); }

bool AttachmentExportAction::stands(const std::shared_ptr<AttachmentExportController>& controller,
                                    const MessageAttachmentPtr& attachment) const {
  // Attachments are matched by local id, not by pointer, so a rebuilt object for the same
  // attachment still stands.
  return controller && controller == _controller && _attachment && attachment &&
         _attachment->localId() == attachment->localId() && (!_stillWanted || _stillWanted());
}

void AttachmentExportAction::exportFrom(QQuickItem* origin) {
  if (_exporting || !_attachment || !_controller || !origin || !origin->window()) return;
  // The negated comparisons also refuse a NaN size, which a test for "<= 0" would let through.
  if (!(origin->width() > 0) || !(origin->height() > 0)) return;
  const QPointF topLeft = origin->mapToGlobal(QPointF(0, 0));
  _origin = origin;
  // Set before run, because the coroutine starts at once and may already have cleared the flag
  // when the call returns.
  _exporting = true;
  emit exportingChanged();
  run(_controller, _attachment, QRectF(topLeft, QSizeF(origin->width(), origin->height())));
}

void AttachmentExportAction::retry(QQuickItem* origin) {
  // Moving the controller out makes each failure good for one retry: a second press finds null and
  // does nothing.
  const std::shared_ptr<AttachmentExportController> failedController = std::move(_failedController);
  if (!failedController || !stands(failedController, _attachment)) return;
  // If the original item was destroyed, its QPointer is null and exportFrom returns without
  // exporting.
  exportFrom(origin ? origin : _origin.data());
}

void AttachmentExportAction::showFailureNotice(QQuickItem* host) {
  QQmlEngine* engine = host ? qmlEngine(host) : nullptr;
  if (!engine || !host->window()) return;
  const l10n::LocalizedText text{QStringLiteral("Could not export the attachment. Try again."),
                                 QStringLiteral("Не удалось экспортировать вложение. Попробуйте ещё раз.")};
  const l10n::LocalizedText action{QStringLiteral("Try again"), QStringLiteral("Повторить")};
  const l10n::Localization* localization = l10n::Localization::of(engine);
  const auto pick = [localization](const l10n::LocalizedText& value) {
    return localization ? localization->catalogue().text(value) : value.en;
  };
  // The bar can outlive this action (its tile was reused or its chat closed): then "Try again"
  // does nothing.
  const QJSValue retryCall = services::guardedMethod(*engine, this, QStringLiteral("retry"));
  services::showSnackBar(host, pick(text), true, pick(action), retryCall);
}

QCoro::Task<void> AttachmentExportAction::run(std::shared_ptr<AttachmentExportController> controller,
                                              MessageAttachmentPtr attachment, QRectF box) {
  const std::shared_ptr<bool> alive = _alive;
  bool ok = true;
  try {
    co_await controller->exportAttachment(attachment, {box.x(), box.y(), box.width(), box.height()});
  } catch (...) {
    ok = false;
    ErrorReporter::report(std::current_exception(), QStringLiteral("attachment export"));
  }
  // The action may have been destroyed during the await, so no member may be touched before this
  // check. The error above is reported either way.
  if (!*alive) co_return;
  _exporting = false;
  emit exportingChanged();
  // If the row was given another attachment meanwhile, the failure ends here without a signal.
  if (ok || !stands(controller, attachment)) co_return;
  _failedController = controller;
  emit failed();
}

}  // namespace velmo::chats::media

#include "moc_attachment_export_action.cpp"
