// Reading the command line. The arguments are sorted by hand first (an option
// begins with "--" wherever it stands, everything else is a game word, so a
// word like "-x" reaches the game) and only the options go to the parser, which
// also writes the --help text.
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
    "Any argument that does not begin with -- is a word for the game:\n"
    "  trace     every flight leaves its path on the screen\n"
    "  maccheat  the Mac aims straight at the IBM whenever it stands lower\n"
    "Options may stand anywhere, as --opt VALUE or --opt=VALUE.\n"
    "A key script types its characters in order; escapes: \\r Enter, \\b Backspace,\n"
    "\\e Esc, \\t Tab, \\\\ a backslash, \\xHH the code HH (\\x00\\x48 is cursor up),\n"
    "\\B Ctrl-Break (pressed when the game next waits for a key).";

bool IsOption(const std::string& arg) { return arg.rfind("--", 0) == 0; }

}  // namespace

int ParseOptions(const std::vector<std::string>& args, Options& options, std::ostream& out,
                 std::ostream& err) {
  options = Options{};
  CLI::App app{kDescription, "dskduel"};
  app.footer(kFooter);
  app.set_help_flag("--help", "Print this help and exit");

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
  app.add_option("--screenshot", options.screenshot, "At the end, write the screen as a PNG")
      ->type_name("FILE");
  app.add_option("--text-dump", options.textDump,
                 "At the end, write the 80 x 25 text screen as UTF-8 text")
      ->type_name("FILE");
  app.add_option("--sound-log", options.soundLog, "Write one line per speaker event")
      ->type_name("FILE");
  app.add_option("--record", options.record,
                 "At the end, write a replay file: the seed, the words and every key read")
      ->type_name("FILE");
  app.add_option("--replay", options.replay,
                 "Play a replay file again (its own seed, words and keys; Esc stops it)")
      ->type_name("FILE");
  app.add_option("--gif", options.gif, "Write the run as an animated GIF")->type_name("FILE");
  app.add_option("--wav", options.wav, "Write the speaker as a WAV file (44.1 kHz mono)")
      ->type_name("FILE");
  app.add_option("--scale", options.window.scale,
                 "Window: whole-number zoom from 1 to 32 (default: the largest that fits)")
      ->type_name("N")
      ->check(CLI::Range(1, 32).description(""));
  app.add_flag("--fullscreen", options.window.fullscreen, "Window: start in full screen");
  app.add_flag("--mute", options.window.mute, "Window: no sound");

  const auto fail = [&err](const std::string& message) {
    err << "dskduel: " << message << " (dskduel --help lists the options)\n";
    return 2;
  };

  // "--opt VALUE" becomes "--opt=VALUE" so that the value is taken as it
  // stands even when it looks like an option of its own ("-5", "-x").
  std::vector<std::string> optionArgs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!IsOption(arg)) {
      options.words.push_back(arg);
      continue;
    }
    if (arg == "--") return fail("'--' is not an option");
    const CLI::Option* option = arg.find('=') == std::string::npos
                                    ? app.get_option_no_throw(arg)
                                    : nullptr;
    std::string joined = arg;
    if (option != nullptr && option->get_items_expected_min() > 0 && i + 1 < args.size() &&
        !IsOption(args[i + 1])) {
      joined += "=" + args[++i];
    }
    // An empty key script types nothing; the parser would take it for a
    // missing value.
    if (joined == "--keys=") continue;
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
  std::string error;
  if (!ParseKeyScript(keyScript, options.keys, error)) return fail(error);
  // A replay brings its own seed, words and keys.
  if (!options.replay.empty()) {
    if (options.seed) return fail("--replay and --seed cannot go together: the replay has its seed");
    if (!keyScript.empty()) return fail("--replay and --keys cannot go together: the replay has its keys");
    if (!options.words.empty()) {
      return fail("--replay plays the replay's own words, not '" + options.words.front() + "'");
    }
  }
  return -1;
}
