// Reading the command line. The arguments are sorted by hand first (an option
// begins with "--" wherever it stands, "-h" asks for the help, everything else is
// a game word, so a word like "-x" reaches the game) and only the options go to
// the parser, which also writes the --help text.
#include "app/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/key_script.h"

namespace {

constexpr const char* kDescription =
    "DisketteDuel: an IBM and a Mac throw a spinning diskette at each other across a city skyline.";

constexpr const char* kFooter =
    "Any argument that does not begin with - is a word for the game:\n"
    "  trace     every flight leaves its path on the screen\n"
    "  maccheat  the Mac aims straight at the IBM whenever it stands lower\n"
    "Only the first two words count, in either order, and only as written here or\n"
    "in capitals (TRACE, MACCHEAT); any other word is ignored with a warning.\n"
    "Options may stand anywhere, as --opt VALUE or --opt=VALUE.\n"
    "\n"
    "In the window: Alt+Enter toggles full screen; PrtSc saves the picture as\n"
    "dskduel-NNN.png in the current directory; Ctrl+C or Ctrl+Break interrupts the\n"
    "game; closing the window ends it.\n"
    "\n"
    "Exit codes: 0 after a whole match; 1 when Esc quits or no window can be opened;\n"
    "2 for a bad command line; 3 when a match over the network fails on either\n"
    "side; 255 when the window is closed, the game is interrupted or a headless key\n"
    "script ends at a key wait.\n"
    "\n"
    "Examples:\n"
    "  dskduel trace maccheat       every path traced, and the Mac cheats\n"
    "  dskduel --headless --seed 7 --keys 'c9\\r45\\r50\\r' --screenshot shot.png\n"
    "                               a first shot played without a window, as a picture\n"
    "  dskduel --host               wait for a player on port 7505 and play the IBM\n"
    "  dskduel --join HOST          play the Mac against the game waiting at HOST\n"
    "\n"
    "A key script types its characters in order; escapes: \\r Enter, \\b Backspace,\n"
    "\\e Esc, \\t Tab, \\\\ a backslash, \\xHH the code HH (\\x00\\x48 is cursor up),\n"
    "\\B Ctrl-Break (pressed when the game next waits for a key).";

bool IsOption(const std::string& arg) { return arg.rfind("--", 0) == 0; }

bool ReadPort(const std::string& text, uint16_t& port) {
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, port);
  return !text.empty() && problem == std::errc() && stop == end;
}

// HOST, HOST:PORT, or [IPv6 address]:PORT.
bool ReadJoin(const std::string& text, NetPlay& net) {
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
  return port.empty() || (ReadPort(port, net.port) && net.port != 0);
}

bool IsKnownWord(const std::string& word) {
  return word == "trace" || word == "TRACE" || word == "maccheat" || word == "MACCHEAT";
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

}  // namespace

int ParseOptions(const std::vector<std::string>& args, Options& options, std::ostream& out,
                 std::ostream& err) {
  options = Options{};
  CLI::App app{kDescription, "dskduel"};
  app.footer(kFooter);
  app.set_help_flag("-h,--help", "Print this help and exit");

  bool version = false;
  std::string keyScript;
  std::string seedText;
  app.add_flag("--version", version, "Print the version and exit");
  app.add_flag("--headless", options.headless,
               "No window and no sound; time is virtual and the only keys are --keys");
  app.add_option("--keys", keyScript, "Keys typed ahead before the game starts")
      ->type_name("SCRIPT");
  CLI::Option* seedOption =
      app.add_option("--seed", seedText, "Seed every Randomize from N instead of the time of day")
          ->type_name("N");
  app.add_option("--skill", options.skill,
                 "The computer's level from 1 (aims at random, the default) to 5 (learns fastest)")
      ->type_name("N")
      ->check(CLI::Range(1, 5).description(""));
  app.add_option("--screenshot", options.screenshot, "At the end, write the screen as a PNG")
      ->type_name("FILE");
  app.add_option("--text-dump", options.textDump,
                 "At the end, write the 80 x 25 text screen as UTF-8 text")
      ->type_name("FILE");
  app.add_option("--sound-log", options.soundLog, "Write one line per speaker event")
      ->type_name("FILE");
  app.add_option("--record", options.record,
                 "At the end, write the match (seed, words, keys) as a replay file")
      ->type_name("FILE");
  app.add_option("--replay", options.replay,
                 "Play a replay file again; Esc stops it")
      ->type_name("FILE");
  app.add_option("--gif", options.gif, "Write the run as an animated GIF")->type_name("FILE");
  app.add_option("--wav", options.wav, "Write the speaker as a WAV file (44.1 kHz mono)")
      ->type_name("FILE");
  CLI::Option* scaleOption = app.add_option("--scale", options.window.scale,
                 "Window: whole-number zoom from 1 to 32 (default: the largest that fits)")
      ->type_name("N")
      ->check(CLI::Range(1, 32).description(""));
  // The window remembers these between runs, so each has its opposite.
  bool windowed = false;
  bool sound = false;
  CLI::Option* fullscreenOption =
      app.add_flag("--fullscreen", options.window.fullscreen, "Window: full screen (remembered)");
  CLI::Option* windowedOption =
      app.add_flag("--windowed", windowed, "Window: not full screen (remembered)");
  CLI::Option* muteOption = app.add_flag("--mute", options.window.mute, "Window: no sound (remembered)");
  CLI::Option* soundOption =
      app.add_flag("--sound", sound, "Window: sound again after --mute (remembered)");
  CLI::Option* volumeOption = app.add_option("--volume", options.window.volume,
                 "Window: the speaker's loudness from 0 to 100 (default 25)")
      ->type_name("N")
      ->check(CLI::Range(0, 100).description(""));
  std::string hostText;
  std::string joinText;
  std::string bindText;
  CLI::Option* hostOption =
      app.add_option("--host", hostText,
                     "Wait for a player on another machine (port 7505 unless given; 0: any free "
                     "port) and play the IBM")
          ->expected(0, 1)
          ->type_name("[PORT]");
  CLI::Option* joinOption =
      app.add_option("--join", joinText, "Play the Mac against the game waiting at HOST")
          ->type_name("HOST[:PORT]");
  CLI::Option* bindOption =
      app.add_option("--bind", bindText, "With --host: wait on this address only")
          ->type_name("ADDR");

  const auto fail = [&err](const std::string& message) {
    err << "dskduel: " << message << " (dskduel --help lists the options)\n";
    return 2;
  };

  // "--opt VALUE" becomes "--opt=VALUE" so that the value is taken as it
  // stands even when it looks like an option of its own ("-5", "-x").
  std::vector<std::string> optionArgs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // No game word begins with a dash, so "-h" is free to ask for the help.
    if (arg == "-h") {
      optionArgs.push_back("--help");
      continue;
    }
    if (!IsOption(arg)) {
      options.words.push_back(arg);
      continue;
    }
    if (arg == "--") return fail("'--' is not an option");
    const std::size_t equals = arg.find('=');
    // The parser would take "--version=3" or "--mute=yes" as a flag given a
    // value and quietly read something into it.
    if (equals != std::string::npos) {
      const CLI::Option* flag = app.get_option_no_throw(arg.substr(0, equals));
      if ((flag != nullptr && flag->get_items_expected_max() == 0) ||
          arg.compare(0, equals, "--help") == 0) {
        return fail(arg.substr(0, equals) + " takes no value, not '" + arg.substr(equals + 1) + "'");
      }
    }
    const CLI::Option* option = equals == std::string::npos ? app.get_option_no_throw(arg) : nullptr;
    std::string joined = arg;
    if (option != nullptr && option->get_items_expected_min() > 0 && i + 1 < args.size() &&
        !IsOption(args[i + 1])) {
      joined += "=" + args[++i];
    }
    // The port after --host is optional: a number right after it is the port.
    uint16_t port = 0;
    if (arg == "--host" && i + 1 < args.size() && ReadPort(args[i + 1], port)) {
      joined += "=" + args[++i];
    }
    // An empty key script types nothing; the parser would take it for a
    // missing value.
    if (joined == "--keys=") continue;
    // Any other empty value is a mistake; the parser would take the next
    // option for it.
    if (joined.back() == '=') return fail(joined.substr(0, joined.size() - 1) + " needs a value");
    optionArgs.push_back(joined);
  }

  try {
    std::reverse(optionArgs.begin(), optionArgs.end());  // the parser takes them last first
    app.parse(optionArgs);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    return fail(e.what());
  }

  if (version) {
    out << "dskduel " << DD_VERSION << '\n';
    return 0;
  }
  if (seedOption->count() > 0) {
    uint32_t seed = 0;
    const char* end = seedText.data() + seedText.size();
    const auto [stop, problem] = std::from_chars(seedText.data(), end, seed);
    if (problem != std::errc() || stop != end) {
      return fail("--seed needs a whole number from 0 to 4294967295, not '" + seedText + "'");
    }
    options.seed = seed;
  }
  if (scaleOption->count() > 0) options.chosen.scale = options.window.scale;
  if (fullscreenOption->count() > 0 && windowedOption->count() > 0) {
    return fail("--fullscreen and --windowed cannot both be given");
  }
  if (muteOption->count() > 0 && soundOption->count() > 0) {
    return fail("--mute and --sound cannot both be given");
  }
  if (fullscreenOption->count() + windowedOption->count() > 0) {
    options.chosen.fullscreen = options.window.fullscreen;
  }
  if (muteOption->count() + soundOption->count() > 0) options.chosen.mute = options.window.mute;
  if (volumeOption->count() > 0) options.chosen.volume = options.window.volume;
  std::string error;
  if (!ParseKeyScript(keyScript, options.keys, error)) return fail(error);
  // A replay brings its own seed, words and keys.
  if (!options.replay.empty()) {
    if (options.seed) return fail("--replay and --seed cannot go together: the replay has its seed");
    if (!keyScript.empty()) return fail("--replay and --keys cannot go together: the replay has its keys");
    if (options.skill > 0) return fail("--replay and --skill cannot go together: the replay has its level");
    if (!options.words.empty()) {
      return fail("--replay plays the replay's own words, not '" + options.words.front() + "'");
    }
  }

  if (hostOption->count() > 0 && joinOption->count() > 0) {
    return fail("--host and --join cannot go together");
  }
  if (bindOption->count() > 0 && hostOption->count() == 0) return fail("--bind goes with --host");
  if (hostOption->count() > 0) {
    options.net.role = NetPlay::Role::Host;
    options.net.address = bindText;
    if (!hostText.empty() && !ReadPort(hostText, options.net.port)) {
      return fail("--host needs a port from 0 to 65535, not '" + hostText + "'");
    }
  }
  if (joinOption->count() > 0) {
    if (options.seed || !options.words.empty()) {
      return fail("with --join the host's seed and words decide the match; leave out --seed and "
                  "the words");
    }
    options.net.role = NetPlay::Role::Join;
    if (!ReadJoin(joinText, options.net)) {
      return fail("--join needs HOST or HOST:PORT (a port from 1 to 65535), not '" + joinText + "'");
    }
  }
  // Both sides of a networked match must aim alike, and the greeting does not
  // carry a level: such a match plays the computer's first level.
  if (options.skill > 0 && options.net.role != NetPlay::Role::None) {
    return fail("--skill cannot go with --host or --join: a match over the network plays level 1");
  }
  if (!options.replay.empty() && options.net.role != NetPlay::Role::None) {
    return fail("--replay plays a kept match alone; it cannot go with --host or --join");
  }
  WarnAboutWords(options.words, err);
  return -1;
}
