// Finding and loading the window module, and the host a run gets without it.
#include "app/window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "hosts/window_module_entry.h"

namespace {

using Clock = std::chrono::steady_clock;

// Stands in for a window that cannot be had: no display, and the one key wait
// on the way out (the no-VGA message's) answered at once, since the terminal
// is left alone here.
class NoWindowHost final : public Backend {
 public:
  bool HasDisplay() override { return false; }
  void Present(const Display&) override {}
  bool PollKey(HostKey& key) override {
    if (!keyPending_) return false;
    keyPending_ = false;
    key = HostKey{HostKey::Kind::Char, 13};
    return true;
  }
  bool WaitKey(int) override {
    keyPending_ = true;
    return true;
  }
  void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  HostInterrupt Interrupted() override { return HostInterrupt::Nothing; }
  uint64_t NowMs() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
  }
  void ToneOn(int) override {}
  void ToneOff() override {}
  void Beep() override {}

 private:
  Clock::time_point start_ = Clock::now();
  bool keyPending_ = false;
};

// Two costs of SDL's start-up that buy the game nothing, avoided through the
// environment before the module is loaded (only the game thread runs then). A
// value the player has set is left as it is.
void PrepareWindowEnvironment() {
  // With no session bus named, the D-Bus library SDL asks for an input method
  // would start a bus daemon of its own (dbus-launch) first. Keys still come
  // from the X server's own input method, in every keyboard layout.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  // The X library reads the locale's whole Compose file (half a megabyte) for its
  // input method at every start, unless a cache folder is at hand: then it reads
  // the file once and maps the compiled table afterwards. The same table, so
  // dead keys and the Compose key work as before. (For root the X library only
  // uses a system-wide cache, so nothing is done there.)
  const char* home = std::getenv("HOME");
  if (std::getenv("XCOMPOSECACHE") != nullptr || home == nullptr || home[0] == '\0' ||
      getuid() == 0) {
    return;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::path(home) / ".compose-cache", ec)) return;
  const char* xdgCache = std::getenv("XDG_CACHE_HOME");
  const std::filesystem::path base = xdgCache != nullptr && xdgCache[0] == '/'
                                         ? std::filesystem::path(xdgCache)
                                         : std::filesystem::path(home) / ".cache";
  const std::filesystem::path dir = base / "dskduel" / "compose";
  std::filesystem::create_directories(dir, ec);
  if (!ec && std::filesystem::is_directory(dir, ec)) setenv("XCOMPOSECACHE", dir.c_str(), 0);
}

}  // namespace

std::vector<std::filesystem::path> WindowModulePaths(const std::filesystem::path& executable) {
  const std::filesystem::path dir = executable.parent_path();
  // The executable's path has its links resolved, so ".." may be taken lexically.
  return {dir / kSdlModuleFile,
          (dir / ".." / "lib" / "dskduel" / kSdlModuleFile).lexically_normal()};
}

std::unique_ptr<Backend> OpenWindowHost(const WindowOptions& options, std::ostream& err) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string why;
  PrepareWindowEnvironment();
  if (ec) {
    why = "the executable's folder is unknown";
  } else {
    const std::vector<std::filesystem::path> paths = WindowModulePaths(exe);
    for (const std::filesystem::path& path : paths) {
      if (!std::filesystem::exists(path, ec)) continue;
      // Never closed: the window's threads run its code until the process ends.
      // Lazy binding: the libraries SDL brings along (sound formats, crypto, ...)
      // have thousands of symbols the game never calls.
      void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
      if (module == nullptr) {
        if (why.empty()) why = dlerror();
        continue;
      }
      const auto entry = reinterpret_cast<SdlModuleEntry>(dlsym(module, DSKDUEL_SDL_MODULE_ENTRY));
      if (entry != nullptr) return std::unique_ptr<Backend>(entry(&options));
      if (why.empty()) why = path.string() + " is not a window module of this version";
    }
    if (why.empty()) {
      why = "no " + std::string(kSdlModuleFile) + " in " + paths[0].parent_path().string() +
            " or " + paths[1].parent_path().string();
    }
  }
  err << "dskduel: cannot open a window: " << why << '\n';
  return std::make_unique<NoWindowHost>();
}
