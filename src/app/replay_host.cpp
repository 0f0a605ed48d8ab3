// The replay's keys, and the player's keyboard as a way out.
#include "app/replay_host.h"

#include <utility>

#include "platform/program_exit.h"

namespace {

constexpr uint8_t kEsc = 27;

}  // namespace

ReplayHost::ReplayHost(std::unique_ptr<Backend> host, const std::vector<HostKey>& keys,
                       std::ostream& err)
    : host_(std::move(host)), keys_(keys), err_(err) {}

void ReplayHost::WatchKeyboard() {
  HostKey key;
  while (host_->PollKey(key)) {
    if (key.kind == HostKey::Kind::Break) throw ProgramExit{255};
    if (key.code == kEsc) throw ProgramExit{1};
    // An extended key is 0 and its scan code: the scan code of Esc is not Esc.
    if (key.code == 0) host_->PollKey(key);
  }
}

bool ReplayHost::PollKey(HostKey& key) {
  WatchKeyboard();
  return keys_.Take(key);
}

// The replay's keys are all there at once, so the game never really waits.
bool ReplayHost::WaitKey(int) {
  WatchKeyboard();
  if (keys_.Empty()) {
    err_ << "dskduel: the replay's keys are used up while the game waits for a key\n";
    err_.flush();
    throw ProgramExit{255};
  }
  keys_.Wait();
  return true;
}

void ReplayHost::Sleep(int ms) {
  host_->Sleep(ms);
  WatchKeyboard();
}
