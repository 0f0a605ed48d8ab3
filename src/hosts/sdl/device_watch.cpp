// The controller folders' inotify watch: what is read off it, and which names
// in them count as a controller's.
#include "hosts/sdl/device_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A node's permissions or owner change after it is made: a controller becomes
// readable only once the device manager has seen to them.
constexpr uint32_t kNodeEvents = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM;

bool HasPrefix(const char* name, const char* prefix) {
  return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

bool IsControllerNode(const char* name) {
  return HasPrefix(name, "event") || HasPrefix(name, "js") || HasPrefix(name, "hidraw");
}

bool Watched(const DeviceWatch& watch, const std::string& folder) {
  return std::any_of(watch.dirs.begin(), watch.dirs.end(),
                     [&folder](const auto& dir) { return dir.second == folder; });
}

bool Watch(DeviceWatch& watch, const std::string& folder) {
  const int id = inotify_add_watch(watch.fd, folder.c_str(), kNodeEvents | IN_ONLYDIR);
  if (id < 0) return false;
  watch.dirs.emplace_back(id, folder);
  return true;
}

const std::string* FolderOf(const DeviceWatch& watch, int id) {
  const auto it = std::find_if(watch.dirs.begin(), watch.dirs.end(),
                               [id](const auto& dir) { return dir.first == id; });
  return it == watch.dirs.end() ? nullptr : &it->second;
}

// One change off the queue; true when it may concern a controller.
bool Take(DeviceWatch& watch, const inotify_event& event) {
  // Changes lost to a full queue may have been a controller's.
  if ((event.mask & IN_Q_OVERFLOW) != 0) return true;
  if ((event.mask & IN_IGNORED) != 0) {
    // The folder went away: watched again should it come back.
    watch.dirs.erase(std::remove_if(watch.dirs.begin(), watch.dirs.end(),
                                    [&event](const auto& dir) { return dir.first == event.wd; }),
                     watch.dirs.end());
    return false;
  }
  if (event.len == 0) return false;  // the folder itself
  if ((event.mask & IN_ISDIR) != 0 && (event.mask & IN_CREATE) != 0) {
    // A folder of nodes made after the watch began (the first input device
    // of a machine that had none) is watched from then on.
    const std::string* parent = FolderOf(watch, event.wd);
    if (parent == nullptr) return false;
    const std::string folder = *parent + "/" + event.name;
    const bool wanted =
        std::find(watch.folders.begin(), watch.folders.end(), folder) != watch.folders.end();
    return wanted && !Watched(watch, folder) && Watch(watch, folder);
  }
  return IsControllerNode(event.name);
}

}  // namespace

std::vector<std::string> ControllerFolders() { return {"/dev/input", "/dev"}; }

bool StartDeviceWatch(DeviceWatch& watch, const std::vector<std::string>& folders) {
  StopDeviceWatch(watch);
  watch.folders = folders;
  watch.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch.fd < 0) return false;
  bool any = false;
  for (const std::string& folder : folders) any = Watch(watch, folder) || any;
  if (!any) StopDeviceWatch(watch);
  return any;
}

void StopDeviceWatch(DeviceWatch& watch) {
  if (watch.fd >= 0) close(watch.fd);
  watch.fd = -1;
  watch.folders.clear();
  watch.dirs.clear();
}

bool DevicesChanged(DeviceWatch& watch) {
  if (watch.fd < 0) return false;
  bool changed = false;
  alignas(inotify_event) std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = read(watch.fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      changed = Take(watch, *event) || changed;
    }
  }
  return changed;
}
