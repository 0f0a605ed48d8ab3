// Finding and loading the window module, and the host a run gets without it.
#include "app/window_module.h"

#include <dlfcn.h>

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "platform/sdl/sdl_module.h"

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

}  // namespace

std::vector<std::filesystem::path> WindowModulePaths(const std::filesystem::path& executable) {
  const std::filesystem::path dir = executable.parent_path();
  // The executable's path has its links resolved, so ".." may be taken lexically.
  return {dir / kSdlModuleFile, (dir / ".." / "lib" / "dskduel" / kSdlModuleFile).lexically_normal()};
}

std::unique_ptr<Backend> OpenWindowHost(const SdlOptions& options, std::ostream& err) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string why;
  if (ec) {
    why = "the executable's folder is unknown";
  } else {
    const std::vector<std::filesystem::path> paths = WindowModulePaths(exe);
    for (const std::filesystem::path& path : paths) {
      if (!std::filesystem::exists(path, ec)) continue;
      // Never closed: the window's threads run its code until the process ends.
      void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
