// Reading the command line, in two steps: the arguments are sorted into options
// (each looked up in the option table) and game words, then each option's value
// is read into its field and the options are checked against each other.
#include "app/options.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <optional>

#include "app/option_table.h"
#include "app/whole_number.h"
#include "hosts/key_script.h"
#include "net/door.h"
#include "net/relay_link.h"

namespace {

// What the command line gave, before any value is read: for each option that
// was given, its value ("" for a flag or a --host without a port).
struct Given {
  std::array<std::optional<std::string>, kOptionCount> values;
  bool help = false;
  std::string firstError;  // the first mistake found while sorting

  bool Has(OptionId id) const { return values[static_cast<std::size_t>(id)].has_value(); }
  const std::string& Value(OptionId id) const { return *values[static_cast<std::size_t>(id)]; }
  void Fail(const std::string& message) {
    if (firstError.empty()) firstError = message;
  }
};

bool IsLongOption(const std::string& arg) { return arg.rfind("--", 0) == 0; }

bool IsKnownWord(const std::string& word) {
  return word == "trace" || word == "TRACE" || word == "maccheat" || word == "MACCHEAT";
}

bool ReadPort(const std::string& text, uint16_t& port) {
  return ReadWholeNumberAs<uint16_t>(text, 0, 65535, port);
}

// The value that follows an option as the next argument. An argument that
// begins with "--" is never taken, so a forgotten value is named as missing
// rather than swallowing the next option; "-5" or "-x" is taken as it stands.
// The port after --host is optional: a word the game knows is left as a word,
// and anything else is the port, to be refused if it is none.
std::optional<std::string> NextValue(const OptionInfo& option, const std::vector<std::string>& args,
                                     std::size_t& i) {
  if (i + 1 >= args.size() || IsLongOption(args[i + 1])) return std::nullopt;
  if (option.value == OptionValue::Optional && IsKnownWord(args[i + 1])) return std::nullopt;
  return args[++i];
}

// One argument that begins with "--" (and is not "--" itself): its option and
// value, taken from "--opt=VALUE" or from the next argument.
void SortOption(const std::vector<std::string>& args, std::size_t& i, Given& given) {
  const std::string& arg = args[i];
  const std::size_t equals = arg.find('=');
  const std::string name = arg.substr(0, equals);
  const OptionInfo* option = name.size() > 2 ? FindOption(name) : nullptr;
  if (option == nullptr) {
    given.Fail("unknown option '" + name + "'");
    return;
  }
  std::optional<std::string> value;
  if (equals != std::string::npos) {
    value = arg.substr(equals + 1);
    if (option->value == OptionValue::None) {
      given.Fail(name + " takes no value, not '" + *value + "'");
      return;
    }
  } else if (option->value != OptionValue::None) {
    value = NextValue(*option, args, i);
  }
  // An empty key script types nothing; any other empty value is a mistake.
  if ((!value && option->value == OptionValue::Required) ||
      (value && value->empty() && option->id != OptionId::Keys)) {
    given.Fail(name + " needs a value");
    return;
  }
  if (option->id == OptionId::Help) {
    given.help = true;
    return;
  }
  // A switch said twice says the same thing; a value given twice would leave
  // one of the two unused.
  auto& slot = given.values[static_cast<std::size_t>(option->id)];
  if (slot && option->value != OptionValue::None) {
    given.Fail(name + " is given twice");
    return;
  }
  slot = value.value_or("");
}

// Sorts the arguments into options and words. "-h" asks for the help; any other
// argument that begins with '-' is no option and is refused; "--" ends the
// options, and every argument after it is a word, even "-x".
void SortArguments(const std::vector<std::string>& args, Given& given,
                   std::vector<std::string>& words) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg.front() != '-') {
      words.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h") {
      given.help = true;
    } else if (IsLongOption(arg)) {
      SortOption(args, i, given);
    } else {
      given.Fail("unknown option '" + arg + "' (a word that begins with - goes after --)");
    }
  }
}

// The game looks at its first two words only and takes nothing else from them,
// so a misspelt or a third word would silently change nothing: say so.
void WarnAboutWords(const std::vector<std::string>& words, std::ostream& err) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i >= 2) {
      err << "dskduel: word '" << words[i] << "' ignored: only the first two words count\n";
    } else if (!IsKnownWord(words[i])) {
      err << "dskduel: unknown word '" << words[i] << "' ignored\n";
    }
  }
}

// HOST/CODE, HOST:PORT/CODE, or [IPv6 address]:PORT/CODE.
bool ReadJoin(const std::string& given, NetPlay& net) {
  const std::size_t slash = given.rfind('/');
  if (slash == std::string::npos || !ReadJoinCode(given.substr(slash + 1), net.code)) return false;
  const std::string text = given.substr(0, slash);
  std::string host = text;
  std::string port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return false;
      port = text.substr(close + 2);
    }
  } else if (std::count(text.begin(), text.end(), ':') == 1) {
    host = text.substr(0, text.find(':'));
    port = text.substr(text.find(':') + 1);
  }
  if (host.empty()) return false;
  net.address = host;
  return port.empty() || (ReadWholeNumberAs<uint16_t>(port, 1, 65535, net.port));
}

// A host name as the name service could know it: letters, digits, '-' and '.',
// and not only digits and dots (that would be a malformed IPv4 address). Text
// that is none is refused without asking the name service about it.
bool CouldBeHostName(const std::string& text) {
  if (text.empty() || text.size() > 253) return false;
  bool letter = false;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u) != 0 || c == '-') {
      letter = true;
    } else if (std::isdigit(u) == 0 && c != '.') {
      return false;
    }
  }
  return letter;
}

// True when a socket can be bound to this address (on any free port), so that
// it is one of this machine's.
bool CanBind(const addrinfo& candidate) {
  const int fd =
      socket(candidate.ai_family, candidate.ai_socktype | SOCK_CLOEXEC, candidate.ai_protocol);
  if (fd < 0) return false;
  const bool bound = bind(fd, candidate.ai_addr, candidate.ai_addrlen) == 0;
  close(fd);
  return bound;
}

// The address --bind names, as numbers: an IP address as it stands (an IPv6
// address also in brackets), or the first address of this machine that a host
// name has. The listening side takes numbers only, and an address it could
// never listen on is a mistake on the command line, not a failed match.
bool ResolveBind(std::string text, std::string& address) {
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0) {
    if (!CouldBeHostName(text)) return false;
    hints.ai_flags = 0;
    found = nullptr;
    if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0) return false;
  }
  char numbers[NI_MAXHOST];
  bool named = false;
  for (const addrinfo* candidate = found; candidate != nullptr && !named;
       candidate = candidate->ai_next) {
    named = CanBind(*candidate) && getnameinfo(candidate->ai_addr, candidate->ai_addrlen, numbers,
                                               sizeof numbers, nullptr, 0, NI_NUMERICHOST) == 0;
  }
  freeaddrinfo(found);
  if (named) address = numbers;
  return named;
}

// The numbers: --seed, --skill, --scale and --volume.
bool ReadNumbers(const Given& given, Options& options, std::string& error) {
  if (given.Has(OptionId::Skill) &&
      !ReadWholeNumberAs(given.Value(OptionId::Skill), 1, 5, options.skill)) {
    error = "--skill needs a level from 1 to 5, not '" + given.Value(OptionId::Skill) + "'";
    return false;
  }
  if (given.Has(OptionId::Seed)) {
    uint32_t seed = 0;
    if (!ReadWholeNumberAs<uint32_t>(given.Value(OptionId::Seed), 0, UINT32_MAX, seed)) {
      error = "--seed needs a whole number from 0 to 4294967295, not '" +
              given.Value(OptionId::Seed) + "'";
      return false;
    }
    options.seed = seed;
  }
  if (given.Has(OptionId::Scale)) {
    const std::string& text = given.Value(OptionId::Scale);
    // 0 is the window's own choice: the largest scale that fits.
    if (text != "auto" && !ReadWholeNumberAs(text, kScaleMin, kScaleMax, options.window.scale)) {
      error = "--scale needs a whole number from " + std::to_string(kScaleMin) + " to " +
              std::to_string(kScaleMax) + " or auto, not '" + text + "'";
      return false;
    }
    if (text == "auto") options.window.scale = 0;
    options.chosen.scale = options.window.scale;
  }
  if (given.Has(OptionId::Volume)) {
    const std::string& text = given.Value(OptionId::Volume);
    if (!ReadWholeNumberAs(text, kVolumeMin, kVolumeMax, options.window.volume)) {
      error = "--volume needs a whole number from " + std::to_string(kVolumeMin) + " to " +
              std::to_string(kVolumeMax) + ", not '" + text + "'";
      return false;
    }
    options.chosen.volume = options.window.volume;
  }
  return true;
}

// The window's remembered switches, each with its opposite.
bool ReadSwitches(const Given& given, Options& options, std::string& error) {
  using enum OptionId;
  if (given.Has(Fullscreen) && given.Has(Windowed)) {
    error = "--fullscreen and --windowed cannot both be given";
    return false;
  }
  if (given.Has(Mute) && given.Has(Sound)) {
    error = "--mute and --sound cannot both be given";
    return false;
  }
  options.headless = given.Has(Headless);
  options.speak = given.Has(Speak);
  options.window.fullscreen = given.Has(Fullscreen);
  options.window.mute = given.Has(Mute);
  if (given.Has(Fullscreen) || given.Has(Windowed)) {
    options.chosen.fullscreen = options.window.fullscreen;
  }
  if (given.Has(Mute) || given.Has(Sound)) options.chosen.mute = options.window.mute;
  return true;
}

void ReadFiles(const Given& given, Options& options) {
  using enum OptionId;
  const std::pair<OptionId, std::string*> files[] = {
      {Screenshot, &options.screenshot},
      {TextDump, &options.textDump},
      {SoundLog, &options.soundLog},
      {Record, &options.record},
      {Replay, &options.replay},
      {Gif, &options.gif},
      {Wav, &options.wav},
      {Transcript, &options.transcript},
  };
  for (const auto& [id, field] : files) {
    if (given.Has(id)) *field = given.Value(id);
  }
}

// The keys, and what a replay brings of its own.
bool ReadKeysAndReplay(const Given& given, Options& options, std::string& error) {
  const std::string keyScript = given.Has(OptionId::Keys) ? given.Value(OptionId::Keys) : "";
  if (!ParseKeyScript(keyScript, options.keys, error)) return false;
  if (options.replay.empty()) return true;
  if (options.seed) {
    error = "--replay and --seed cannot go together: the replay has its seed";
  } else if (!keyScript.empty()) {
    error = "--replay and --keys cannot go together: the replay has its keys";
  } else if (options.skill > 0) {
    error = "--replay and --skill cannot go together: the replay has its level";
  } else if (!options.words.empty()) {
    error = "--replay plays the replay's own words, not '" + options.words.front() + "'";
  }
  return error.empty();
}

// Through a relay: the host takes no port and the joiner gives a room's code.
// A relay named by the settings file rather than --relay says so, with the way
// to play straight to the other side instead.
bool ReadRelay(const Given& given, const std::string& url, bool fromFile, Options& options,
               std::string& error) {
  using enum OptionId;
  const std::string hint =
      fromFile ? " (the settings file names the relay " + url + "; --relay none plays without it)"
               : "";
  RelayAddress relay;
  if (!ParseRelayAddress(url, relay, error)) return false;
  options.net.relay = url;
  if (given.Has(Host)) {
    if (!given.Value(Host).empty() || given.Has(Bind)) {
      error =
          "through a relay the host opens no port: --relay takes neither a port after --host nor "
          "--bind" +
          hint;
      return false;
    }
    options.net.role = NetPlay::Role::Host;
    return true;
  }
  const bool watching = given.Has(Watch);
  const char* const option = watching ? "--watch" : "--join";
  if (options.seed || !options.words.empty()) {
    error = std::string("with ") + option +
            " the host's seed and words decide the match; leave out --seed and the words";
    return false;
  }
  std::string code = given.Value(watching ? Watch : Join);
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (code.size() != 6 ||
      code.find_first_not_of("23456789ABCDEFGHJKMNPQRSTUVWXYZ") != std::string::npos) {
    error = std::string("through a relay, ") + option +
            " needs the six letters and digits of a room's code, not '" +
            given.Value(watching ? Watch : Join) + "'" + hint;
    return false;
  }
  options.net.role = watching ? NetPlay::Role::Watch : NetPlay::Role::Join;
  options.net.address = code;
  return true;
}

// Straight to the other side: the host waits on a port, the joiner names it.
bool ReadDirect(const Given& given, Options& options, std::string& error) {
  using enum OptionId;
  if (given.Has(Watch)) {
    error = "--watch follows a room on a relay: give it with --relay ws://HOST[:PORT]";
    return false;
  }
  if (given.Has(Host)) {
    options.net.role = NetPlay::Role::Host;
    const std::string& port = given.Value(Host);
    if (!port.empty() && !ReadPort(port, options.net.port)) {
      error = "--host needs a port from 0 to 65535, not '" + port + "'";
      return false;
    }
    if (given.Has(Bind) && !ResolveBind(given.Value(Bind), options.net.address)) {
      error = "--bind needs an IP address of this machine or a name that has one, not '" +
              given.Value(Bind) + "'";
      return false;
    }
  }
  if (given.Has(Join)) {
    if (options.seed || !options.words.empty()) {
      error =
          "with --join the host's seed and words decide the match; leave out --seed and the words";
      return false;
    }
    options.net.role = NetPlay::Role::Join;
    if (!ReadJoin(given.Value(Join), options.net)) {
      error = "--join needs HOST/CODE or HOST:PORT/CODE (a port from 1 to 65535 and the " +
              std::to_string(kJoinCodeLength) + "-letter join code the host shows), not '" +
              given.Value(Join) + "'";
      return false;
    }
  }
  return true;
}

// --relay URL (or the settings file's relay, at a window) sends --host and
// --join through a relay; --relay none, or no relay anywhere, goes straight.
bool ReadNetwork(const Given& given, Options& options,
                 const std::function<std::string()>& savedRelay, std::string& error) {
  using enum OptionId;
  if (given.Has(Host) && given.Has(Join)) {
    error = "--host and --join cannot go together";
    return false;
  }
  if (given.Has(Watch) && (given.Has(Host) || given.Has(Join))) {
    error = "--watch follows the match of two others; it cannot go with --host or --join";
    return false;
  }
  if (given.Has(Bind) && !given.Has(Host)) {
    error = "--bind goes with --host";
    return false;
  }
  const bool playing = given.Has(Host) || given.Has(Join) || given.Has(Watch);
  std::string relay;
  bool fromFile = false;
  if (given.Has(Relay)) {
    if (!playing) {
      error = "--relay goes with --host or --join CODE (or --watch CODE)";
      return false;
    }
    relay = given.Value(Relay);
    options.chosen.relay = relay;
  } else if (playing && !options.headless && savedRelay) {
    relay = savedRelay();
    fromFile = true;
  }
  const bool ok = !relay.empty() && relay != "none"
                      ? ReadRelay(given, relay, fromFile, options, error)
                      : ReadDirect(given, options, error);
  if (!ok) return false;
  if (!options.replay.empty() && options.net.role != NetPlay::Role::None) {
    error = "--replay plays a kept match alone; it cannot go with --host, --join or --watch";
    return false;
  }
  // Both sides of a networked match must aim alike, and the greeting does not
  // carry a level: such a match plays the computer's first level.
  if (options.skill > 0 && options.net.role != NetPlay::Role::None) {
    error =
        "--skill cannot go with --host, --join or --watch: a match over the network plays level 1";
    return false;
  }
  return true;
}

}  // namespace

int ParseOptions(const std::vector<std::string>& args, Options& options, std::ostream& out,
                 std::ostream& err, const std::function<std::string()>& savedRelay) {
  options = Options{};
  const auto fail = [&err](const std::string& message) {
    err << "dskduel: " << message << " (dskduel --help lists the options)\n";
    return 2;
  };

  Given given;
  SortArguments(args, given, options.words);
  // The help is what was asked for, whatever else is wrong.
  if (given.help) {
    PrintHelp(out);
    return 0;
  }
  if (!given.firstError.empty()) return fail(given.firstError);
  if (given.Has(OptionId::Version)) {
    out << "dskduel " << DD_VERSION << '\n';
    return 0;
  }

  std::string error;
  ReadFiles(given, options);
  if (!ReadNumbers(given, options, error) || !ReadSwitches(given, options, error) ||
      !ReadKeysAndReplay(given, options, error) ||
      !ReadNetwork(given, options, savedRelay, error)) {
    return fail(error);
  }
  WarnAboutWords(options.words, err);
  return -1;
}
