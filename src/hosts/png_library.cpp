// libpng, loaded by its shared-object name at the first picture, or linked.
#include "hosts/png_library.h"

#include <dlfcn.h>

namespace {

#ifdef DD_PNG_LINKED

// Taking each address makes the linker resolve the function, so nothing can fail here at run time:
// problem stays empty and Loaded() holds.
PngLibrary Linked() {
  PngLibrary png;
  png.createWriteStruct = &png_create_write_struct;
  png.createInfoStruct = &png_create_info_struct;
  png.destroyWriteStruct = &png_destroy_write_struct;
  png.setLongjmpFn = &png_set_longjmp_fn;
  png.initIo = &png_init_io;
  png.setIhdr = &png_set_IHDR;
  png.setPlte = &png_set_PLTE;
  png.writeInfo = &png_write_info;
  png.writeRow = &png_write_row;
  png.writeEnd = &png_write_end;
  return png;
}

#else

// The name the library's packages give the ABI of the header built against.
static_assert(PNG_LIBPNG_VER_SONUM == 16 && PNG_LIBPNG_VER_DLLNUM == 16,
              "the library's file name below is libpng 1.6's");
// The number in this name and the assertion above must change together, as the function pointers
// take their types from that header.
constexpr const char* kPngName = "libpng16.so.16";

// Function is deduced from the pointer passed in, which gives dlsym's untyped address the header's
// signature. A missing symbol leaves function null and is named in problem.
template <typename Function>
bool Find(void* handle, const char* name, Function& function, std::string& problem) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (function == nullptr) problem = std::string(kPngName) + " has no " + name;
  return function != nullptr;
}

PngLibrary Loaded() {
  PngLibrary png;
  // Never unloaded: the next picture in the process finds it in place.
  void* handle = dlopen(kPngName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    // Read once into a variable, because dlerror clears its message when it returns it.
    const char* error = dlerror();
    png.problem = error != nullptr ? error : std::string("cannot load ") + kPngName;
    return png;
  }
  // Loaded() tests png.writeEnd alone, so that field is set only after every lookup has succeeded.
  // The chain stops at the first miss: without png_set_PLTE, problem reads "libpng16.so.16 has no
  // png_set_PLTE" and Loaded() stays false.
  decltype(png.writeEnd) writeEnd = nullptr;
  if (Find(handle, "png_create_write_struct", png.createWriteStruct, png.problem) &&
      Find(handle, "png_create_info_struct", png.createInfoStruct, png.problem) &&
      Find(handle, "png_destroy_write_struct", png.destroyWriteStruct, png.problem) &&
      Find(handle, "png_set_longjmp_fn", png.setLongjmpFn, png.problem) &&
      Find(handle, "png_init_io", png.initIo, png.problem) &&
      Find(handle, "png_set_IHDR", png.setIhdr, png.problem) &&
      Find(handle, "png_set_PLTE", png.setPlte, png.problem) &&
      Find(handle, "png_write_info", png.writeInfo, png.problem) &&
      Find(handle, "png_write_row", png.writeRow, png.problem) &&
      Find(handle, "png_write_end", writeEnd, png.problem)) {
    png.writeEnd = writeEnd;
  }
  return png;
}

#endif

}  // namespace

// The static is initialised once, even with several threads calling, and a failed load is kept
// too: later calls return the same problem without trying again.
const PngLibrary& Png() {
#ifdef DD_PNG_LINKED
  static const PngLibrary png = Linked();
#else
  static const PngLibrary png = Loaded();
#endif
  return png;
}
