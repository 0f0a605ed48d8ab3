// Loading libspeechd by name, connecting to the speech server and handing it
// each sentence as the game says it.
#include "app/speech.h"

#include <dlfcn.h>

#include <cstdlib>

// g++ names AddressSanitizer with a macro, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define DD_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DD_LEAK_CHECKED 1
#endif
#endif
#if defined(DD_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

template <typename Function>
bool Find(void* handle, const char* name, Function& function, std::string& problem) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (function == nullptr) problem = std::string("the speech library has no ") + name;
  return function != nullptr;
}

}  // namespace

SpokenNarration::SpokenNarration(const char* libraryName) {
  // Never unloaded: its server connection code keeps pieces of its own for the
  // whole process, as its error path does.
  handle_ = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle_ == nullptr) {
    const char* error = dlerror();
    problem_ = OneLine(error != nullptr ? error : std::string("cannot load ") + libraryName);
    return;
  }
  if (!Find(handle_, "spd_open2", open_, problem_) || !Find(handle_, "spd_say", say_, problem_) ||
      !Find(handle_, "spd_close", close_, problem_)) {
    return;
  }
  char* error = nullptr;
  // One thread, ours: the library answers each sentence before the game goes on,
  // which a local socket does at once.
  {
#if defined(DD_LEAK_CHECKED)
    // The library drops a message of its own when it cannot connect; a leak
    // check is for the game's memory, not for that.
    const __lsan::ScopedDisabler libraryOwnLeak;
#endif
    connection_ = open_("dskduel", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
  }
  if (connection_ == nullptr) {
    problem_ = OneLine(error != nullptr ? std::string(error) : "the speech server did not answer");
  }
  std::free(error);
}

SpokenNarration::~SpokenNarration() {
  if (connection_ != nullptr) close_(connection_);
  if (handle_ != nullptr) dlclose(handle_);
}

void SpokenNarration::Narrated(std::string_view text, Urgency urgency) {
  if (connection_ == nullptr || hushed_) return;
  // A hit and the result go before whatever is still queued; the rest waits its turn.
  const std::string sentence(text);
  say_(connection_, urgency == Urgency::Assertive ? SPD_IMPORTANT : SPD_MESSAGE, sentence.c_str());
}
