// Reading and writing the settings file.
#include "app/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "app/player_files.h"
#include "net/relay_link.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWindow = "[window]";
constexpr const char* kNetwork = "[network]";
// Holds in both directions: Load refuses a file above this size and Write refuses to make one.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// Dropping '\r' as well lets a file with CRLF line ends parse like any other. A line of nothing
// but blanks gives an empty string.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The spelling is case-sensitive, so "True" is refused. On false, value is left untouched.
bool ParseBool(const std::string& text, bool& value) {
  if (text == "true" || text == "1" || text == "yes") {
    value = true;
  } else if (text == "false" || text == "0" || text == "no") {
    value = false;
  } else {
    return false;
  }
  return true;
}

// The stop == end test refuses trailing text such as "5x". A number out of range is still stored:
// "40" against 1 to 32 leaves 40 in value and returns false, so value may be used only after true.
bool ParseNumber(const std::string& text, int low, int high, int& value) {
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, value);
  return problem == std::errc() && stop == end && value >= low && value <= high;
}

std::string Line(const std::string& key, const WindowSettings& values) {
  if (key == "relay") return "relay=" + *values.relay;
  if (key == "scale") {
    return "scale=" + (*values.scale == 0 ? std::string("auto") : std::to_string(*values.scale));
  }
  if (key == "volume") return "volume=" + std::to_string(*values.volume);
  if (key == "fullscreen") {
    return std::string("fullscreen=") + (*values.fullscreen ? "true" : "false");
  }
  return std::string("mute=") + (*values.mute ? "true" : "false");
}

// Reads a regular file of at most kMaxFileBytes from fd into content; the
// reason it was refused, or nullptr.
const char* ReadSmallFile(int fd, std::string& content) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return "cannot be read";
  if (!S_ISREG(info.st_mode)) return "is not a regular file";
  if (info.st_size > static_cast<off_t>(kMaxFileBytes)) return "is too large";
  // One byte more than the limit tells a file that grew since from one that
  // fits.
  content.resize(kMaxFileBytes + 1);
  std::size_t got = 0;
  // read may return less than was asked for, so it is repeated until end of file or a full buffer.
  // A call interrupted by a signal is simply tried again.
  while (got < content.size()) {
    const ssize_t n = read(fd, content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "cannot be read";
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxFileBytes) return "is too large";
  content.resize(got);
  return nullptr;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Counting a write of zero bytes as a failure keeps the loop from spinning without progress.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads one key of the window's section into values. Returns what the key
// takes when its value is none of that, else "" (also for a key of no setting
// of ours).
std::string ReadSetting(const std::string& key, const std::string& value, WindowSettings& values) {
  bool flag = false;
  int number = 0;
  if (key == "scale") {
    // auto (kept as 0, as the window takes it) is the largest scale that fits.
    if (value != "auto" && !ParseNumber(value, kScaleMin, kScaleMax, number)) {
      return "(" + std::to_string(kScaleMin) + " to " + std::to_string(kScaleMax) + ", or auto)";
    }
    values.scale = number;
  } else if (key == "volume") {
    if (!ParseNumber(value, kVolumeMin, kVolumeMax, number)) {
      return "(" + std::to_string(kVolumeMin) + " to " + std::to_string(kVolumeMax) + ")";
    }
    values.volume = number;
  } else if (key == "skill") {
    if (!ParseNumber(value, 1, 5, number)) return "(1 to 5)";
    values.skill = number;
  } else if (key == "speak") {
    if (!ParseBool(value, flag)) return "(true or false)";
    values.speak = flag;
  } else if (key == "fullscreen" || key == "mute") {
    if (!ParseBool(value, flag)) return "(true or false)";
    (key == "mute" ? values.mute : values.fullscreen) = flag;
  }
  return "";
}

// One key the game writes: where it belongs, whether it has a value, and
// whether this write has put it down yet.
struct SettingKey {
  const char* section;
  const char* name;
  bool set;
  bool written = false;
};

std::vector<SettingKey> KeysOf(const WindowSettings& values) {
  return {
      {kWindow, "scale", values.scale.has_value()},
      {kWindow, "fullscreen", values.fullscreen.has_value()},
      {kWindow, "mute", values.mute.has_value()},
      {kWindow, "volume", values.volume.has_value()},
      {kNetwork, "relay", values.relay.has_value()},
  };
}

// Puts down the keys of a section that it has not held, at its end.
void AddMissing(const std::string& section, std::vector<SettingKey>& keys,
                const WindowSettings& values, std::vector<std::string>& out) {
  for (SettingKey& key : keys) {
    if (key.section != section || key.written) continue;
    if (key.set) out.push_back(Line(key.name, values));
    key.written = true;
  }
}

// The file's own lines, each known key with a value given its new value where
// it stands, and every section closed with the keys it lacked.
std::vector<std::string> RewriteKnownKeys(const std::vector<std::string>& lines,
                                          std::vector<SettingKey>& keys,
                                          const WindowSettings& values) {
  std::vector<std::string> out;
  std::string section;
  if (lines.empty()) out.push_back("# DisketteDuel's settings, written by the game.");
  for (const std::string& raw : lines) {
    const std::string line = Trim(raw);
    if (!line.empty() && line.front() == '[') {
      AddMissing(section, keys, values, out);
      section = line;
      out.push_back(raw);
      continue;
    }
    const auto eq = line.find('=');
    bool replaced = false;
    if (eq != std::string::npos && line[0] != '#' && line[0] != ';') {
      const std::string name = Trim(line.substr(0, eq));
      for (SettingKey& key : keys) {
        if (key.section != section || name != key.name || !key.set) continue;
        out.push_back(Line(key.name, values));
        key.written = true;
        replaced = true;
      }
    }
    if (!replaced) out.push_back(raw);
  }
  AddMissing(section, keys, values, out);
  return out;
}

// A section the file lacks is added when it has something to hold.
void AddMissingSections(std::vector<SettingKey>& keys, const WindowSettings& values,
                        std::vector<std::string>& out) {
  for (const std::string wanted : {kWindow, kNetwork}) {
    bool present = false;
    bool pending = false;
    for (const SettingKey& key : keys) {
      if (key.section != wanted) continue;
      present = present || key.written;
      pending = pending || key.set;
    }
    if (pending && !present) {
      out.push_back(wanted);
      AddMissing(wanted, keys, values, out);
    }
  }
}

}  // namespace

// With neither folder usable the result is empty. Load then finds no file and succeeds without
// settings, while an Update that would change something reports that there is nowhere to save.
std::string SettingsPath(const char* xdgConfigHome, const char* home) {
  // Relative values are ignored, as the XDG rules ask.
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    return (fs::path(xdgConfigHome) / "dskduel" / "dskduel.ini").string();
  }
  if (home != nullptr && home[0] == '/') {
    return (fs::path(home) / ".config" / "dskduel" / "dskduel.ini").string();
  }
  return {};
}

bool SettingsFile::Load(std::string& warning) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
  values_ = {};
  writable_ = true;
  const auto refuse = [&](const std::string& why) {
    lines_.clear();
    values_ = {};
    writable_ = false;
    warning = "settings file " + path_ + " " + why + "; using the defaults and leaving it as it is";
    return false;
  };
  // The size is known before anything is read, so that a huge file (or one
  // that grows as it is read) costs no time and no memory; the file is opened
  // without waiting, so that a FIFO put in its place is refused, not waited on.
  const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return true;
  if (fd < 0) return refuse(std::string("cannot be read (") + std::strerror(errno) + ")");
  std::string content;
  const char* problem = ReadSmallFile(fd, content);
  close(fd);
  if (problem != nullptr) return refuse(problem);
  if (content.find('\0') != std::string::npos) return refuse("is not text");

  std::istringstream stream(content);
  std::string raw;
  int lineNumber = 0;
  std::string section;
  while (std::getline(stream, raw)) {
    ++lineNumber;
    lines_.push_back(raw);
    const std::string line = Trim(raw);
    const std::string where = "line " + std::to_string(lineNumber);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return refuse("is malformed at " + where);
      section = line;
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) return refuse("is malformed at " + where + " (no '=')");
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    if (section == kNetwork && key == "relay") {
      RelayAddress relay;
      std::string why;
      if (value != "none" && !ParseRelayAddress(value, relay, why)) {
        return refuse("has a bad relay at " + where + " (ws://HOST[:PORT], or none)");
      }
      values_.relay = value;
      continue;
    }
    if (section != kWindow) continue;  // other sections belong to no setting of ours
    const std::string accepted = ReadSetting(key, value, values_);
    if (!accepted.empty()) return refuse("has a bad " + key + " at " + where + " " + accepted);
  }
  return true;
}

WindowSettings SettingsFile::Values() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_;
}

bool SettingsFile::Update(const WindowSettings& changed, std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!writable_) {
    error = "settings not saved: " + path_ + " could not be read, so it is left as it is";
    return false;
  }
  if (path_.empty()) {
    error = "settings not saved: neither XDG_CONFIG_HOME nor HOME names a folder";
    return false;
  }
  bool differs = false;
  if (changed.scale && changed.scale != values_.scale) differs = true;
  if (changed.fullscreen && changed.fullscreen != values_.fullscreen) differs = true;
  if (changed.mute && changed.mute != values_.mute) differs = true;
  if (changed.volume && changed.volume != values_.volume) differs = true;
  if (changed.relay && changed.relay != values_.relay) differs = true;
  if (!differs) return true;
  if (changed.scale) values_.scale = changed.scale;
  if (changed.fullscreen) values_.fullscreen = changed.fullscreen;
  if (changed.mute) values_.mute = changed.mute;
  if (changed.volume) values_.volume = changed.volume;
  if (changed.relay) values_.relay = changed.relay;
  return Write(error);
}

// Rewrites the known keys where they stand in their sections and adds the
// missing ones at the end of their section (or in a new section at the end of
// the file).
bool SettingsFile::Write(std::string& error) {
  std::vector<SettingKey> keys = KeysOf(values_);
  std::vector<std::string> out = RewriteKnownKeys(lines_, keys, values_);
  AddMissingSections(keys, values_, out);
  std::string text;
  for (const std::string& line : out) text += line + '\n';
  // The game never writes a file it would refuse to read.
  if (text.size() > kMaxFileBytes) {
    error = "settings not saved: " + path_ + " would grow too large";
    return false;
  }
  if (!Replace(text, error)) return false;
  lines_ = std::move(out);
  return true;
}

// Puts text in the settings file's place: through a symbolic link into the
// file it names, by a temporary file beside that file renamed over it, with
// the old file's permissions. Every message names the settings file.
bool SettingsFile::Replace(const std::string& text, std::string& error) {
  const auto fail = [&](const std::string& why) {
    error = "settings not saved: cannot write " + path_ + " (" + why + ")";
    return false;
  };
  std::error_code ec;
  fs::create_directories(fs::path(path_).parent_path(), ec);
  std::string target;
  std::string why;
  if (!ResolveWritePath(path_, target, why)) return fail(why);
  struct stat info {};
  const bool exists = stat(target.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) return fail("not a regular file");
  // A file the player made read-only keeps what they put in it.
  if (exists && access(target.c_str(), W_OK) != 0) return fail("it is read-only");
  std::string temp;
  const int fd = OpenTemporaryBeside(target, temp);
  if (fd < 0) return fail(std::strerror(errno));
  // The permissions are set before the rename, so the file never appears under its name with the
  // temporary file's own.
  const bool kept = !exists || fchmod(fd, info.st_mode & 07777) == 0;
  const bool written = WriteAll(fd, text);
  // close can report a write error that write itself did not, so its result counts before the old
  // file is replaced.
  const bool closed = close(fd) == 0;
  if (!kept || !written || !closed) {
    const std::string reason = std::strerror(errno);
    unlink(temp.c_str());
    return fail(reason);
  }
  // Rename swaps the file in one step, but only within one file system, which is why the temporary
  // file is made beside the target.
  if (rename(temp.c_str(), target.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    unlink(temp.c_str());
    return fail(reason);
  }
  return true;
}

void ApplySettings(SettingsFile& settings, const WindowSettings& chosen, WindowOptions& window,
                   std::ostream& err) {
  std::string message;
  if (!settings.Load(message)) {
    err << "dskduel: " << message << '\n';
    return;
  }
  const WindowSettings saved = settings.Values();
  if (!chosen.scale && saved.scale) window.scale = *saved.scale;
  if (!chosen.fullscreen && saved.fullscreen) window.fullscreen = *saved.fullscreen;
  if (!chosen.mute && saved.mute) window.mute = *saved.mute;
  if (!chosen.volume && saved.volume) window.volume = *saved.volume;
  if ((chosen.scale || chosen.fullscreen || chosen.mute || chosen.volume || chosen.relay) &&
      !settings.Update(chosen, message)) {
    err << "dskduel: " << message << '\n';
  }
  window.fullscreenChanged = [&settings, &err](bool fullscreen) {
    WindowSettings change;
    change.fullscreen = fullscreen;
    std::string error;
    if (!settings.Update(change, error)) {
      err << "dskduel: " << error << '\n';
    }
  };
}
