#pragma once

#include "features/calls/call_window_arguments.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velmo::calls {

// Items laid out in rows like wrapped words, each row centred in `available` width: a row takes
// items while they fit with `spacing` between them (at least one item per row), rows are
// `runSpacing` apart and as high as their highest item, which sits at the row's top. Rows start
// on whole pixels.
struct CentredWrap {
  QList<QPointF> positions;
  QSizeF size;  // the width of the widest row and the height of all rows
};
CentredWrap centredWrap(qreal available, const QList<QSizeF>& items, qreal spacing, qreal runSpacing);

// The state of the call preparation screen: the call it shows and whether the user prepares a
// video or a voice call. A new call resets the choice to the call's own; the same call again keeps it.
class CallPreparationModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString chatId READ chatId NOTIFY requestChanged)
  Q_PROPERTY(QString name READ name NOTIFY requestChanged)
  Q_PROPERTY(QString initials READ initials NOTIFY requestChanged)
  // The avatar image as a URL for the avatar control; empty when the chat has no picture.
  Q_PROPERTY(QString imageSource READ imageSource NOTIFY requestChanged)
  Q_PROPERTY(bool video READ video NOTIFY videoChanged)

 public:
  explicit CallPreparationModel(QObject* parent = nullptr);

  const CallRequest& request() const { return _request; }
  void setRequest(const CallRequest& request);

  QString chatId() const { return _request.chatId; }
  QString name() const { return _request.name; }
  QString initials() const { return _request.initials; }
  QString imageSource() const;
  bool video() const { return _video; }

  // The same as setRequest, for scenes built in QML; an empty image asset means none.
  Q_INVOKABLE void setCall(const QString& chatId, const QString& name, const QString& initials, bool video,
                           const QString& imageAsset);
  // Switches between a voice and a video call.
  Q_INVOKABLE void toggleVideo();

  // centredWrap for QML: `sizes` is a list of sizes; gives {positions: [point], width, height}.
  Q_INVOKABLE QVariantMap wrapCentred(qreal available, const QVariantList& sizes, qreal spacing,
                                      qreal runSpacing) const;

  // The URL of an avatar asset: asset names are paths inside the application's resources.
  static QString assetSource(const QString& asset);

 signals:
  void requestChanged();
  void videoChanged();

 private:
  void setVideo(bool video);

  CallRequest _request;
  bool _video = false;
};

}  // namespace velmo::calls
