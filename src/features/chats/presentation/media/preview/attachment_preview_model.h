#pragma once

// What the preview dialog's view binds to: it joins one preparation session to the dialog's
// controller (sending through the signed-in account's attachment senders), the caption editor
// and the mosaic, and hands the view the items, the caption's notice and the dialog's box.

#include "features/chats/presentation/editor/surface/message_editor_model.h"
#include "features/chats/presentation/media/preview/attachment_preview_controller.h"
#include "features/chats/presentation/media/preview/attachment_preview_draft.h"
#include "features/chats/presentation/media/preview/attachment_preview_mosaic.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::chats::media {

class AttachmentPreviewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QObject* session READ session WRITE setSession NOTIFY sessionChanged)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
  // An AttachmentPreviewDraft: the first caption and the reply; read once, when the controller is built.
  Q_PROPERTY(QVariant draft READ draft WRITE setDraft NOTIFY draftChanged)
  Q_PROPERTY(velmo::chats::editor::MessageEditorModel* editor READ editor WRITE setEditor NOTIFY editorChanged)
  Q_PROPERTY(velmo::chats::media::AttachmentPreviewController* controller READ controller NOTIFY controllerChanged)
  Q_PROPERTY(velmo::chats::media::AttachmentPreviewMosaic* mosaic READ mosaic CONSTANT)
  // The session's attachment store, which the content previews read from.
  Q_PROPERTY(QVariant repository READ repository NOTIFY sessionChanged)
  Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
  // The staged items as rows keyed by id, in send order (the file list), and their ids.
  Q_PROPERTY(QAbstractItemModel* fileRows READ fileRows CONSTANT)
  Q_PROPERTY(QStringList itemIds READ itemIds NOTIFY itemsChanged)
  Q_PROPERTY(QString captionNotice READ captionNotice NOTIFY itemsChanged)
  // The window the dialog shows over, and the dialog's box on the desktop for it.
  Q_PROPERTY(double windowWidth MEMBER _windowWidth NOTIFY windowChanged)
  Q_PROPERTY(double windowHeight MEMBER _windowHeight NOTIFY windowChanged)
  Q_PROPERTY(double boxWidth READ dialogWidth NOTIFY boxChanged)
  Q_PROPERTY(double boxHeight READ dialogHeight NOTIFY boxChanged)

 public:
  explicit AttachmentPreviewModel(QObject* parent = nullptr);
  ~AttachmentPreviewModel() override;

  void classBegin() override {}
  void componentComplete() override;

  QObject* session() const { return _session; }
  void setSession(QObject* session);
  const QString& chatId() const { return _chatId; }
  void setChatId(const QString& chatId);
  const QVariant& draft() const { return _draft; }
  void setDraft(const QVariant& draft);
  editor::MessageEditorModel* editor() const { return _editor; }
  void setEditor(editor::MessageEditorModel* editor);
  AttachmentPreviewController* controller() const { return _controller.get(); }
  AttachmentPreviewMosaic* mosaic() const { return _mosaic; }
  AttachmentPreviewTileModel* fileRows() const { return _fileRows; }
  QStringList itemIds() const;
  QVariant repository() const;

  // One map per staged item in send order: id, index, name, kind (as sent), sizeBytes (-1 when
  // unknown), attachment.
  QVariantList items() const;
  // The caption's notice: "draftSize", "messageLength", "pasteRejected", "formattingRemoved" or
  // empty.
  QString captionNotice() const;

  double dialogWidth() const;
  double dialogHeight() const;

  // Builds the controller over a scope-free sender (tests and previews of the dialog).
  void build(AttachmentPreviewController::SendCallback send, std::shared_ptr<platform::Clipboard> clipboard,
             std::shared_ptr<const Clock> clock);

 signals:
  void sessionChanged();
  void chatIdChanged();
  void draftChanged();
  void editorChanged();
  void controllerChanged();
  void itemsChanged();
  void windowChanged();
  void boxChanged();

 private:
  void buildFromScope();
  void joinEditor();
  void sync();

  QPointer<AttachmentPreparationSession> _session;
  QString _chatId;
  QVariant _draft;
  QPointer<editor::MessageEditorModel> _editor;
  std::unique_ptr<AttachmentPreviewController> _controller;
  AttachmentPreviewMosaic* _mosaic;
  AttachmentPreviewTileModel* _fileRows;
  bool _complete = false;
  double _windowWidth = 1280;
  double _windowHeight = 800;
};

}  // namespace velmo::chats::media
