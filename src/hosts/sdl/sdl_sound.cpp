// The sound thread: SDL's audio subsystem, the device opened for the speaker's
// sounds and closed after a silence.
#include "hosts/sdl/sdl_sound.h"

#include <SDL.h>

#include "hosts/sdl/socket_cut.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#ifdef __linux__
#include <dlfcn.h>
#include <sched.h>
#endif

namespace {

// How long the speaker stays silent, with the game standing still, before the
// device is closed: longer than the pauses inside a sweep, so a burst of sound
// keeps one device.
constexpr int64_t kSilenceToCloseNs = 500'000'000;
// How long closing may take before the sound server is taken for frozen: a
// server that answers takes about 15 ms. Cutting one that is only slow does no
// harm, as the sound ends either way. (SDL's dummy driver takes 60 ms, but has
// no socket to cut.)
constexpr auto kStopGrace = std::chrono::milliseconds(50);

// SDL asks for the highest priority for its sound thread, which on Linux is
// only a lower nice value (none at all without root or RealtimeKit), and its
// own hint for real-time scheduling goes through RealtimeKit alone: where that
// is missing the thread even loses its nice value. With other work on every
// core the thread then waits for a turn, now and then longer than a sound
// server's queue lasts, and the sound breaks. Real-time round-robin at the
// lowest level, where the system grants it, puts it ahead of ordinary work
// only; it renders a buffer and waits, and its children start as ordinary.
void RaiseSoundThread() {
#ifdef __linux__
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR);
  sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param);  // refused: stays as SDL set it
#endif
}

#ifdef __linux__
// The sound library under SDL on Linux writes its own lines to stderr for every
// failed look for a card (eight of them on a machine with none), ahead of the
// game's one line that says so. Its messages go through a handler it lets the
// program replace; this one drops them. The library is opened here by the name
// SDL opens it by, so both hold the same copy, and kept open while SDL may use it.
void DropSoundLibraryMessage(const char*, int, const char*, int, const char*, ...) {}

class QuietSoundLibrary {
 public:
  QuietSoundLibrary() : library_(dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
    if (library_ == nullptr) {
      dlerror();  // no such library: nothing to quieten
      return;
    }
    SetHandler(&DropSoundLibraryMessage);
  }
  ~QuietSoundLibrary() {
    if (library_ == nullptr) return;
    SetHandler(nullptr);  // the library's own handler again
    dlclose(library_);
  }
  QuietSoundLibrary(const QuietSoundLibrary&) = delete;
  QuietSoundLibrary& operator=(const QuietSoundLibrary&) = delete;

 private:
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  void SetHandler(Handler handler) {
    using SetErrorHandler = int (*)(Handler);
    void* symbol = dlsym(library_, "snd_lib_error_set_handler");
    if (symbol != nullptr) reinterpret_cast<SetErrorHandler>(symbol)(handler);
  }

  void* library_;
};
#else
struct QuietSoundLibrary {};
#endif

void SayNoSound() {
  std::fprintf(stderr, "dskduel: no sound device could be opened (%s); playing without sound\n",
               SDL_GetError());
}

}  // namespace

void SdlSound::Callback(void* userdata, Uint8* stream, int len) {
  SdlSound& sound = *static_cast<SdlSound*>(userdata);
  if (!sound.raised_) {
    RaiseSoundThread();
    sound.raised_ = true;
  }
  sound.speaker_.Render(reinterpret_cast<int16_t*>(stream), len / static_cast<int>(sizeof(int16_t)),
                        SteadyNs());
}

void SdlSound::Begin() {
  if (thread_.joinable()) return;
  socketsBefore_ = OpenSockets();
  thread_ = std::thread([this] { Run(); });
}

void SdlSound::SoundWaiting() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_) return;  // opening or open
    waiting_ = true;
  }
  wake_.notify_one();
}

void SdlSound::Moving(int ms) {
  // Read as the thread decides to close; a later time only moves that on, so
  // the thread need not wake for it.
  movingUntilNs_.store(SteadyNs() + int64_t{ms} * 1'000'000, std::memory_order_relaxed);
  SoundWaiting();
}

void SdlSound::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (!thread_.joinable()) return;
  // Only the sound thread opens sockets meanwhile (the window's connection is
  // older), so the new ones are the sound server's; once cut, every call
  // waiting on them fails and SDL's closing ends.
  const auto cutAt = std::chrono::steady_clock::now() + kStopGrace;
  while (!ended_ && std::chrono::steady_clock::now() < cutAt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!ended_) CutSocketsOpenedSince(socketsBefore_);
  thread_.join();
}

void SdlSound::Run() {
  // A failure that comes of the stop's cut is no news to the player.
  const auto stopping = [this] {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
  };
  const QuietSoundLibrary quiet;
  const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!started && !stopping()) SayNoSound();
  const char* driver = started ? SDL_GetCurrentAudioDriver() : nullptr;
  const bool keepOpen = driver != nullptr && std::strcmp(driver, "disk") == 0;
  bool failed = !started;  // no device to be had: the sounds are dropped
  SDL_AudioDeviceID device = 0;

  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    if (device == 0) {
      wake_.wait(lock, [&] { return stop_ || (waiting_ && !failed); });
      if (stop_) break;
      lock.unlock();
      SDL_AudioSpec want{};
      want.freq = speaker_.SampleRate();
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = kSpeakerBufferSamples;
      want.callback = Callback;
      want.userdata = this;
      raised_ = false;  // each opening has a new sound thread
      SDL_AudioSpec have{};
      device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (device == 0) {
        if (!stopping()) SayNoSound();
        failed = true;
      } else {
        // The device starts paused, so no Render runs yet.
        speaker_.Restart();
        SDL_PauseAudioDevice(device, 0);
      }
      lock.lock();
      continue;
    }
    if (keepOpen) {
      wake_.wait(lock, [&] { return stop_; });
      break;
    }
    // Open: looks again when the silence could have lasted long enough. A
    // sound or a move meanwhile finds waiting_ set and needs nothing of this
    // thread.
    const int64_t silentSince = speaker_.SilentSinceNs();
    const int64_t now = SteadyNs();
    const int64_t stillSince = std::max(silentSince < 0 ? now : silentSince,
                                        movingUntilNs_.load(std::memory_order_relaxed));
    const int64_t closeAt = stillSince + kSilenceToCloseNs;
    if (silentSince >= 0 && now >= closeAt) {
      // Under the lock, so that a sound or a move from here on finds waiting_
      // cleared and opens the device again.
      waiting_ = false;
      lock.unlock();
      SDL_CloseAudioDevice(device);
      device = 0;
      lock.lock();
      continue;
    }
    wake_.wait_for(lock, std::chrono::nanoseconds(closeAt - now), [&] { return stop_; });
  }
  lock.unlock();
  if (device != 0) SDL_CloseAudioDevice(device);
  if (started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // What SDL keeps for this thread (its error text) goes with it: SDL frees it
  // only for its own threads, and LeakSanitizer would find it.
  SDL_TLSCleanup();
  ended_ = true;
}
