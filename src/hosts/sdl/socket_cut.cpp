// Listing the process's sockets through /proc, and cutting the new ones.
#include "hosts/sdl/socket_cut.h"

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

std::vector<int> OpenSockets() {
  std::vector<int> sockets;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return sockets;
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    // The link's text, not fstat(): ThreadSanitizer takes a look at another
    // thread's descriptor for a race.
    char path[64];
    char target[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%ld", fd);
    const ssize_t length = readlink(path, target, sizeof target - 1);
    if (length > 0 &&
        std::string_view(target, static_cast<size_t>(length)).starts_with("socket:")) {
      sockets.push_back(static_cast<int>(fd));
    }
  }
  closedir(dir);
  std::sort(sockets.begin(), sockets.end());
  return sockets;
}

void CutSocketsOpenedSince(const std::vector<int>& before) {
  for (const int socket : OpenSockets()) {
    if (!std::binary_search(before.begin(), before.end(), socket)) shutdown(socket, SHUT_RDWR);
  }
}
