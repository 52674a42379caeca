/*
 * Turns the data a call window starts with into one JSON text and back. encode writes theme,
 * palette and language by name, with null for a missing avatar or accent. decode first settles
 * whether the text belongs to a call window at all, then reads every member as a raw value, and
 * only then turns the names into settings. A foreign JSON text gives no value, while a faulty one
 * of the right type throws.
 */
#include "features/calls/call_window_arguments.h"

#include "core/errors/errors.h"
#include "core/json/json.h"

namespace velmo::calls {
namespace {

using json::Json;

[[noreturn]] void invalidArguments() { throw FormatError(QStringLiteral("Invalid call window arguments")); }

// Present, and either a text or null.
std::optional<QString> textOrNull(const json::ObjectReader& object, const char* key) {
  // A missing key is an error here, not another way to say null: encode writes the key in either
  // case.
  if (!object.contains(key)) invalidArguments();
  return object.optionalString(key);
}

// Unlike the stored preference, an unknown name here is a fault of the sender, not a default.
theme::LanguagePreference languageNamed(const QString& name) {
  for (const auto preference : {theme::LanguagePreference::system, theme::LanguagePreference::russian,
                                theme::LanguagePreference::english}) {
    if (theme::languagePreferenceName(preference) == name) return preference;
  }
  // Cut to 32 characters, since the name comes from the decoded text and may be of any length.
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
  const json::ObjectReader object(value);
  const Json* type = object.find("type");
  // Checked before the other members, so that a text of another type gives none instead of an
  // error about members it never had.
  if (!type || !type->is_string() || type->get_ref<const std::string&>() != kCallWindowType) return std::nullopt;

  // Every member is checked before any is interpreted, so a bad kind anywhere gives the same error.
  CallWindowArguments arguments;
  QString themeName;
  QString paletteName;
  std::optional<QString> accent;
  QString languageName;
  try {
    arguments.parentId = object.string("parentId");
    arguments.request.chatId = object.string("chatId");
    arguments.request.name = object.string("name");
    arguments.request.initials = object.string("initials");
    arguments.request.video = object.boolean("video");
    arguments.request.imageAsset = textOrNull(object, "imageAsset");
    themeName = object.string("theme");
    paletteName = object.string("palette");
    accent = textOrNull(object, "accent");
    languageName = object.string("language");
  } catch (const FormatError&) {
    invalidArguments();
  }

  // Runs outside the try block, so errors raised while interpreting the names keep their own type
  // and message.
  arguments.themeSettings = theme::ThemeSettingsCodec::decode(accent, paletteName, themeName);
  arguments.language = languageNamed(languageName);
  return arguments;
}

}  // namespace velmo::calls
