#pragma once
#include "core/String.h"

namespace dvx {

// Per-user data folder, $XDG_DATA_HOME/DorvexMobile/ (default ~/.local/share/DorvexMobile/),
// created on first use with mode 0700. Login.XML, the default dm.db and the default attachment
// folder live here. Always ends in "/".
String DataDirectory();

// Folder of the running executable, ending in "/": where the language library sits.
String ExecutableDirectory();

// The settings file: $DORVEX_CONFIG when set, else $XDG_CONFIG_HOME/Dorvex/DorvexMobile.reg
// (default ~/.config/Dorvex/).
// The folder is not created here; the first write creates it.
String SettingsFilePath();

}  // namespace dvx
