#include "features/calls/call_window_arguments.h"

#include "core/errors/errors.h"
#include "core/json/json.h"

namespace velmo::calls {
namespace {

using json::Json;

[[noreturn]] void invalidArguments() { throw FormatError(QStringLiteral("Invalid call window arguments")); }

QString requiredText(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) invalidArguments();
  return json::toQString(it->get_ref<const std::string&>());
}

// Present, and either a text or null.
std::optional<QString> textOrNull(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) invalidArguments();
  if (it->is_null()) return std::nullopt;
  if (!it->is_string()) invalidArguments();
  return json::toQString(it->get_ref<const std::string&>());
}

bool requiredBoolean(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) invalidArguments();
  return it->get<bool>();
}

// Unlike the stored preference, an unknown name here is a fault of the sender, not a default.
theme::LanguagePreference languageNamed(const QString& name) {
  for (const auto preference : {theme::LanguagePreference::system, theme::LanguagePreference::russian,
                                theme::LanguagePreference::english}) {
    if (theme::languagePreferenceName(preference) == name) return preference;
  }
  throw ArgumentError(QStringLiteral("Unknown language preference"), QStringLiteral("language"), name.left(32));
}

}  // namespace

QString CallWindowArguments::encode() const {
  const Json value{
      {"type", kCallWindowType},
      {"parentId", parentId},
      {"chatId", request.chatId},
      {"name", request.name},
      {"initials", request.initials},
      {"video", request.video},
      {"imageAsset", json::orNull(request.imageAsset)},
      {"theme", theme::themePreferenceName(themeSettings.preference)},
      {"palette", theme::darkPaletteName(themeSettings.darkPalette)},
      {"accent", themeSettings.customAccentArgb
                     ? Json(theme::ThemeSettingsCodec::encodeAccentArgb(*themeSettings.customAccentArgb))
                     : Json(nullptr)},
      {"language", theme::languagePreferenceName(language)},
  };
  return QString::fromUtf8(json::encode(value));
}

std::optional<CallWindowArguments> CallWindowArguments::decode(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  const Json value = json::decode(text.toUtf8());
  if (!value.is_object()) return std::nullopt;
  const auto type = value.find("type");
  if (type == value.end() || !type->is_string() || type->get_ref<const std::string&>() != kCallWindowType) {
    return std::nullopt;
  }

  // Every member is checked before any is interpreted, so a bad kind anywhere gives the same error.
  CallWindowArguments arguments;
  arguments.parentId = requiredText(value, "parentId");
  arguments.request.chatId = requiredText(value, "chatId");
  arguments.request.name = requiredText(value, "name");
  arguments.request.initials = requiredText(value, "initials");
  arguments.request.video = requiredBoolean(value, "video");
  arguments.request.imageAsset = textOrNull(value, "imageAsset");
  const QString themeName = requiredText(value, "theme");
  const QString paletteName = requiredText(value, "palette");
  const std::optional<QString> accent = textOrNull(value, "accent");
  const QString languageName = requiredText(value, "language");

  arguments.themeSettings = theme::ThemeSettingsCodec::decode(accent, paletteName, themeName);
  arguments.language = languageNamed(languageName);
  return arguments;
}

}  // namespace velmo::calls
