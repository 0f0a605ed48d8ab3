// The command line: options anywhere, the game's words in order, both ways of
// giving a value, and a clear refusal of every mistake.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/option_table.h"
#include "app/options.h"
#include "support/key_codes.h"
#include "support/whole_program.h"

namespace {

// What one call of ParseOptions left behind. The code is -1 when the run should go on, 0 when help
// or the version was all that was asked, and 2 for a refusal.
struct Parsed {
  int code = 0;
  Options options;
  std::string out;
  std::string err;
};

// Leaves out the last argument, the function that reads the settings file's relay, so the cases
// that go through here depend on the command line alone. The one test about that file calls
// ParseOptions itself.
Parsed Parse(const std::vector<std::string>& args) {
  Parsed p;
  std::ostringstream out;
  std::ostringstream err;
  p.code = ParseOptions(args, p.options, out, err);
  p.out = out.str();
  p.err = err.str();
  return p;
}

// What a command line that is accepted must turn into. An empty seed means that none was given,
// which is not the same as "--seed 0", where the optional holds 0.
struct AcceptedCase {
  std::vector<std::string> args;
  std::vector<std::string> words;
  std::string keys;  // as KeyCodes writes them
  std::optional<uint32_t> seed;
};

// --keys takes the next argument even when it starts with a dash: "-5" becomes the codes 45 and
// 53. It also accepts an empty script, while an empty --seed is refused in the table of mistakes.
// In "--keys x=y" the '=' belongs to the value, giving 120 61 121. The largest seed, 4294967295,
// is the top of 32 bits.
TEST(Options, OptionsAreTakenFromAnywhereAndTheWordsKeptInOrder) {
  const std::vector<AcceptedCase> cases = {
      {{}, {}, "", std::nullopt},
      {{"trace"}, {"trace"}, "", std::nullopt},
      {{"--seed", "3", "trace"}, {"trace"}, "", 3u},
      {{"trace", "--seed=3", "maccheat"}, {"trace", "maccheat"}, "", 3u},
      {{"maccheat", "trace", "--seed", "0"}, {"maccheat", "trace"}, "", 0u},
      {{"--seed", "4294967295"}, {}, "", 4294967295u},
      // "--" ends the options: what follows is a word, whatever it looks like.
      {{"--headless", "y", "--", "-x", "-", "--seed", "-h", "--"},
       {"y", "-x", "-", "--seed", "-h", "--"},
       "",
       std::nullopt},
      {{"--seed", "3", "--"}, {}, "", 3u},
      {{"--seed", "007"}, {}, "", 7u},
      {{"--keys", "-5"}, {}, "45 53 ", std::nullopt},
      {{"--keys=d5\\r"}, {}, "100 53 13 ", std::nullopt},
      {{"a", "--keys", "x=y", "b"}, {"a", "b"}, "120 61 121 ", std::nullopt},
      {{"--keys", "\"q\""}, {}, "34 113 34 ", std::nullopt},
      {{"--keys", "'t'"}, {}, "39 116 39 ", std::nullopt},
      {{"--keys", "\\x00\\x48\\B"}, {}, "0 72 <break> ", std::nullopt},
      {{"--keys="}, {}, "", std::nullopt},
      {{"a b", ""}, {"a b", ""}, "", std::nullopt},
  };
  for (const AcceptedCase& c : cases) {
    const Parsed p = Parse(c.args);
    // The brackets keep the arguments apart in a failure message: {"a b", ""} reads "[a b][]",
    // where joining with spaces would hide the empty one.
    std::string line;
    for (const std::string& a : c.args) line += "[" + a + "]";
    ASSERT_EQ(p.code, -1) << line << ": " << p.err;
    EXPECT_EQ(p.options.words, c.words) << line;
    EXPECT_EQ(KeyCodes(p.options.keys), c.keys) << line;
    EXPECT_EQ(p.options.seed, c.seed) << line;
    EXPECT_EQ(p.out, "") << line;
  }
}

// A warning does not drop the word: "trace maccheat trace" still hands on three words and merely
// says that the third does not count. Known words pass in lower case or in capitals, but "Trace"
// is reported as unknown. After "--" even "-x" is a word, so it gets the warning and not the
// refusal it meets elsewhere.
TEST(Options, AWordTheGameIgnoresIsNamedOnStderrAndTheRunGoesOn) {
  const struct {
    std::vector<std::string> args;
    std::size_t words;  // how many reach the game, as given
    std::string err;
  } cases[] = {
      {{"trace", "MACCHEAT"}, 2, ""},
      {{"TRACE", "--seed", "1", "maccheat"}, 2, ""},
      {{"tarce"}, 1, "dskduel: unknown word 'tarce' ignored\n"},
      {{"Trace", "--", "-x"},
       2,
       "dskduel: unknown word 'Trace' ignored\ndskduel: unknown word '-x' ignored\n"},
      {{"trace", "maccheat", "trace"},
       3,
       "dskduel: word 'trace' ignored: only the first two words count\n"},
      {{""}, 1, "dskduel: unknown word '' ignored\n"},
  };
  // The first argument labels a failure, so a case here needs at least one.
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    EXPECT_EQ(p.code, -1) << c.args[0];
    EXPECT_EQ(p.options.words.size(), c.words) << c.args[0];
    EXPECT_EQ(p.err, c.err) << c.args[0];
  }
}

// The window fields hold what this run uses, with defaults filled in; the chosen fields are
// optionals, set just for what the command line said and meant for remembering. A new option of
// that kind has to reach both, and has to leave chosen empty when it is not given.
TEST(Options, EveryOptionReachesItsField) {
  const Parsed p = Parse({"--headless", "--screenshot", "a.png", "--text-dump=b.txt", "--sound-log",
                          "c.log", "--scale", "3", "--fullscreen", "--mute"});
  ASSERT_EQ(p.code, -1) << p.err;
  EXPECT_TRUE(p.options.headless);
  EXPECT_EQ(p.options.screenshot, "a.png");
  EXPECT_EQ(p.options.textDump, "b.txt");
  EXPECT_EQ(p.options.soundLog, "c.log");
  EXPECT_EQ(p.options.window.scale, 3);
  EXPECT_TRUE(p.options.window.fullscreen);
  EXPECT_TRUE(p.options.window.mute);
  EXPECT_EQ(p.options.chosen.scale, 3) << "remembered";
  EXPECT_EQ(p.options.chosen.fullscreen, true);
  EXPECT_EQ(p.options.chosen.mute, true);
  EXPECT_FALSE(p.options.chosen.volume) << "not given, so the remembered volume stays";
  // Both ends of the volume's range; 101 and -1 are among the refused cases.
  EXPECT_EQ(Parse({"--volume", "0"}).options.window.volume, 0);
  EXPECT_EQ(Parse({"--volume=100"}).options.window.volume, 100);
  // An empty optional is not equal to false, so these two tell a spoken "--windowed" or "--sound"
  // from silence. That difference is what lets the command line undo a remembered full screen or
  // mute.
  EXPECT_EQ(Parse({"--windowed", "--sound"}).options.chosen.fullscreen, false);
  EXPECT_EQ(Parse({"--windowed", "--sound"}).options.chosen.mute, false);
  EXPECT_EQ(Parse({"--mute", "--mute"}).code, -1) << "a switch said twice says the same";

  // auto is the window's own choice, and is remembered as such: a way back
  // from a remembered number.
  const Parsed automatic = Parse({"--scale", "auto"});
  ASSERT_EQ(automatic.code, -1) << automatic.err;
  EXPECT_EQ(automatic.options.window.scale, 0);
  // A chosen scale that holds 0, not an empty one: "auto" has to replace a remembered number,
  // where an empty value would leave it standing.
  EXPECT_EQ(automatic.options.chosen.scale, 0);
  // The levels run from 1 to 5; 0 and 6 are refused below. That leaves 0 free to mean "not given"
  // in the field.
  EXPECT_EQ(Parse({"--skill", "1"}).options.skill, 1);
  EXPECT_EQ(Parse({"--skill=5"}).options.skill, 5);

  const Parsed none = Parse({"trace"});
  EXPECT_FALSE(none.options.headless);
  EXPECT_EQ(none.options.screenshot, "");
  EXPECT_EQ(none.options.window.scale, 0) << "0: the window picks the largest scale that fits";
  EXPECT_FALSE(none.options.window.fullscreen);
  EXPECT_FALSE(none.options.window.mute);
  EXPECT_EQ(none.options.window.volume, 25);
  EXPECT_EQ(none.options.skill, 0) << "0: the settings file or level 1 decides";
}

// --host has an optional value, so the argument after it decides. A number is the port, an option
// or a known game word is left for its own use and the port stays 7505, and other text such as
// "abc" is refused as a bad port. With "--host=" the value is bound to the option and must be a
// port.
TEST(Options, TheNetworkOptionsNameARoleAnAddressAndAPort) {
  using Role = NetPlay::Role;
  const struct {
    std::vector<std::string> args;
    Role role;
    std::string address;
    uint16_t port;
    std::vector<std::string> words;
  } cases[] = {
      {{}, Role::None, "", 7505, {}},
      {{"--host"}, Role::Host, "", 7505, {}},
      {{"--host", "0"}, Role::Host, "", 0, {}},
      {{"--host", "9000", "trace"}, Role::Host, "", 9000, {"trace"}},
      {{"trace", "--host", "--seed", "3"}, Role::Host, "", 7505, {"trace"}},
      {{"--host", "trace"}, Role::Host, "", 7505, {"trace"}},
      {{"--host=65535", "--bind", "127.0.0.1"}, Role::Host, "127.0.0.1", 65535, {}},
      {{"--join", "example.org/k7m2qx"}, Role::Join, "example.org", 7505, {}},
      {{"--join=10.0.0.2:1234/K7M2QX"}, Role::Join, "10.0.0.2", 1234, {}},
      {{"--join", "[::1]:99/K7M2QX"}, Role::Join, "::1", 99, {}},
      {{"--join", "[::1]/K7M2QX"}, Role::Join, "::1", 7505, {}},
      {{"--join", "fe80::1/K7M2QX"}, Role::Join, "fe80::1", 7505, {}},
      // A word the game knows is never taken for the port.
      {{"--host", "maccheat", "TRACE"}, Role::Host, "", 7505, {"maccheat", "TRACE"}},
      {{"--host", "--", "-x"}, Role::Host, "", 7505, {"-x"}},
      {{"--host", "--bind", "::1"}, Role::Host, "::1", 7505, {}},
      {{"--host", "--bind=[::1]"}, Role::Host, "::1", 7505, {}},
      {{"--host", "--bind", "127.000.000.001"}, Role::Host, "127.0.0.1", 7505, {}},
      // Through a relay the host opens no port and the joiner names a room.
      {{"--host", "--relay", "ws://relay.example:8080", "trace"}, Role::Host, "", 7505, {"trace"}},
      {{"--relay=relay.example", "--join", "k7m2qx"}, Role::Join, "K7M2QX", 7505, {}},
      // A watcher names a room, as a joiner does.
      {{"--relay", "ws://relay.example", "--watch", "k7m2qx"}, Role::Watch, "K7M2QX", 7505, {}},
      {{"--watch=K7M2QX", "--relay=ws://r", "--keys", "xx"}, Role::Watch, "K7M2QX", 7505, {}},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    std::string line;
    for (const std::string& a : c.args) line += "[" + a + "]";
    ASSERT_EQ(p.code, -1) << line << ": " << p.err;
    EXPECT_EQ(p.options.net.role, c.role) << line;
    EXPECT_EQ(p.options.net.address, c.address) << line;
    EXPECT_EQ(p.options.net.port, c.port) << line;
    EXPECT_EQ(p.options.words, c.words) << line;
  }
}

// A name is looked up before the run, and the listening side gets its address.
TEST(Options, BindTakesANameAsTheAddressItHas) {
  const Parsed p = Parse({"--host", "--bind", "localhost"});
  ASSERT_EQ(p.code, -1) << p.err;
  // Which of the two comes back depends on how the machine resolves the name, so either is
  // accepted.
  EXPECT_TRUE(p.options.net.address == "127.0.0.1" || p.options.net.address == "::1")
      << p.options.net.address;
}

// The settings file's relay takes --host and --join through it at a window;
// --relay wins (and is remembered), none goes straight to the other side, and a
// headless run never asks the file.
TEST(Options, TheSettingsFilesRelayCarriesHostAndJoinUnlessTheCommandLineSaysOtherwise) {
  using Role = NetPlay::Role;
  // The address does double duty: with code -1 it is the expected net address, with code 2 a piece
  // of the refusal's text. The remembered value is set in those accepted rows that give --relay,
  // and it may be the word "none", which is remembered like a URL although the relay in use is
  // then empty.
  struct Case {
    std::vector<std::string> args;
    std::string saved;  // what the settings file's relay says
    int code;           // -1, or 2 for a refusal
    Role role;
    std::string address;  // or what the refusal must name
    std::string relay;
    std::optional<std::string> remembered;
  } cases[] = {
      {{"--host"}, "ws://r:8080", -1, Role::Host, "", "ws://r:8080", {}},
      {{"--join", "k7m2qx"}, "ws://r:8080", -1, Role::Join, "K7M2QX", "ws://r:8080", {}},
      {{"--watch", "k7m2qx"}, "ws://r:8080", -1, Role::Watch, "K7M2QX", "ws://r:8080", {}},
      {{"--watch", "k7m2qx"}, "none", 2, Role::None, "--watch follows a room on a relay", "", {}},
      {{"--host"}, "none", -1, Role::Host, "", "", {}},
      {{"--host"}, "", -1, Role::Host, "", "", {}},
      {{"--host", "--relay", "ws://s"}, "ws://r", -1, Role::Host, "", "ws://s", "ws://s"},
      {{"--join", "h/K7M2QX", "--relay", "none"}, "ws://r", -1, Role::Join, "h", "", "none"},
      {{"--host", "9000", "--relay=none"}, "ws://r", -1, Role::Host, "", "", "none"},
      {{"--host", "--headless"}, "ws://r", -1, Role::Host, "", "", {}},
      {{"--join", "192.0.2.7"}, "ws://r", 2, Role::None, "--relay none", "", {}},
      {{"--host", "9000"}, "ws://r", 2, Role::None, "settings file names the relay ws://r", "", {}},
      {{"--relay", "none"}, "ws://r", 2, Role::None, "--relay goes with", "", {}},
      {{"--host", "--relay", "none", "--skill", "2"}, "", 2, Role::None, "level 1", "", {}},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += "[" + a + "]";
    Options options;
    std::ostringstream out;
    std::ostringstream err;
    int asked = 0;
    // Stands in for the settings file and counts its readings, so the test sees both what was made
    // of the answer and whether the question was put at all.
    const int code = ParseOptions(c.args, options, out, err, [&] {
      ++asked;
      return c.saved;
    });
    ASSERT_EQ(code, c.code) << line << ": " << err.str();
    // After a refusal there are no options to compare, and how often the file was read is not
    // checked for these rows.
    if (code == 2) {
      EXPECT_NE(err.str().find(c.address), std::string::npos) << line << ": " << err.str();
      continue;
    }
    EXPECT_EQ(options.net.role, c.role) << line;
    EXPECT_EQ(options.net.address, c.address) << line;
    EXPECT_EQ(options.net.relay, c.relay) << line;
    EXPECT_EQ(options.chosen.relay, c.remembered) << line;
    const bool fileAsked = std::find(c.args.begin(), c.args.end(), "--headless") == c.args.end() &&
                           !c.remembered.has_value();
    EXPECT_EQ(asked, fileAsked ? 1 : 0) << line;
  }
  // A run that plays no network match never reads the file for it.
  int asked = 0;
  Options options;
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(ParseOptions({"--seed", "3"}, options, out, err,
                         [&] {
                           ++asked;
                           return std::string("ws://r");
                         }),
            -1);
  EXPECT_EQ(asked, 0);
  // The reader offers a relay here, yet a relay alone gives the run no part in a network match.
  EXPECT_EQ(options.net.role, Role::None);
}

// The text looked for is a piece of the message, not the whole of it. Where it has quotes, as in
// "'-x'", the message must repeat the argument exactly as typed.
struct RefusedCase {
  std::vector<std::string> args;
  std::string mentioned;  // what the message must name
};

// Many rows sit one step past a limit: 4294967296 is one more than a 32-bit seed can hold, 65536
// one more than a port, and 101 one more than the volume. For codes, K7M2Q is a letter short,
// K7M2QXY one too long, and K7M2Q0 has the right length but a character that is not accepted. Rows
// that join two options check rules between them, so the piece looked for comes from that rule's
// message and not from an option's name alone.
TEST(Options, MistakesGetOneClearLineAndExitCode2) {
  const std::vector<RefusedCase> cases = {
      {{"--bogus"}, "--bogus"},
      {{"trace", "--Headless"}, "--Headless"},
      // No game word begins with '-': such an argument is a mistyped option.
      {{"-x"}, "'-x'"},
      {{"-"}, "'-'"},
      {{"trace", "-v"}, "'-v'"},
      {{"-q", "--", "-x"}, "'-q'"},
      {{"-help"}, "'-help'"},
      {{"---seed", "1"}, "---seed"},
      {{"--=x"}, "'--'"},
      {{"--seed", "x"}, "--seed"},
      {{"--seed=-1"}, "--seed"},
      {{"--seed", "4294967296"}, "--seed"},
      {{"--seed", "3x"}, "--seed"},
      {{"--seed="}, "--seed"},
      {{"--seed"}, "--seed"},
      {{"--seed", "--headless"}, "--seed"},
      {{"--seed", "1", "--seed", "2"}, "--seed"},
      {{"--scale", "0"}, "--scale"},
      {{"--scale=-2"}, "--scale"},
      {{"--scale", "two"}, "--scale"},
      {{"--keys", "\\q"}, "\\q"},
      {{"--keys=abc\\"}, "key script"},
      {{"--keys", "\\x4"}, "two hex digits"},
      {{"--screenshot="}, "--screenshot"},
      {{"--text-dump"}, "--text-dump"},
      {{"--sound-log="}, "--sound-log"},
      {{"--join", "h/K7M2QX", "--seed", "1"}, "the host's seed and words"},
      {{"--join", "h/K7M2QX", "trace"}, "the host's seed and words"},
      {{"--host", "--join", "h"}, "cannot go together"},
      {{"--bind", "127.0.0.1"}, "--bind goes with --host"},
      {{"--host", "--bind"}, "--bind"},
      {{"--host=70000"}, "--host"},
      {{"--host=x"}, "--host"},
      {{"--host", "abc"}, "'abc'"},
      {{"--host", "-1"}, "'-1'"},
      {{"--host", "65536"}, "'65536'"},
      {{"--host", "7600x"}, "'7600x'"},
      {{"--host", "+80"}, "'+80'"},
      {{"--host="}, "--host"},
      {{"--host", ""}, "--host"},
      {{"--host", "1", "--host", "2"}, "--host"},
      {{"--host", "--bind", "not an address"}, "--bind"},
      {{"--host", "--bind", "300.1.2.3"}, "--bind"},
      {{"--host", "--bind", "1::2::3"}, "--bind"},
      {{"--host", "--bind", "[127.0.0.1"}, "--bind"},
      {{"--host", "--bind", "192.0.2.1"}, "--bind"},  // kept for examples: no machine's own
      {{"--relay", "ws://r"}, "--relay goes with --host or --join"},
      {{"--host", "9000", "--relay", "ws://r"}, "opens no port"},
      {{"--host", "--bind", "::1", "--relay", "ws://r"}, "opens no port"},
      {{"--host", "--relay", "wss://r"}, "plain port of the relay's proxy"},
      {{"--host", "--relay", "ws://r", "--skill", "3"}, "network plays level 1"},
      {{"--host", "--relay", "ws://r:0"}, "not a port"},
      {{"--join", "K7M2Q", "--relay", "ws://r"}, "room's code"},
      {{"--join", "K7M2Q0", "--relay", "ws://r"}, "room's code"},
      {{"--join", "K7M2QX", "--relay", "ws://r", "--seed", "1"}, "the host's seed and words"},
      {{"--watch", "K7M2QX", "--relay", "ws://r", "trace"}, "the host's seed and words"},
      {{"--watch", "K7M2QX", "--relay", "ws://r", "--skill", "2"}, "network plays level 1"},
      {{"--watch", "K7M2Q", "--relay", "ws://r"}, "--watch needs the six letters"},
      {{"--watch", "K7M2QX"}, "--watch follows a room on a relay"},
      {{"--watch", "K7M2QX", "--relay", "none"}, "--watch follows a room on a relay"},
      {{"--watch", "K7M2QX", "--join", "K7M2QX", "--relay", "ws://r"},
       "cannot go with --host or --join"},
      {{"--watch", "K7M2QX", "--host", "--relay", "ws://r"}, "cannot go with --host or --join"},
      {{"--watch", "K7M2QX", "--bind", "::1", "--relay", "ws://r"}, "--bind goes with --host"},
      {{"--watch", "K7M2QX", "--relay", "ws://r", "--replay", "x.ddr"},
       "--replay plays a kept match alone"},
      {{"--watch"}, "--watch needs a value"},
      {{"--join", "h:+80/K7M2QX"}, "--join"},
      {{"--join", "h"}, "join code"},
      {{"--join", "h:80"}, "join code"},
      {{"--join", "h/K7M2Q0"}, "join code"},
      {{"--join", "h/K7M2QXY"}, "join code"},
      {{"--join", "/K7M2QX"}, "--join"},
      {{"--join"}, "--join"},
      {{"--join", "h:0/K7M2QX"}, "--join"},
      {{"--join", "h:port/K7M2QX"}, "--join"},
      {{"--join", "[::1/K7M2QX"}, "--join"},
      {{"--join", ":7505/K7M2QX"}, "--join"},
      // An empty value never takes the next option for its own.
      {{"--screenshot", "", "--text-dump", "out.txt"}, "--screenshot"},
      {{"--seed", "", "--headless"}, "--seed"},
      {{"--sound-log", "", "trace"}, "--sound-log"},
      {{"--scale", "", "--mute"}, "--scale"},
      {{"--version=3"}, "--version"},
      {{"--help=yes"}, "--help"},
      {{"--mute=0"}, "--mute"},
      {{"--fullscreen=1"}, "--fullscreen"},
      {{"--volume", "101"}, "--volume"},
      {{"--volume=-1"}, "--volume"},
      {{"--volume", "loud"}, "--volume"},
      // One reading of a number for all: digits only.
      {{"--scale", "0x10"}, "'0x10'"},
      {{"--scale", "+5"}, "'+5'"},
      {{"--scale", " 5"}, "' 5'"},
      {{"--scale", "5 "}, "'5 '"},
      {{"--scale", "Auto"}, "'Auto'"},
      {{"--volume", "0x10"}, "'0x10'"},
      {{"--volume=+5"}, "'+5'"},
      {{"--volume", " 5"}, "' 5'"},
      {{"--seed", "+5"}, "'+5'"},
      {{"--seed", " 5"}, "' 5'"},
      {{"--seed", "0x10"}, "'0x10'"},
      {{"--keys", "a", "--keys=b"}, "--keys"},
      {{"--skill", "0"}, "--skill"},
      {{"--skill=6"}, "--skill"},
      {{"--skill", "hard"}, "--skill"},
      {{"--host", "--skill", "3"}, "network plays level 1"},
      {{"--join", "h/K7M2QX", "--skill=5"}, "network plays level 1"},
  };
  for (const RefusedCase& c : cases) {
    const Parsed p = Parse(c.args);
    std::string line;
    for (const std::string& a : c.args) line += "[" + a + "]";
    // The shape shared by all refusals: code 2, the program's name in front, the fault named, one
    // line, and nothing on stdout, so that output sent to a file does not pick up the message.
    EXPECT_EQ(p.code, 2) << line;
    EXPECT_EQ(p.err.rfind("dskduel: ", 0), 0u) << line << ": " << p.err;
    EXPECT_NE(p.err.find(c.mentioned), std::string::npos) << line << ": " << p.err;
    // The first newline must be the last character. With empty text both sides would be npos and
    // agree; the check for the "dskduel: " prefix catches that.
    EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << "one line: " << p.err;
    EXPECT_EQ(p.out, "") << line;
  }
}

// Parsing stops at the request: "--bogus-after-help" stands behind it and would be refused with 2
// on its own, yet the code is 0 and stderr stays empty. The word before it brings no complaint
// either.
TEST(Options, HelpAndVersionEndAtOnceWithCode0) {
  for (const char* ask : {"--help", "-h"}) {
    const Parsed help = Parse({"trace", ask, "--bogus-after-help"});
    EXPECT_EQ(help.code, 0) << ask;
    for (const char* option : {"--headless",  "--keys",
                               "--seed",      "--screenshot",
                               "--text-dump", "--sound-log",
                               "--scale",     "--fullscreen",
                               "--mute",      "--volume",
                               "--version",   "--host",
                               "--join",      "--bind",
                               "trace",       "maccheat",
                               "MACCHEAT",    "first two words",
                               "Alt+Enter",   "PrtSc",
                               "Ctrl+Break",  "closing the window",
                               "Exit codes",  "255",
                               "Examples"}) {
      EXPECT_NE(help.out.find(option), std::string::npos) << ask << ": " << option;
    }
    // These pieces are tied to the layout. The leading newline and two spaces demand an entry at
    // the start of its own line, and the space after "N" or "[PORT]" shows that the value is part
    // of the entry, which a mention in running text would not satisfy.
    for (const char* line :
         {"\n  4 ", "\n  --scale N ", "\n  --host [PORT] ", "Every argument after -- is a word"}) {
      EXPECT_NE(help.out.find(line), std::string::npos) << ask << ": " << line;
    }
    EXPECT_EQ(help.err, "") << ask;
  }

  const Parsed version = Parse({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "dskduel 1.0\n");
}

// What a line of the manual page shows: a macro's arguments (quoted ones
// whole) set side by side, without the font changes and with "\-" as '-'.
std::string ManualText(const std::string& line) {
  std::string joined;
  // The text up to the first space is the macro's name and is skipped; a line without a space has
  // no arguments and yields an empty string.
  std::size_t i = line.find(' ');
  bool quoted = false;
  // Unquoted spaces only separate arguments, which the macro sets without a gap, so they are
  // dropped, while quoted ones are kept. A line such as .BR \-h ", " \-\-help therefore becomes
  // "-h, --help": the comma and its space survive because they stand in quotes, and the quotes
  // themselves are not copied.
  for (i = i == std::string::npos ? line.size() : i + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && i + 1 < line.size() && line[i + 1] == 'f') {
      // Two steps here and one from the loop pass over the backslash, the f and the font's letter.
      // This counts on one-letter font names; a longer form would leave its rest in the text.
      i += 2;  // \fB, \fI, \fR
    } else if (c == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
      joined += '-';
      ++i;
    } else if (c != ' ' || quoted) {
      joined += c;
    }
  }
  return joined;
}

// The manual page is written by hand; its options and exit codes are held to
// the program's: the same options in the same order, each with the same value,
// and the same exit codes.
TEST(Options, TheManualPageListsTheOptionsAndExitCodesTheProgramHas) {
  std::istringstream page(Slurp(DD_SOURCE_DIR "/docs/dskduel.6"));
  std::vector<std::string> options;
  std::vector<std::string> codes;
  std::string section;
  std::string line;
  // True while the line at hand directly follows a ".TP", which makes it the heading of an entry.
  // It is updated last in the loop, so the ".TP" line itself is not collected but the one after it
  // is.
  bool tag = false;
  while (std::getline(page, line)) {
    // Skips the four characters of ".SH ". The names compared below must match the page's headings
    // exactly, so renaming a section there would leave its list empty here.
    if (line.rfind(".SH ", 0) == 0) section = line.substr(4);
    if (tag && section == "OPTIONS") options.push_back(ManualText(line));
    if (tag && section == "EXIT STATUS") codes.push_back(ManualText(line));
    tag = line == ".TP";
  }
  // The expected side comes from the program's own tables, so a new option or exit code fails this
  // test until the page has it in the same place. For exit codes just the number is compared: the
  // heading of such an entry must hold nothing else, and the wording of its meaning is not
  // checked.
  std::vector<std::string> expectedOptions;
  for (const OptionInfo& option : OptionTable()) expectedOptions.push_back(OptionSynopsis(option));
  std::vector<std::string> expectedCodes;
  for (const ExitCodeInfo& exit : ExitCodeTable())
    expectedCodes.push_back(std::to_string(exit.code));
  EXPECT_EQ(options, expectedOptions);
  EXPECT_EQ(codes, expectedCodes);
}

}  // namespace
