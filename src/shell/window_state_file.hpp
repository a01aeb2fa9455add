#pragma once

#include "app/window_state.hpp"

// The main window's saved state, read from and written to $XDG_CONFIG_HOME/velmora/window.ini.
SavedWindow load_window_state();
// Writes the file whole (a temporary file renamed over it); a failure is reported on stderr
// and otherwise ignored: the window only starts at its default size next time.
void save_window_state(const SavedWindow &state);
