// The command line: options begin with "--" (and "-h" asks for the help) and
// may stand anywhere; every other argument is a word for the game, and so is
// every argument after "--".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "hosts/window_options.h"
#include "machine/backend.h"

// A match between two machines: --host [PORT] (with --bind ADDR) or --join HOST[:PORT];
// or, through a relay, --watch CODE: a match followed from a third machine.
struct NetPlay {
  enum class Role : uint8_t { None, Host, Join, Watch };
  Role role = Role::None;
  std::string address;  // --join: the host's name or address (a room's code through a relay and
                        // for --watch); --host: --bind
  uint16_t port = 7505;
  std::string
      relay;  // --relay: through this relay (ws://HOST[:PORT]), "" straight to the other side
  std::string code;  // --join HOST[:PORT]/CODE: the join code the waiting host shows
};

struct Options {
  bool headless = false;
  std::vector<HostKey> keys;  // --keys, parsed
  std::optional<uint32_t> seed;
  int skill = 0;           // the computer's level, 1 to 5; 0 when not given
  std::string screenshot;  // empty: not asked for
  std::string textDump;
  std::string soundLog;
  std::string record;  // --record: the replay file to write
  std::string replay;  // --replay: the replay file to play
  std::string gif;
  std::string wav;
  std::string transcript;  // --transcript: the narration, one line per sentence
  bool speak = false;      // --speak: the narration through speech-dispatcher
  WindowOptions window;
  WindowSettings chosen;           // the remembered settings given on this command line
  std::vector<std::string> words;  // the game's words, in the order given
  NetPlay net;
};

// Reads the arguments that follow the program name. Returns -1 when the run may
// start; otherwise the exit code to end with at once: 0 after --help or
// --version (printed on out), 2 after a mistake (one line on err).
// savedRelay gives the settings file's relay (a URL, "none" or ""); it is asked
// only when a window run hosts or joins without --relay.
int ParseOptions(const std::vector<std::string>& args, Options& options, std::ostream& out,
                 std::ostream& err, const std::function<std::string()>& savedRelay = {});
