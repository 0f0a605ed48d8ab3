// The options and exit codes as tables, and the --help text printed from them.
#include "app/option_table.h"

#include <array>
#include <string>

namespace {

using enum OptionId;
using enum OptionValue;

// Holds the options and exit codes as constant tables, looks options up by name, and prints the
// help text from the same rows, so a changed row changes both. Rows stand in the order of the
// OptionId numbers, which is checked at compile time. PrintHelp builds each option's left column
// with OptionSynopsis and passes the explanation to PrintWrapped, which aligns and breaks it; exit
// codes take the same path with a narrower column. An empty short name or value name means the
// option has none.
constexpr std::array kOptions = {
    OptionInfo{Help, "--help", "-h", None, "", "Print this help and exit"},
    OptionInfo{Version, "--version", "", None, "", "Print the version and exit"},
    OptionInfo{Seed, "--seed", "", Required, "N",
               "Seed every Randomize from N (0 to 4294967295) instead of the time of day"},
    OptionInfo{Skill, "--skill", "", Required, "N",
               "The computer's level from 1 (aims at random, the default) to 5 (learns fastest)"},
    OptionInfo{Scale, "--scale", "", Required, "N",
               "Window: whole-number zoom from 1 to 32, or auto for the largest that fits "
               "(the default; remembered)"},
    OptionInfo{Fullscreen, "--fullscreen", "", None, "", "Window: full screen (remembered)"},
    OptionInfo{Windowed, "--windowed", "", None, "", "Window: not full screen (remembered)"},
    OptionInfo{Mute, "--mute", "", None, "", "Window: no sound (remembered)"},
    OptionInfo{Sound, "--sound", "", None, "", "Window: sound again after --mute (remembered)"},
    OptionInfo{Volume, "--volume", "", Required, "N",
               "Window: the speaker's loudness from 0 to 100 (default 25; remembered)"},
    OptionInfo{Keys, "--keys", "", Required, "SCRIPT", "Keys typed ahead before the game starts"},
    OptionInfo{Headless, "--headless", "", None, "",
               "No window and no sound; time is virtual and the only keys are --keys"},
    OptionInfo{Screenshot, "--screenshot", "", Required, "FILE",
               "At the end, write the screen as a PNG"},
    OptionInfo{TextDump, "--text-dump", "", Required, "FILE",
               "At the end, write the 80 x 25 text screen as UTF-8 text"},
    OptionInfo{SoundLog, "--sound-log", "", Required, "FILE", "Write one line per speaker event"},
    OptionInfo{Record, "--record", "", Required, "FILE",
               "At the end, write the match (seed, words, keys) as a replay file"},
    OptionInfo{Replay, "--replay", "", Required, "FILE",
               "Play a replay file again (Space pauses, Tab skips, Esc stops it)"},
    OptionInfo{Gif, "--gif", "", Required, "FILE", "Write the run as an animated GIF"},
    OptionInfo{Wav, "--wav", "", Required, "FILE",
               "Write the speaker as a WAV file (44.1 kHz mono)"},
    // What the screen shows, in words: the prompts and typed keys, the scene and
    // its wind, where each shot went, the scores and the result.
    OptionInfo{Transcript, "--transcript", "", Required, "FILE",
               "Write what the screen shows in words, one line per sentence"},
    OptionInfo{Speak, "--speak", "", None, "",
               "Speak what the screen shows through speech-dispatcher (speak=true in the "
               "settings does it in every window)"},
    OptionInfo{Host, "--host", "", Optional, "[PORT]",
               "Wait for a player on another machine (port 7505 unless given; 0: any free port), "
               "showing the join code they must give, and play the IBM"},
    OptionInfo{Join, "--join", "", Required, "HOST[:PORT]/CODE",
               "Play the Mac against the game waiting at HOST, giving the join code it shows"},
    OptionInfo{Watch, "--watch", "", Required, "CODE",
               "With --relay: follow the match in that room, read-only, from its start (Esc "
               "leaves)"},
    OptionInfo{Bind, "--bind", "", Required, "ADDR",
               "With --host: wait on this address of the machine only (an IP address, or a name "
               "that has one)"},
    OptionInfo{Relay, "--relay", "", Required, "URL",
               "With --host: open a room on this relay (ws://HOST[:PORT]) and name its code; with "
               "--join CODE: join that room; with --watch CODE: follow it. Neither side opens a "
               "port. Remembered; none: play straight to the other side"},
};

// Each option number has one row, in its order: an option added to the list
// of numbers and forgotten here (or listed twice) does not compile.
constexpr bool EachOptionHasItsRow() {
  // The size is compared first because a row missing at the very end leaves all the others in
  // their places, where the loop would find nothing wrong.
  if (kOptions.size() != kOptionCount) return false;
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    // A swapped, repeated or skipped row puts some id at the wrong index: with Version placed
    // before Help, row 0 would hold id 1.
    if (static_cast<std::size_t>(kOptions[i].id) != i) return false;
  }
  return true;
}
// Thanks to this check, an id can also serve as an index into the table.
static_assert(EachOptionHasItsRow());

// Nothing here ties these rows to the codes the program returns, so a code changed elsewhere has
// to be changed here by hand. The help lists them in this order.
constexpr std::array kExitCodes = {
    ExitCodeInfo{0, "a whole match was played"},
    ExitCodeInfo{1, "Esc quit the game, or no window could be opened"},
    ExitCodeInfo{2, "the command line was wrong"},
    ExitCodeInfo{3, "a match over the network failed, on either side"},
    ExitCodeInfo{4, "an output file (or stdout, for --help and --version) could not be written"},
    ExitCodeInfo{5, "a replay ended on another screen than the one it recorded"},
    ExitCodeInfo{255,
                 "the window was closed, the game was interrupted, or a headless key script "
                 "ran out"},
};

// This text and the three below are printed as they stand, without PrintWrapped, so their lines
// have to be kept within the width by hand. Each ends in one newline, and PrintHelp adds the blank
// lines between them.
constexpr const char* kDescription =
    "DisketteDuel: an IBM and a Mac throw a spinning diskette at each other across a city "
    "skyline.\n"
    "Usage: dskduel [OPTIONS] [WORD...]\n";

constexpr const char* kWords =
    "Any argument that does not begin with - is a word for the game:\n"
    "  trace     every flight leaves its path on the screen\n"
    "  maccheat  the Mac aims straight at the IBM whenever it stands lower\n"
    "Only the first two words count, in either order, and only as written here or\n"
    "in capitals (TRACE, MACCHEAT); any other word is ignored with a warning.\n"
    "Options may stand anywhere, as --opt VALUE or --opt=VALUE; any other argument\n"
    "that begins with - is refused. Every argument after -- is a word.\n";

constexpr const char* kWindowKeys =
    "In the window: Alt+Enter toggles full screen; PrtSc saves the picture as\n"
    "dskduel-NNN.png in the current directory; Ctrl+C or Ctrl+Break interrupts the\n"
    "game; closing the window ends it.\n";

// Backslashes are doubled so that the help shows \r as the player types it, instead of sending a
// carriage return to the terminal.
constexpr const char* kExamples =
    "Examples:\n"
    "  dskduel trace maccheat       every path traced, and the Mac cheats\n"
    "  dskduel --headless --seed 7 --keys 'c9\\r45\\r50\\r' --screenshot shot.png\n"
    "                               a first shot played without a window, as a picture\n"
    "  dskduel --host               wait for a player on port 7505 and play the IBM\n"
    "  dskduel --join HOST/CODE     play the Mac against the game waiting at HOST\n"
    "  dskduel --relay ws://HOST:PORT --watch CODE\n"
    "                               follow the match in a relay's room\n"
    "\n"
    "A key script types its characters in order; escapes: \\r Enter, \\b Backspace,\n"
    "\\e Esc, \\t Tab, \\\\ a backslash, \\xHH the code HH (\\x00\\x48 is cursor up),\n"
    "\\B Ctrl-Break (pressed when the game next waits for a key).\n";

// Leaves room for the longest synopsis: "  --join HOST[:PORT]/CODE" takes 25 characters, so one
// blank remains before its help. A longer one would push its help to the next line.
constexpr std::size_t kHelpColumn = 26;
// "  255" takes 5 characters and is followed by 2 blanks, "  0" takes 3 and is followed by 4.
constexpr std::size_t kExitCodeColumn = 7;
constexpr std::size_t kLineWidth = 79;

// Writes text from column `at`, the line already holding `used` characters,
// broken at blanks before kLineWidth.
void PrintWrapped(std::ostream& out, std::string_view text, std::size_t used, std::size_t at) {
  const std::string indent(at, ' ');
  // At used == at there would be no blank left between the two columns, so that case moves to a
  // new line too; it also keeps at - used from wrapping around below zero.
  if (used >= at) {
    out << '\n' << indent;
  } else {
    out << std::string(at - used, ' ');
  }
  std::size_t column = at;
  bool first = true;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    // The blank itself is skipped. The last word has none after it, and the empty view then ends
    // the loop.
    text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
    // A line may fill the width exactly: at column 60 a word of 18 gives 79 and stays, one of 19
    // gives 80 and moves down. The first word on a line is not tested, so one longer than the line
    // is printed whole instead of looping forever.
    if (!first && column + 1 + word.size() > kLineWidth) {
      out << '\n' << indent;
      column = at;
      // Marks the new line as empty, so that no blank is put before its first word.
      first = true;
    }
    if (!first) {
      out << ' ';
      ++column;
    }
    out << word;
    // Counts bytes as columns, which is right as long as the tables' texts are plain ASCII.
    column += word.size();
    first = false;
  }
  out << '\n';
}

}  // namespace

// The span looks into a table that lasts as long as the program, so callers may keep it, and
// pointers to its rows.
std::span<const OptionInfo> OptionTable() { return kOptions; }

std::span<const ExitCodeInfo> ExitCodeTable() { return kExitCodes; }

// The name is matched whole, dashes included: "--seed" is found but "--seed=7" is not, so a caller
// has to cut the value off first. Null means there is no such option.
const OptionInfo* FindOption(std::string_view name) {
  for (const OptionInfo& option : kOptions) {
    // Most rows have an empty short name; without the test for it, an empty argument would match
    // the first of them.
    if (option.name == name || (!option.shortName.empty() && option.shortName == name)) {
      return &option;
    }
  }
  return nullptr;
}

// Gives "-h, --help" for a row with a short name and "--host [PORT]" for one with a value; the
// brackets of an optional value are part of valueName, not added here.
std::string OptionSynopsis(const OptionInfo& option) {
  std::string text;
  if (!option.shortName.empty()) text += std::string(option.shortName) + ", ";
  text += option.name;
  if (!option.valueName.empty()) text += " " + std::string(option.valueName);
  return text;
}

void PrintHelp(std::ostream& out) {
  out << kDescription << "\nOptions:\n";
  for (const OptionInfo& option : kOptions) {
    const std::string synopsis = "  " + OptionSynopsis(option);
    out << synopsis;
    // The synopsis is already printed, so its size tells PrintWrapped where the line stands. For "
    // --version", 11 characters, it adds 15 blanks to reach column 26.
    PrintWrapped(out, option.help, synopsis.size(), kHelpColumn);
  }
  out << '\n' << kWords << '\n' << kWindowKeys << "\nExit codes:\n";
  for (const ExitCodeInfo& exit : kExitCodes) {
    const std::string code = "  " + std::to_string(exit.code);
    out << code;
    PrintWrapped(out, exit.meaning, code.size(), kExitCodeColumn);
  }
  out << '\n' << kExamples;
}
