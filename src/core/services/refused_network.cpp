#include "core/services/refused_network.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>

namespace velmo::services {
namespace {

// A reply that has already failed. Its signals come on a later turn of the loop, as a real
// reply's would, once the caller has connected to them.
class RefusedReply final : public QNetworkReply {
 public:
  RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent)
      : QNetworkReply(parent) {
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    QIODevice::open(QIODevice::ReadOnly);  // before the error: opening clears the error text
    setError(ContentAccessDenied, QStringLiteral("Network access is disabled"));
    setFinished(true);
    QPointer<RefusedReply> self = this;
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (self) emit self->errorOccurred(ContentAccessDenied);
          if (self) emit self->finished();
        },
        Qt::QueuedConnection);
  }

  void abort() override {}
  qint64 bytesAvailable() const override { return 0; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
};

class RefusingNetworkAccessManager final : public QNetworkAccessManager {
 public:
  using QNetworkAccessManager::QNetworkAccessManager;

 protected:
  QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice*) override {
    return new RefusedReply(operation, request, this);
  }
};

// The engine asks for a manager from each thread that loads something (the type loader, the
// image readers); every one of them refuses.
class RefusingNetworkFactory final : public QQmlNetworkAccessManagerFactory {
 public:
  QNetworkAccessManager* create(QObject* parent) override { return new RefusingNetworkAccessManager(parent); }
};

}  // namespace

void refuseNetworkAccess(QQmlEngine& engine) {
  // The engine does not own its factory; one serves every engine of the process.
  static RefusingNetworkFactory factory;
  engine.setNetworkAccessManagerFactory(&factory);
}

}  // namespace velmo::services
