/*
 * Connects a staging session, the preview controller, the caption editor, the mosaic and the file
 * rows for the dialog's view. On completion it takes the sender, clipboard and clock from the
 * provider scope and builds the controller, unless one was already built directly. From then on
 * the controller's change signal runs sync, which copies its state into the mosaic and the rows,
 * while a move asked for by the mosaic goes back to the controller. Session, chat id and draft
 * have to be set before the build, which reads them.
 */
#include "features/chats/presentation/media/preview/attachment_preview_model.h"

#include "core/errors/errors.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/application/media/staging/attachment_staging_providers.h"
#include "features/chats/domain/enum_names.h"
#include "features/chats/presentation/editor/editing/message_input_notice.h"
#include "features/chats/presentation/media/media_refs.h"
#include "features/chats/presentation/media/preview/attachment_preview_layout.h"
#include "features/chats/presentation/media/rules/media_labels.h"

namespace velmo::chats::media {
namespace {

// Keeps the senders alive on their own: the dialog may go while the plan is sent.
QCoro::Task<void> sendPreviewPlan(std::shared_ptr<AttachmentController> attachments, QString chatId,
                                  AttachmentSendPlan plan) {
  // Thrown inside the coroutine, the error reaches whoever awaits the task and not the code that
  // creates it.
  if (!attachments) throw StateError(QStringLiteral("No attachment sender for this account"));
  QCoro::Task<void> sending = attachments->sendPrepared(std::move(chatId), std::move(plan));
  co_await std::move(sending);
}

}  // namespace

AttachmentPreviewModel::AttachmentPreviewModel(QObject* parent)
    : QObject(parent), _mosaic(new AttachmentPreviewMosaic(this)), _fileRows(new AttachmentPreviewTileModel(this)) {
  // The box is computed from the window's size, so bindings to it must be read again when the
  // window changes.
  connect(this, &AttachmentPreviewModel::windowChanged, this, &AttachmentPreviewModel::boxChanged);
  connect(_mosaic, &AttachmentPreviewMosaic::moveRequested, this, [this](int from, int to) {
    // The connection is made before a controller exists, hence the check at the time of the move.
    if (_controller) _controller->move(from, to);
  });
}

AttachmentPreviewModel::~AttachmentPreviewModel() {
  // The editor may outlive this model, so it lets go of the caption before the controller that
  // supplied it is disposed.
  if (_editor) _editor->setInput(nullptr);
  if (_controller) _controller->dispose();
}

void AttachmentPreviewModel::setSession(QObject* session) {
  // An object of another type casts to null and so clears the session.
  auto* typed = qobject_cast<AttachmentPreparationSession*>(session);
  if (typed == _session) return;
  _session = typed;
  emit sessionChanged();
}

void AttachmentPreviewModel::setChatId(const QString& chatId) {
  if (chatId == _chatId) return;
  _chatId = chatId;
  emit chatIdChanged();
}

void AttachmentPreviewModel::setDraft(const QVariant& draft) {
  if (draft == _draft) return;
  _draft = draft;
  emit draftChanged();
}

void AttachmentPreviewModel::setEditor(editor::MessageEditorModel* editor) {
  if (editor == _editor) return;
  // The old editor is detached first, so that two editors never hold the same caption.
  if (_editor) _editor->setInput(nullptr);
  _editor = editor;
  // This does nothing until there is a controller, and build joins again, so editor and controller
  // may arrive in either order.
  joinEditor();
  emit editorChanged();
}

void AttachmentPreviewModel::componentComplete() {
  _complete = true;
  if (!_controller) buildFromScope();
}

void AttachmentPreviewModel::buildFromScope() {
  state::ProviderScope* scope = services::providerScopeOrWarn(this, "attachment preview");
  // Without a scope or session no controller is built; the getters below then answer with empty
  // lists and a default box.
  if (!scope || !_session) return;
  try {
    std::shared_ptr<AttachmentController> attachments = scope->read(attachmentControllerProvider);
    // The callback holds copies and not this model, so it stays usable after the dialog has gone.
    // A chat id set later does not change where this controller sends.
    const QString chatId = _chatId;
    build([attachments, chatId](AttachmentSendPlan plan) { return sendPreviewPlan(attachments, chatId, std::move(plan)); },
          scope->read(platform::clipboardProvider), scope->read(chatClockProvider));
  } catch (const std::exception& error) {
    // If a provider throws, the error is reported here and the model stays without a controller.
    ErrorReporter::report(error, QStringLiteral("attachment preview"));
  }
}

void AttachmentPreviewModel::build(AttachmentPreviewController::SendCallback send,
                                   std::shared_ptr<platform::Clipboard> clipboard, std::shared_ptr<const Clock> clock) {
  if (_controller) _controller->dispose();
  // A variant that cannot be converted to a draft gives a default-constructed one.
  const AttachmentPreviewDraft draft = _draft.value<AttachmentPreviewDraft>();
  _controller = std::make_unique<AttachmentPreviewController>(_session.data(), draft.caption, draft.replyTo,
                                                              std::move(send), std::move(clipboard), std::move(clock));
  connect(_controller.get(), &AttachmentPreviewController::changed, this, &AttachmentPreviewModel::sync);
  joinEditor();
  // The connection above only brings later changes, so the starting state is copied over by hand.
  sync();
  emit controllerChanged();
}

void AttachmentPreviewModel::joinEditor() {
  if (_editor && _controller) _editor->setInput(_controller->caption());
}

void AttachmentPreviewModel::sync() {
  if (!_controller) return;
  // Both flags go in before the items, because setItems uses them to lay out the new list and to
  // decide whether a running drag may go on.
  _mosaic->setGroup(_controller->group());
  _mosaic->setEditable(_controller->canEdit());
  const QList<StagedAttachment> staged = _controller->items();
  _mosaic->setItems(staged);
  QList<AttachmentPreviewTileRow> rows;
  for (qsizetype i = 0; i < staged.size(); ++i) rows.append(AttachmentPreviewTileRow::of(staged[i], int(i)));
  _fileRows->sync(rows);
  // Sent on every controller change, even when the list is the same, because the caption notice is
  // refreshed by this signal too.
  emit itemsChanged();
  emit boxChanged();
}

QVariantList AttachmentPreviewModel::items() const {
  QVariantList list;
  if (!_controller) return list;
  const QList<StagedAttachment> staged = _controller->items();
  // An item without an attachment still gets its entry, with an empty name and size label, so the
  // indexes keep matching the controller's list.
  for (qsizetype i = 0; i < staged.size(); ++i) {
    const StagedAttachment& item = staged[i];
    list.append(QVariantMap{{QStringLiteral("id"), item.id},
                            {QStringLiteral("index"), int(i)},
                            {QStringLiteral("name"), item.attachment ? item.attachment->name() : QString()},
                            {QStringLiteral("kind"), enumName(stagedEffectiveKind(item))},
                            {QStringLiteral("sizeBytes"),
                             item.attachment ? item.attachment->sizeBytes().value_or(-1) : qint64(-1)},
                            {QStringLiteral("sizeLabel"),
                             item.attachment && item.attachment->sizeBytes() ? mediaSizeLabel(*item.attachment->sizeBytes())
                                                                             : QString()},
                            {QStringLiteral("attachment"), QVariant::fromValue(item.attachment)}});
  }
  return list;
}

QStringList AttachmentPreviewModel::itemIds() const {
  QStringList ids;
  if (!_controller) return ids;
  for (const StagedAttachment& item : _controller->items()) ids << item.id;
  return ids;
}

QVariant AttachmentPreviewModel::repository() const {
  return _session ? QVariant::fromValue(_session->repository()) : QVariant();
}

QString AttachmentPreviewModel::captionNotice() const {
  if (!_controller || !_controller->caption() || _controller->caption()->isDisposed()) return {};
  return editor::messageInputNotice(*_controller->caption());
}

double AttachmentPreviewModel::dialogWidth() const {
  // Until there is a controller the box is that of a file list: 520 wide in a window of 1280, 368
  // in one of 400.
  return AttachmentPreviewDialogSize::width(!_controller || _controller->hasOnlyFiles(), _windowWidth);
}

double AttachmentPreviewModel::dialogHeight() const {
  if (!_controller) return AttachmentPreviewDialogSize::filesHeight(0);
  // The 40 is the desktop's touch target, from which the album estimate is made.
  return AttachmentPreviewDialogSize::height(_controller->items(), _controller->hasOnlyFiles(), _controller->group(),
                                             _windowWidth, _windowHeight, 40);
}

}  // namespace velmo::chats::media

#include "moc_attachment_preview_model.cpp"
