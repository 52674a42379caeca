#pragma once

#include "core/state/subscription.h"
#include "features/chats/domain/chat_message.h"

#include <QCoroTask>
#include <QObject>
#include <QQuickItem>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QPointer>

#include <functional>
#include <memory>

namespace velmo::chats {
class AttachmentExportController;
}

namespace velmo::state {
class ProviderScope;
}

namespace velmo::chats::media {

// Saves a copy of one attachment from a place on the screen: the item that asked gives the origin
// (its box in global coordinates; a box without width or height exports nothing). While one
// export runs, presses do nothing. A failure is reported (`failed`) only while the request still
// stands: the same attachment, the same account's export controller. The owner shows the notice;
// its "Try again" runs `retry`, which checks again that the request stands.
class AttachmentExportAction : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QVariant attachment READ attachment WRITE setAttachment NOTIFY attachmentChanged)
  // False for an attachment without a stored asset: there is nothing to export.
  Q_PROPERTY(bool available READ available NOTIFY attachmentChanged)
  Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged)

 public:
  explicit AttachmentExportAction(QObject* parent = nullptr);
  ~AttachmentExportAction() override;

  void classBegin() override {}
  void componentComplete() override;

  QVariant attachment() const { return _attachmentValue; }
  void setAttachment(const QVariant& attachment);
  bool available() const;
  bool exporting() const { return _exporting; }

  Q_INVOKABLE void exportFrom(QQuickItem* origin);
  // "Try again" of the failure notice: from `origin`, or from where the failed export started.
  Q_INVOKABLE void retry(QQuickItem* origin = nullptr);

  // The persistent failure notice on the snack bar host nearest `host`, whose "Try again" runs
  // retry() from the failed export's origin.
  Q_INVOKABLE void showFailureNotice(QQuickItem* host);

  // Follows the export controller of `scope` (what componentComplete does from the QML scope).
  void attachTo(state::ProviderScope& scope);
  // The controller exports go through (set from the provider; tests give their own).
  void setController(std::shared_ptr<AttachmentExportController> controller) { _controller = std::move(controller); }
  // The owner's own test that a request still stands (the message menu re-resolves its message);
  // a failure is reported, and "Try again" runs, only while it holds.
  void setStillWanted(std::function<bool()> stillWanted) { _stillWanted = std::move(stillWanted); }

 signals:
  void attachmentChanged();
  void exportingChanged();
  void failed();

 private:
  QCoro::Task<void> run(std::shared_ptr<AttachmentExportController> controller, MessageAttachmentPtr attachment,
                        QRectF box);
  bool stands(const std::shared_ptr<AttachmentExportController>& controller,
              const MessageAttachmentPtr& attachment) const;

  QVariant _attachmentValue;
  MessageAttachmentPtr _attachment;
  bool _exporting = false;
  std::shared_ptr<AttachmentExportController> _controller;
  // The controller of the last failed request, which "Try again" must still find.
  std::shared_ptr<AttachmentExportController> _failedController;
  QPointer<QQuickItem> _origin;
  std::function<bool()> _stillWanted;
  state::Subscription<std::shared_ptr<AttachmentExportController>> _subscription;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace velmo::chats::media
