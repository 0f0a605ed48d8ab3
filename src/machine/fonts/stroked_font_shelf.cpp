// The machine's stroked fonts: the folders their files are looked for in, and
// each font read once, when the graphics first ask for it.
#include <algorithm>
#include <cstring>
#include <utility>

#include "machine/fonts/fonts.h"

StrokedFontShelf::StrokedFontShelf(std::vector<std::string> dirs) : dirs_(std::move(dirs)) {}

StrokedFontShelf::~StrokedFontShelf() = default;

void StrokedFontShelf::SearchFirst(const std::string& dir) {
  if (!dir.empty() && std::find(dirs_.begin(), dirs_.end(), dir) == dirs_.end()) {
    dirs_.insert(dirs_.begin(), dir);
  }
}

// Only the first folder holding the file counts: a damaged copy there is not
// passed over for a good one further down the list.
const StrokedFont* StrokedFontShelf::Find(const char* fileName) {
  for (const Slot& slot : tried_) {
    if (slot.file == fileName) return slot.font.get();
  }
  Slot& slot = tried_.emplace_back(Slot{fileName, nullptr});
  for (const std::string& dir : dirs_) {
    if (std::optional<std::unique_ptr<StrokedFont>> font = LookIn(dir, fileName)) {
      slot.font = std::move(*font);
      break;
    }
  }
  return slot.font.get();
}
