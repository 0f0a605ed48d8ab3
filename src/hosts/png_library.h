// libpng, for the PNG pictures (--screenshot, PrtSc). The program loads it by
// name at its first picture, so that every other run, --version's and a
// headless demo's included, starts without it and zlib. The window module,
// whose PrtSc needs it at hand, links it (built with DD_PNG_LINKED); that link
// is also what names the package's dependency on it.
#pragma once

#include <png.h>

#include <string>

struct PngLibrary {
  // The functions the PNG writer calls, with the header's own types; all set or
  // none.
  decltype(&png_create_write_struct) createWriteStruct = nullptr;
  decltype(&png_create_info_struct) createInfoStruct = nullptr;
  decltype(&png_destroy_write_struct) destroyWriteStruct = nullptr;
  decltype(&png_set_longjmp_fn) setLongjmpFn = nullptr;
  decltype(&png_init_io) initIo = nullptr;
  decltype(&png_set_IHDR) setIhdr = nullptr;
  decltype(&png_set_PLTE) setPlte = nullptr;
  decltype(&png_write_info) writeInfo = nullptr;
  decltype(&png_write_row) writeRow = nullptr;
  decltype(&png_write_end) writeEnd = nullptr;
  // Why the library is not there, when it is not.
  std::string problem;

  bool Loaded() const { return writeEnd != nullptr; }
};

// The library, loaded at the first call and kept to the end of the process.
const PngLibrary& Png();
