#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace velmo {

// The application's icon set. Each value is drawn from "assets/icons/icon-<asset name>.svg";
// the asset name is the value's own name except for the few that carry an explicit one
// (see assetName). The order is part of the contract: screens and stored data refer to icons
// by index.
enum class VelmoIconName : int {
  chat, phone, users, bookmark, settings,
  language, menu, user, search, edit,
  archive, close, minimize, maximize, restore,
  back, pin, bellOff, chevron, check,
  checks, info, copy, file, link,
  reply, forward, quote, delete_, moon,  // delete_: "delete" is a C++ keyword; its name is "delete"
  sun, device, shield, bell, image,
  smile, keyboard, backspace, video, more,
  plus, mic, music, attachment, play,
  pause, stop, lock, fullscreen, collapse,
  volume, volumeOff, eye, eyeOff, mail,
  key, qr, clock, refresh, desktop,
  arrow, arrowLeft, arrowDown, warning, send,
  folder, arrowUp,
};

namespace icons {

inline constexpr int count = 67;

// Every value in index order.
const std::array<VelmoIconName, count>& all();

// The value's name as screens and QML spell it ("bellOff", "delete").
QString valueName(VelmoIconName name);
// The file's stem after "icon-" ("bell-off", "trash").
QString assetName(VelmoIconName name);
// "assets/icons/icon-<asset name>.svg", relative to the source tree and to the resource root.
QString path(VelmoIconName name);
// The same asset inside the application's resources (":/assets/icons/...").
QString resourcePath(VelmoIconName name);
// The value whose name is `valueName`, or none.
std::optional<VelmoIconName> fromValueName(QStringView valueName);

}  // namespace icons
}  // namespace velmo
