#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// The user's folders by the XDG base directory rules: the variable's value when it is an
// absolute path (a relative or empty value is ignored), else the default under $HOME. None
// when neither gives an absolute path.
std::optional<std::filesystem::path> user_state_folder();  // $XDG_STATE_HOME, ~/.local/state
std::optional<std::filesystem::path> user_cache_folder();  // $XDG_CACHE_HOME, ~/.cache
std::optional<std::filesystem::path> user_config_folder(); // $XDG_CONFIG_HOME, ~/.config

// The rule itself, on given values (null: unset): `xdg_value` if absolute, else
// `home_value`/`under_home` if the home is absolute.
std::optional<std::filesystem::path> xdg_folder(const char *xdg_value, const char *home_value,
                                                std::string_view under_home);
