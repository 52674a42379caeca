#include "features/chats/presentation/common/chat_date_texts.h"

#include "core/state/provider_scope.h"
#include "features/chats/presentation/editor/document/message_date_text.h"

#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/chat_services.h"
#include "l10n/date_labels.h"
#include "l10n/localization.h"

#include <QQmlEngine>

namespace velmo::chats {

namespace {

QDateTime toQt(DateTime instant) {
  return QDateTime::fromMSecsSinceEpoch(instant.millisecondsSinceEpoch(), QTimeZone::utc());
}

const l10n::AppLocalizations& english() {
  static const l10n::AppLocalizationsEn catalogue;
  return catalogue;
}

}  // namespace

ChatDateTexts::ChatDateTexts(const l10n::AppLocalizations* catalogue, std::shared_ptr<const Clock> clock, QTimeZone zone)
    : _catalogue(catalogue ? catalogue : &english()),
      _clock(clock ? std::move(clock) : std::shared_ptr<const Clock>(&SystemClock::instance(), [](const Clock*) {})),
      _zone(zone.isValid() ? std::move(zone) : QTimeZone::utc()) {}

ChatDateTexts ChatDateTexts::forObject(const QObject* object) {
  const l10n::AppLocalizations* catalogue = nullptr;
  std::shared_ptr<const Clock> clock;
  QTimeZone zone = QTimeZone::systemTimeZone();
  if (QQmlEngine* engine = object ? qmlEngine(object) : nullptr) {
    catalogue = &l10n::Localization::of(engine)->catalogue();
    if (state::ProviderScope* scope = services::providerScopeOf(engine)) {
      clock = scope->read(chatClockProvider);
      zone = scope->read(platform::timeZoneProvider)->zone();
    }
  }
  return ChatDateTexts(catalogue, std::move(clock), std::move(zone));
}

QString ChatDateTexts::dateAtom(const MessageDateTime& date) const {
  return formatMessageDateTime(*_catalogue, date, toQt(_clock->now()), _zone);
}

QString ChatDateTexts::messageTime(DateTime instant) const {
  return l10n::messageTime(*_catalogue, toQt(instant), _zone);
}

QString ChatDateTexts::messageDate(DateTime instant) const {
  return l10n::messageDate(*_catalogue, toQt(instant), toQt(_clock->now()), _zone);
}

QString ChatDateTexts::chatRowTime(DateTime instant) const {
  return l10n::chatRowTime(*_catalogue, toQt(instant), toQt(_clock->now()), _zone);
}

bool ChatDateTexts::sameLocalDay(DateTime a, DateTime b) const {
  return toQt(a).toTimeZone(_zone).date() == toQt(b).toTimeZone(_zone).date();
}

}  // namespace velmo::chats
