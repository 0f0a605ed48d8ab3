// The remembered settings: the window's scale, full screen, mute and volume
// under [window], and the relay under [network], kept in
// $XDG_CONFIG_HOME/dskduel/dskduel.ini (or ~/.config/dskduel/dskduel.ini).
// The file is written when a setting changes, through a temporary file renamed
// into place, and only ever rewritten in place: lines the game does not know
// are kept, a symbolic link stays a link to the file it names, and the file
// keeps its permissions (one made read-only is not written). A file that cannot be read or
// understood is left alone for the whole run, so a setting written by hand is never lost.
#pragma once

#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/window_options.h"

struct WindowSettings {
  std::optional<int> scale;  // 1 to 32, or 0: the largest that fits ("auto" in the file)
  std::optional<bool> fullscreen;
  std::optional<bool> mute;
  std::optional<int> volume;  // 0 to 100
  std::optional<int> skill;   // the computer's level, 1 to 5; read, never written
  std::optional<bool> speak;  // speak what the screen shows; read, never written
  // [network] relay=: the relay --host and --join go through (ws://HOST[:PORT]),
  // or "none" for straight to the other side.
  std::optional<std::string> relay;
};

// Where the settings file lives for this environment; "" when neither
// XDG_CONFIG_HOME nor HOME is set to an absolute folder.
std::string SettingsPath(const char* xdgConfigHome, const char* home);

class SettingsFile {
 public:
  explicit SettingsFile(std::string path) : path_(std::move(path)) {}

  // Reads the file. A missing file gives no settings and is fine; an unreadable
  // or malformed one gives no settings, false and a one-line warning, and is
  // not written during this run.
  bool Load(std::string& warning);
  WindowSettings Values() const;

  // Takes the settings that are set in changed and writes the file when any of
  // them differs from it. Safe from any thread. False with a message when the
  // file could not be written (or may not be, after a failed Load).
  bool Update(const WindowSettings& changed, std::string& error);

 private:
  bool Write(std::string& error);
  bool Replace(const std::string& text, std::string& error);

  std::string path_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;  // the file as read, updated in place
  WindowSettings values_;
  bool writable_ = true;
};

// Fills the window options the command line left open from the file, saves what
// the command line chose, and has the window save full screen whenever the
// player toggles it. Each problem is one line on err; none stops the game. The
// settings file must outlive the window.
void ApplySettings(SettingsFile& settings, const WindowSettings& chosen, WindowOptions& window,
                   std::ostream& err);
