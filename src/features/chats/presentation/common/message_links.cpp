#include "features/chats/presentation/common/message_links.h"

#include "core/errors/errors.h"
#include "core/navigation/navigation_providers.h"
#include "core/services/qml_scope.h"
#include "core/services/snack_bars.h"
#include "core/state/provider_scope.h"
#include "l10n/localization.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

#include <QCoroTask>

namespace velmo::chats {
namespace {

void showFailure(QQuickItem* context);

QCoro::Task<void> openLink(QPointer<QQuickItem> context, std::shared_ptr<navigation::ExternalLinks> links, QUrl url) {
  bool opened = false;
  try {
    opened = co_await links->open(url);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("message link"));
  }
  if (opened || !context) co_return;
  showFailure(context.data());
}

void showFailure(QQuickItem* context) {
  if (!context || !context->window()) return;
  QQmlEngine* engine = qmlEngine(context);
  const bool russian = engine && l10n::Localization::of(engine)->isRussian();
  services::showSnackBar(context, linkOpenFailureText(russian));
}

}  // namespace

QString linkOpenFailureText(bool russian) {
  return russian ? QStringLiteral("Не удалось открыть ссылку. Её можно скопировать.")
                 : QStringLiteral("Couldn't open the link. You can copy it instead.");
}

void openMessageLink(QQuickItem* context, const QString& text) {
  const std::optional<QUrl> url = navigation::parseExternalLink(text);
  if (!url || !context) return;
  state::ProviderScope* scope = services::providerScopeOrWarn(context, "openMessageLink");
  if (!scope) return;
  openLink(QPointer<QQuickItem>(context), scope->read(navigation::externalLinksProvider), *url);
}

void openEditorLink(QQuickItem* context, const QString& text) {
  if (!context) return;
  const std::optional<QUrl> url = navigation::parseExternalLink(text);
  state::ProviderScope* scope = url ? services::providerScopeOrWarn(context, "openEditorLink") : nullptr;
  if (!scope) {
    showFailure(context);
    return;
  }
  openLink(QPointer<QQuickItem>(context), scope->read(navigation::externalLinksProvider), *url);
}

}  // namespace velmo::chats
