#pragma once

#include "core/services/call_launcher.h"
#include "core/theme/theme_settings.h"

#include <QString>

#include <optional>

namespace velmo::calls {

// The call to prepare: chat id, display name, initials, video flag and avatar asset.
using services::CallRequest;

// What a call window is created with: the main window's id, the call, and the look and
// language the window starts in.
struct CallWindowArguments {
  QString parentId;
  CallRequest request;
  theme::ThemeSettings themeSettings;
  theme::LanguagePreference language = theme::LanguagePreference::system;

  bool operator==(const CallWindowArguments&) const = default;

  // The argument text: one JSON object whose "type" is "velmo.call", keys in a fixed order.
  QString encode() const;

  // None for an empty text and for JSON that is not a call window's (not an object, no "type",
  // another type). Throws the JSON reader's FormatError for text that is not JSON, FormatError
  // "Invalid call window arguments" for an object of the call window type with a missing or
  // mistyped member, and ArgumentError for a language name that is not one of the three.
  static std::optional<CallWindowArguments> decode(const QString& text);
};

// The value of the "type" member of every call window argument text.
inline constexpr const char* kCallWindowType = "velmo.call";

}  // namespace velmo::calls
