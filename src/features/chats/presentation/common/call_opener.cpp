#include "features/chats/presentation/common/call_opener.h"

#include "core/errors/errors.h"
#include "core/services/qml_scope.h"

#include <QPointer>

namespace velmo::chats {
namespace {

QCoro::Task<void> openReporting(QPointer<CallOpener> opener, std::shared_ptr<services::CallLauncher> launcher, services::CallRequest request) {
  bool failed = false;
  try {
    co_await launcher->open(std::move(request));
  } catch (...) {
    failed = true;
  }
  if (failed && opener) emit opener->openFailed();
}

}  // namespace

CallOpener::CallOpener(QObject* parent) : QObject(parent) {}

void CallOpener::open(const QString& chatId, const QString& name, const QString& initials, bool video,
                      const QString& imageAsset) {
  services::CallRequest request{chatId, name, initials, video, std::nullopt};
  if (!imageAsset.isEmpty()) request.imageAsset = imageAsset;
  auto opening = open(std::move(request));
  Q_UNUSED(opening);
}

QCoro::Task<void> CallOpener::open(services::CallRequest request) {
  std::shared_ptr<services::CallLauncher> launcher;
  try {
    launcher = services::providerScopeFor(this).read(services::callLauncherProvider);
  } catch (...) {
    emit openFailed();
    co_return;
  }
  co_await openReporting(this, std::move(launcher), std::move(request));
}

}  // namespace velmo::chats

#include "moc_call_opener.cpp"
