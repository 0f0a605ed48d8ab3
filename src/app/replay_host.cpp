// The replay's keys, and the player's keyboard as a way out.
#include "app/replay_host.h"

#include <utility>

#include "platform/program_exit.h"

namespace {

constexpr uint8_t kEsc = 27;

}  // namespace

ReplayHost::ReplayHost(std::unique_ptr<Backend> host, const std::vector<HostKey>& keys,
                       std::ostream& err)
    : ForwardingHost(std::move(host)), keys_(keys), err_(err) {}

void ReplayHost::WatchKeyboard() {
  HostKey key;
  while (ending_ == HostInterrupt::Nothing && Inner().PollKey(key)) {
    if (key.kind == HostKey::Kind::Break) {
      ending_ = HostInterrupt::Break;
    } else if (key.code == kEsc) {
      ending_ = HostInterrupt::Esc;
    } else if (key.code == 0) {
      // An extended key is 0 and its scan code: the scan code of Esc is not Esc.
      Inner().PollKey(key);
    }
  }
}

// The host behind goes first: a closed window or a signal ends the run even
// when the player has pressed Esc too.
HostInterrupt ReplayHost::Interrupted() {
  const HostInterrupt host = Inner().Interrupted();
  return host != HostInterrupt::Nothing ? host : ending_;
}

bool ReplayHost::PollKey(HostKey& key) {
  WatchKeyboard();
  if (ending_ != HostInterrupt::Nothing) return false;
  return keys_.Take(key);
}

// The replay's keys are all there at once, so the game never really waits.
bool ReplayHost::WaitKey(int) {
  WatchKeyboard();
  if (Interrupted() != HostInterrupt::Nothing) return false;
  if (keys_.Empty()) {
    err_ << "dskduel: the replay's keys are used up while the game waits for a key\n";
    err_.flush();
    throw ProgramExit{255};
  }
  keys_.Wait();
  return true;
}

void ReplayHost::Sleep(int ms) {
  Inner().Sleep(ms);
  WatchKeyboard();
}
