#include "app/application.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velmo_AppPlugin)

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  velmo::app::prepareProcess(app);
  return velmo::app::runMainWindow(app);
}
