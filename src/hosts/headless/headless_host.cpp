// The headless host: a virtual clock, and the end of the run when the game
// waits for a key the script does not have.
#include "hosts/headless/headless_host.h"

#include <cstdio>
#include <utility>

#include "machine/program_exit.h"

HeadlessHost::HeadlessHost(const std::vector<HostKey>& script, bool hasDisplay)
    : script_(script), hasDisplay_(hasDisplay) {}

void HeadlessHost::AddKeys(const std::vector<HostKey>& keys) { script_.Add(keys); }

bool HeadlessHost::PollKey(HostKey& key) { return script_.Take(key); }

bool HeadlessHost::WaitKey(int) {
  if (script_.Empty()) {
    // Through C's stderr, which std::cerr shares: the web page's build, which
    // plays replays headless for its GIFs, links no streams for this.
    if (!quiet_) {
      std::fputs("dskduel: the key script ends here, at a key wait (exit code 255)\n", stderr);
    }
    throw ProgramExit{255};
  }
  script_.Wait();
  return true;
}
