// Loading libsndfile by its shared-object name when a WAV file is to be written.
#include "record/sndfile_library.h"

#include <dlfcn.h>

namespace {

// The name the library's packages give it (its ABI has kept it since 1.0).
constexpr const char* kSndfileName = "libsndfile.so.1";

template <typename Function>
bool Find(void* handle, const char* name, Function& function, std::string& problem) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (function == nullptr && problem.empty())
    problem = std::string(kSndfileName) + " has no " + name;
  return function != nullptr;
}

}  // namespace

SndfileLibrary::SndfileLibrary() {
  // Never unloaded once loaded: the next recording in the process (a test, the
  // soak) finds it in place instead of loading eight libraries again.
  handle_ = dlopen(kSndfileName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle_ == nullptr) {
    const char* error = dlerror();
    problem_ = error != nullptr ? error : std::string("cannot load ") + kSndfileName;
    return;
  }
  decltype(close) closeFound = nullptr;
  if (Find(handle_, "sf_open_virtual", openVirtual, problem_) &&
      Find(handle_, "sf_write_short", writeShort, problem_) &&
      Find(handle_, "sf_close", closeFound, problem_)) {
    close = closeFound;
  }
}

SndfileLibrary::~SndfileLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}
