#pragma once

#include "l10n/app_localizations.h"

namespace velmo::chats {

// The texts the commands show.
struct MessageActionTexts {
  static l10n::LocalizedText fragmentGone();
  static l10n::LocalizedText copied();
  static l10n::LocalizedText forwarded();
  static l10n::LocalizedText updateFailed();
};

}  // namespace velmo::chats
