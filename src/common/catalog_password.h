// The catalogue password as the user configured it. The tool and the player share this setting so
// that a collection repackaged with its own password needs configuring only once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gamebox {

// Used when nothing is configured: the password the original collections were shipped with.
inline constexpr char kDefaultCatalogPassword[] = "harbor.5867";
inline constexpr char kCatalogPasswordVariable[] = "GAMEBOX_CATALOG_PASSWORD";

// $XDG_CONFIG_HOME/gamebox/gamebox.ini, XDG_CONFIG_HOME falling back to ~/.config. Empty when
// no home folder can be found.
std::string SettingsFilePath();

// Value of key in [section] of an ini file in the form Qt's QSettings writes (quoted values,
// backslash escapes, "@@" for a leading "@"). nullopt when the file or key is absent.
std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section,
                                        std::string_view key);

// The setting CatalogPassword (named apart from Share's QString CatalogPassword, which wraps
// it): the environment variable GAMEBOX_CATALOG_PASSWORD when set, else
// CatalogPassword in section [App] of the settings file, else kDefaultCatalogPassword.
std::string CatalogPasswordSetting();

}  // namespace gamebox
