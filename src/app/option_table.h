// The command line's options and the program's exit codes, each written once:
// the parser reads its options from here, --help is printed from here, and a
// test holds the manual page to the same lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

enum class OptionId : uint8_t {
  Help,
  Version,
  Seed,
  Skill,
  Scale,
  Fullscreen,
  Windowed,
  Mute,
  Sound,
  Volume,
  Keys,
  Headless,
  Screenshot,
  TextDump,
  SoundLog,
  Record,
  Replay,
  Gif,
  Wav,
  // Words for a player who cannot see the screen.
  Transcript,
  Speak,
  // The network.
  Host,
  Join,
  Watch,
  Bind,
  Relay,
};

// Relay stands last, so every option has a number below this.
constexpr std::size_t kOptionCount = static_cast<std::size_t>(OptionId::Relay) + 1;

// Whether an option takes a value: never, always, or (--host) when one follows.
enum class OptionValue : uint8_t { None, Required, Optional };

struct OptionInfo {
  OptionId id;
  std::string_view name;       // "--seed"
  std::string_view shortName;  // "-h", or empty
  OptionValue value;
  std::string_view valueName;  // "N", "FILE", "[PORT]"; empty for a flag
  std::string_view help;       // one sentence, as --help prints it
};

struct ExitCodeInfo {
  int code;
  std::string_view meaning;
};

std::span<const OptionInfo> OptionTable();
std::span<const ExitCodeInfo> ExitCodeTable();

// The option by its long or short name, or nullptr.
const OptionInfo* FindOption(std::string_view name);

// How the option is written in a list: "-h, --help", "--seed N", "--host [PORT]".
std::string OptionSynopsis(const OptionInfo& option);

// The whole --help text.
void PrintHelp(std::ostream& out);
