#include "features/chats/presentation/composer/attach/qml_attachment_preview_opener.h"

#include "core/async/shared_future.h"
#include "core/services/qml_callbacks.h"
#include "features/chats/presentation/media/preview/attachment_preview_draft.h"
#include "features/chats/presentation/media/preview/attachment_preview_model.h"

#include <QJSEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QJSValue>
#include <QVariant>

namespace velmo::chats {

namespace detail {

// Receives the settled value of the dialog's promise from QML. Owned by the opener: when the
// opener goes first, the promise is dropped and the awaiting run fails instead of waiting for ever.
class PreviewSettlement final : public QObject {
  Q_OBJECT
 public:
  explicit PreviewSettlement(QObject* parent) : QObject(parent) {}

  async::SharedFuture<bool> future() const { return _promise.future(); }

  Q_INVOKABLE void settle(const QVariant& value) {
    if (_promise.isCompleted()) return;
    _promise.setValue(value.typeId() == QMetaType::Bool && value.toBool());
    deleteLater();
  }

 private:
  async::SharedPromise<bool> _promise;
};

// Closes the form that shows the preview of `session` in `window`, as Escape would. The dialog is
// known by its model's session: what the dialog itself declared is out of reach once its scene
// has gone.
void closePreviewOf(QQuickWindow* window, const QObject* session) {
  if (!window || !session) return;
  QList<QQuickItem*> pending{window->contentItem()};
  while (!pending.isEmpty()) {
    QQuickItem* item = pending.takeLast();
    const auto* model = item->findChild<media::AttachmentPreviewModel*>(QString(), Qt::FindDirectChildrenOnly);
    if (model && model->session() == session) {
      for (QObject* host = item->parent(); host; host = host->parent()) {
        if (host->inherits("QQuickPopup")) {
          QMetaObject::invokeMethod(host, "close");
          return;
        }
      }
      return;
    }
    pending.append(item->childItems());
  }
}

// A settlement, owned by `owner`, that receives what the QML `promise` settles with (a rejected
// promise settles like a dismissed dialog); null when `promise` is no promise.
PreviewSettlement* settlementOf(QJSEngine& engine, QObject* owner, const QVariant& promise) {
  QJSValue value = promise.value<QJSValue>();
  const QJSValue then = value.property(QStringLiteral("then"));
  if (!then.isCallable()) return nullptr;
  auto* settlement = new PreviewSettlement(owner);
  QJSEngine::setObjectOwnership(settlement, QJSEngine::CppOwnership);
  // The reaction runs on a later turn, when the settlement (or its owner) may be gone.
  const QJSValue settle = services::guardedMethod(engine, settlement, QStringLiteral("settle"));
  then.callWithInstance(value, {settle, settle});
  return settlement;
}

}  // namespace detail

QCoro::Task<bool> previewThroughQml(QPointer<QObject> opener, AttachmentPreviewRequest request) {
  QJSEngine* engine = opener ? qjsEngine(opener) : nullptr;
  if (!engine || !request.context || !request.session) co_return false;
  const QVariant draft = QVariant::fromValue(media::AttachmentPreviewDraft{request.caption, request.replyTo});
  QVariant promise;
  const bool called = QMetaObject::invokeMethod(
      opener, "previewAttachments", Q_RETURN_ARG(QVariant, promise),
      Q_ARG(QVariant, QVariant::fromValue<QObject*>(request.context.data())), Q_ARG(QVariant, QVariant(request.chatId)),
      Q_ARG(QVariant, QVariant::fromValue<QObject*>(request.session.get())), Q_ARG(QVariant, draft));
  detail::PreviewSettlement* settlement = called ? detail::settlementOf(*engine, opener, promise) : nullptr;
  if (!settlement) co_return false;
  const async::SharedFuture<bool> settled = settlement->future();
  // A run that went stale cancels its session, and its dialog closes. The dialog cannot be left to
  // notice that itself: it was made in the composer's scene, and a composer whose page was replaced
  // (another chat, another sign-in) no longer runs the dialog's own bindings and handlers.
  QPointer<QQuickWindow> window = qobject_cast<QQuickItem*>(request.context.data())
                                      ? qobject_cast<QQuickItem*>(request.context.data())->window()
                                      : nullptr;
  AttachmentPreparationSession* session = request.session.get();
  QObject::connect(session, &AttachmentPreparationSession::changed, settlement, [window, session] {
    if (!session->isCancelled() || !window) return;
    // On a later turn: the cancel may come from the middle of a page (or the window) being torn
    // down, whose items must not be walked then.
    QMetaObject::invokeMethod(
        window.data(), [window, shown = QPointer<QObject>(session)] { detail::closePreviewOf(window, shown); },
        Qt::QueuedConnection);
  });
  const bool sent = co_await settled;
  co_return sent;
}

QCoro::Task<bool> chooseThroughQml(QPointer<QObject> opener, QPointer<QObject> context,
                                   std::shared_ptr<AttachmentPreparationSession> session) {
  QJSEngine* engine = opener ? qjsEngine(opener) : nullptr;
  if (!engine || !context || !session) co_return false;
  QVariant promise;
  const bool called = QMetaObject::invokeMethod(opener, "chooseMobilePreparedAttachments", Q_RETURN_ARG(QVariant, promise),
                                                Q_ARG(QVariant, QVariant::fromValue<QObject*>(context.data())),
                                                Q_ARG(QVariant, QVariant::fromValue<QObject*>(session.get())));
  detail::PreviewSettlement* settlement = called ? detail::settlementOf(*engine, opener, promise) : nullptr;
  if (!settlement) co_return false;
  const async::SharedFuture<bool> settled = settlement->future();
  const bool staged = co_await settled;
  co_return staged;
}

}  // namespace velmo::chats

#include "qml_attachment_preview_opener.moc"
