/*
 * Checks that an engine passed to refuseNetworkAccess() lets no request out, whether it comes from
 * C++, from an image, from rich text or from script. The URLs point at a local Listener that
 * counts connections, so the proof has two sides: the requests report failure, and the count stays
 * at zero.
 */
#include "core/services/refused_network.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTcpServer>

#include <memory>

#include "support/test_support.h"

namespace velmo::test {
namespace {

// A listener on a local port that counts who reaches it; it never answers, so a request that got
// through would hang rather than fail.
class Listener {
 public:
  Listener() {
    // No port is given, so the system picks a free one; url() is meaningful only after this call.
    EXPECT_TRUE(_server.listen(QHostAddress::LocalHost));
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      // One signal can stand for several waiting connections, so the queue is drained to keep the
      // count exact.
      while (_server.hasPendingConnections()) {
        _server.nextPendingConnection()->setParent(&_server);
        ++_connections;
      }
    });
  }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(_server.serverPort()).arg(path);
  }
  int connections() const { return _connections; }

 private:
  QTcpServer _server;
  int _connections = 0;
};

TEST(RefusedNetworkTest, ARequestThroughTheEngineFailsAtOnceAndReachesNoOne) {
  Listener listener;
  QQmlEngine engine;
  // Done before the manager is first asked for, because the engine creates its manager once and
  // then keeps it.
  services::refuseNetworkAccess(engine);

  QNetworkAccessManager* manager = engine.networkAccessManager();
  ASSERT_NE(manager, nullptr);
  // The caller owns a reply. Being declared after the engine, it is destroyed before the engine
  // and its manager.
  std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(QUrl(listener.url(QStringLiteral("direct"))))));
  bool finished = false;
  QObject::connect(reply.get(), &QNetworkReply::finished, [&] { finished = true; });
  // The listener never answers, so a request that got through would run into this limit instead of
  // finishing.
  EXPECT_TRUE(processUntil([&] { return finished; }, 3000));
  EXPECT_EQ(reply->error(), QNetworkReply::ContentAccessDenied);
  EXPECT_TRUE(reply->readAll().isEmpty());

  // What items load: a picture, a picture inside rich text, a request from script.
  QQmlComponent component(&engine);
  // The script status starts at -1, so that 0 can only mean a request that ended without an HTTP
  // response, not one that has yet to run. Each of the four loads has its own path.
  component.setData(QStringLiteral(R"qml(
import QtQuick
Item {
    property alias imageStatus: picture.status
    property int scriptStatus: -1
    Image { id: picture; source: "%1" }
    Text { textFormat: Text.RichText; text: '<img src="%2"> <span style="background-image: url(%3)">x</span>' }
    Component.onCompleted: {
        const request = new XMLHttpRequest()
        request.onreadystatechange = function() {
            if (request.readyState === XMLHttpRequest.DONE) scriptStatus = request.status
        }
        request.open("GET", "%4")
        request.send()
    }
}
)qml")
                        .arg(listener.url(QStringLiteral("image.png")), listener.url(QStringLiteral("inline.png")),
                             listener.url(QStringLiteral("style.png")), listener.url(QStringLiteral("script")))
                        .toUtf8(),
                    QUrl(QStringLiteral("qrc:/refused_network_test.qml")));
  std::unique_ptr<QObject> item(component.create());
  ASSERT_NE(item, nullptr) << component.errorString().toStdString();
  EXPECT_TRUE(processUntil([&] {
    return item->property("imageStatus").toInt() == 3 /* Image.Error */ && item->property("scriptStatus").toInt() == 0;
  }, 3000)) << item->property("imageStatus").toInt() << " " << item->property("scriptStatus").toInt();
  // Images inside rich text expose no status to wait for, so a late connection is given time to
  // show up before the count is read.
  settleFor(300);
  EXPECT_EQ(listener.connections(), 0);
}

}  // namespace
}  // namespace velmo::test
