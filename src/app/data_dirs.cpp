// Finding the game's data folder from where the program stands.
#include "app/data_dirs.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSourceKey = "CMAKE_HOME_DIRECTORY:INTERNAL=";

// A build folder holds CMakeCache.txt, which names the source tree it builds.
// The test and fuzz programs sit one folder below it, so the parent is tried too.
std::string SourceTreeOf(const fs::path& exeDir) {
  for (const fs::path& dir : {exeDir, exeDir.parent_path()}) {
    std::ifstream cache(dir / "CMakeCache.txt");
    std::string line;
    while (cache && std::getline(cache, line)) {
      if (line.rfind(kSourceKey, 0) != 0) continue;
      const fs::path source = line.substr(std::char_traits<char>::length(kSourceKey));
      std::error_code ec;
      // Only a tree of this game counts, not any other project's build folder.
      return fs::is_regular_file(source / "src" / "game.h", ec) ? source.string() : std::string();
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> DataDirCandidates(const std::string& exeDir, const char* dataEnv) {
  std::vector<std::string> dirs;
  if (dataEnv != nullptr && *dataEnv != '\0') dirs.emplace_back(dataEnv);
  if (!exeDir.empty()) {
    const fs::path exe(exeDir);
    dirs.push_back((exe.parent_path() / "share" / "dskduel").string());
    const std::string source = SourceTreeOf(exe);
    if (!source.empty()) dirs.push_back((fs::path(source) / "data").string());
  }
  return dirs;
}

std::vector<std::string> FontDirsFrom(const std::vector<std::string>& dataDirs,
                                      std::string& looked) {
  std::vector<std::string> fontDirs;
  looked.clear();
  for (const std::string& dir : dataDirs) {
    const fs::path fonts = fs::path(dir) / "fonts";
    std::error_code ec;
    if (fs::is_directory(fonts, ec)) {
      fontDirs.push_back(fonts.string());
    } else {
      looked += (looked.empty() ? "" : ", ") + dir;
    }
  }
  if (!fontDirs.empty()) looked.clear();
  if (fontDirs.empty() && looked.empty())
    looked = "nowhere: no executable folder and no DSKDUEL_DATA";
  return fontDirs;
}

std::string ExecutableDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}
