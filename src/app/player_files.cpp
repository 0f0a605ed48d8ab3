// Following a player's symbolic links to the file they name, and the hidden
// temporary file beside it.
#include "app/player_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// As many links as the system itself follows before it calls it a loop.
constexpr int kMaxLinks = 40;

}  // namespace

bool ResolveWritePath(const std::string& path, std::string& resolved, std::string& why) {
  if (path.empty()) {
    why = "no file named";
    return false;
  }
  fs::path current(path);
  for (int links = 0;; ++links) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0) {
      // A name not taken yet is where the file will be made; anything else
      // (a folder in the way that cannot be searched) is the reason.
      if (errno == ENOENT) break;
      why = std::strerror(errno);
      return false;
    }
    if (!S_ISLNK(info.st_mode)) break;
    if (links == kMaxLinks) {
      why = "a loop of symbolic links";
      return false;
    }
    std::vector<char> text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t length = readlink(current.c_str(), text.data(), text.size());
    if (length < 0 || static_cast<std::size_t>(length) >= text.size()) {
      why = length < 0 ? std::strerror(errno) : "a symbolic link that changed while it was read";
      return false;
    }
    const fs::path link(std::string(text.data(), static_cast<std::size_t>(length)));
    // A relative link is read from the link's own folder.
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  if (!current.has_filename() || current.filename() == "." || current.filename() == "..") {
    why = "names a folder";
    return false;
  }
  std::error_code ec;
  const fs::path folder =
      fs::canonical(current.has_parent_path() ? current.parent_path() : ".", ec);
  if (ec) {
    why = "its folder " + ec.message();
    return false;
  }
  resolved = (folder / current.filename()).string();
  return true;
}

int OpenTemporaryBeside(const std::string& target, std::string& temp) {
  const fs::path path(target);
  const std::string name = path.filename().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = (path.parent_path() /
            ("." + name + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".part"))
               .string();
    // 0666 as for any new file; the umask takes off what the player withholds.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  temp.clear();
  return -1;
}
