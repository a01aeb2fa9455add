#pragma once

#include <string>

// Moves files to the user's Trash.
class Trash {
public:
  virtual ~Trash() = default;
  // True when `path` was moved to the Trash (and can be restored from there).
  virtual bool move_to_trash(const std::string &path) = 0;
};

// The freedesktop.org Trash through GIO (g_file_trash): the file goes to
// $XDG_DATA_HOME/Trash (or the Trash of its own mount) with a .trashinfo restore record.
class GioTrash final : public Trash {
public:
  bool move_to_trash(const std::string &path) override;
};

// The Trash used by the commands.
Trash &system_trash();
