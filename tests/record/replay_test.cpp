// Kept matches: the replay file written and read, --record then --replay giving
// the same run back however it ended, malformed files refused naming the line,
// and the player's keyboard during a replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/key_script.h"
#include "machine/program_exit.h"
#include "record/replay_file.h"
#include "record/replay_host.h"
#include "support/key_codes.h"
#include "support/sound_events.h"
#include "support/whole_program.h"
#include "support/x_session.h"

using namespace std::string_literals;

namespace {

// Keys are compared as script text, so a mismatch prints readable escapes such as \r.
std::string Script(const std::vector<HostKey>& keys) { return EncodeKeyScript(keys); }

// Binary mode keeps the CR, NUL and newline bytes of the test texts exactly as given. The
// temporary stream is closed at the end of the statement, so the text is on disk before a program
// run opens it.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A replay file without its comment lines.
std::string WithoutComments(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::string kept;
  while (std::getline(lines, line)) {
    // rfind with position 0 matches only at the very start, so a # further along a line, for
    // instance inside a word, does not drop it. Each kept line gets a newline back, whether or not
    // the last one had it.
    if (line.rfind("#", 0) != 0) kept += line + "\n";
  }
  return kept;
}

// The bytes run over the full range 0 to 255, newline, NUL and invalid UTF-8 included, so a word
// made here cannot be written to a text file without escapes. Length 0 gives an empty word, which
// must survive too.
std::string RandomBytes(std::mt19937& random, std::size_t length) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(random() & 0xFF);
  return bytes;
}

void ExpectSameReplay(const Replay& back, const Replay& replay, const std::string& label) {
  EXPECT_EQ(back.game, replay.game) << label;
  EXPECT_EQ(back.seed, replay.seed) << label;
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both lists on a mismatch, with words
  // of thousands of raw bytes.
  EXPECT_TRUE(back.words == replay.words) << label << ": the words differ";
  EXPECT_EQ(Script(back.keys), Script(replay.keys)) << label;
  std::vector<uint32_t> waits = replay.waits;
  // A replay may list fewer waits than keys, and the reader gives one wait for each key, the
  // unlisted ones being 0. With 4 waits and 6 keys the expected list is those 4 followed by 0, 0.
  waits.resize(replay.keys.size(), 0);
  EXPECT_EQ(back.waits, waits) << label;
  EXPECT_EQ(back.screen, replay.screen) << label;
}

// Whatever --record is given, --replay reads back: words of every byte and any
// length (a long one goes on in word+ lines), keys of every code, any waits.
TEST(ReplayFile, WhatIsWrittenReadsBackTheSame) {
  Replay fixed;
  fixed.game = "1.0";
  fixed.seed = 4294967295u;
  // The words sit at the edges of the format: one that looks like an escape but is plain text, one
  // that is not UTF-8, a single blank, an empty one, and ones long enough, raw or escaped, to need
  // splitting over several lines.
  fixed.words = {"trace",
                 "a b",
                 "\\x41",
                 "\xFF\x01",
                 " ",
                 "",
                 std::string(5000, 'a'),
                 std::string(3000, '\t'),
                 std::string(1025, ' ')};
  // This word holds a newline and a CR, which have to be escaped or they would end its line early.
  std::string everyByte;
  for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
  fixed.words.push_back(everyByte);
  fixed.keys = ScriptKeys("c9\\r45\\r\\x00\\x48\\B \\e");
  // The cast wraps at 256, so 0 to 255 give each code once and 256 to 299 repeat the codes 0 to
  // 43. It also makes the key list long enough to need several keys lines.
  for (int i = 0; i < 300; ++i) {
    fixed.keys.push_back(HostKey{HostKey::Kind::Char, static_cast<uint8_t>(i)});
  }
  // Four waits for more than 300 keys: the largest 32-bit value must not overflow, and the keys
  // from the fifth on must read back with 0.
  fixed.waits = {4294967295u, 0, 1, 250};
  fixed.screen = 0xFEDCBA9876543210ull;

  std::vector<Replay> replays = {fixed};
  // The fixed seed gives the same 200 replays on each run of a build, so the number in a failure's
  // label finds the failing one again.
  std::mt19937 random(23);
  for (int n = 0; n < 200; ++n) {
    Replay r;
    // About half the replays keep an empty game version, which must read back empty.
    if (random() % 2 != 0) {
      r.game = std::to_string(random() % 10) + "." + std::to_string(random() % 100);
    }
    r.seed = static_cast<uint32_t>(random());
    for (std::size_t w = random() % 4; w > 0; --w) {
      // About one word in eight may be up to 6999 bytes long, which forces word+ lines. The others
      // have 0 to 11 bytes, so empty words come up often.
      r.words.push_back(RandomBytes(random, random() % 8 == 0 ? random() % 7000 : random() % 12));
    }
    for (std::size_t k = random() % 200; k > 0; --k) {
      const bool isBreak = random() % 50 == 0;
      r.keys.push_back(HostKey{isBreak ? HostKey::Kind::Break : HostKey::Kind::Char,
                               isBreak ? uint8_t{0} : static_cast<uint8_t>(random())});
      // Keys that skip this step leave a gap that the next resize fills with its own value: if key
      // 2 is skipped and key 3 draws 50, both get 50. Keys skipped at the end stay without a wait,
      // so the list can be shorter than the keys.
      if (random() % 3 != 0) {
        r.waits.resize(r.keys.size(), random() % 2 == 0 ? 0 : static_cast<uint32_t>(random()));
      }
    }
    // The generator gives 32 bits at a time, so two draws make up the 64-bit hash. Without a draw
    // the replay keeps no screen, and that absence must read back as well.
    if (random() % 2 != 0) r.screen = (uint64_t{random()} << 32) | random();
    replays.push_back(r);
  }

  for (std::size_t n = 0; n < replays.size(); ++n) {
    const std::string label = "replay " + std::to_string(n);
    const std::string text = FormatReplay(replays[n], {"a comment", ""});
    // The writer uses version 2 even for a replay with no waits, game or screen.
    EXPECT_EQ(text.rfind("dskduel-replay 2\n", 0), 0u) << label;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // The reader refuses longer lines, so the writer has to split before this limit. It is the
      // escaped line that counts: a word of 1500 bytes can take several times as many characters
      // once it is escaped.
      EXPECT_LE(line.size(), kReplayMaxLine) << label;
      if (line.rfind("keys", 0) == 0) {
        EXPECT_LE(line.size(), 200u) << "keys stay short enough to read: " << line;
      }
    }
    Replay back;
    std::string error;
    // ASSERT rather than EXPECT, since after a refusal there is nothing in back worth comparing.
    ASSERT_TRUE(ParseReplay(text, back, error)) << label << ": " << error;
    ExpectSameReplay(back, replays[n], label);
  }

  // Saved by an editor with CR LF line ends and blank lines between, it reads the same.
  std::string crlf;
  for (const char c : FormatReplay(fixed)) {
    // One newline becomes two CR LF pairs, that is, the line's own end and a blank line after it.
    // Only real line ends are touched, so the newline inside everyByte survives only because the
    // writer escapes it.
    crlf += c == '\n' ? std::string("\r\n\r\n") : std::string(1, c);
  }
  Replay back;
  std::string error;
  ASSERT_TRUE(ParseReplay(crlf, back, error)) << error;
  ExpectSameReplay(back, fixed, "CR LF");
}

// The computer's level: level 1 writes no line and reads back as 1.
TEST(ReplayFile, TheLevelIsWrittenOnlyWhenItIsNotTheFirst) {
  Replay replay;
  replay.game = "1.0";
  replay.seed = 4294967295u;
  replay.words = {"trace"};
  Replay back;
  std::string error;
  ASSERT_TRUE(ParseReplay(FormatReplay(replay), back, error)) << error;
  EXPECT_EQ(back.skill, 1) << "a file without a skill line plays level 1";
  // The search starts with the newline before the line, so the same letters inside another line
  // cannot match.
  EXPECT_EQ(FormatReplay(replay).find("\nskill "), std::string::npos)
      << "level 1 writes no skill line";
  replay.skill = 4;
  const std::string text = FormatReplay(replay);
  // The match runs over three lines and so fixes their order too: seed, then skill, then the
  // words.
  EXPECT_NE(text.find("\nseed 4294967295\nskill 4\nword trace\n"), std::string::npos) << text;
  // back still holds level 1 from the first parse, so this also shows that parsing replaces an
  // earlier level.
  ASSERT_TRUE(ParseReplay(text, back, error)) << error;
  EXPECT_EQ(back.skill, 4);
}

// A file's text, the line number the refusal must name, counted from 1, and a piece of the message
// that tells this fault from the others.
struct Malformed {
  std::string text;
  int line;
  std::string mentioned;
};

TEST(ReplayFile, AMalformedFileIsRefusedWith2NamingTheLine) {
  const std::string head = "dskduel-replay 1\nseed 7\n";
  const std::string head2 = "dskduel-replay 2\nseed 7\n";
  const std::vector<Malformed> cases = {
      {"", 1, "empty"},
      {"dskduel replay 1\nseed 7\n", 1, "not a replay file"},
      {"seed 7\ndskduel-replay 1\n", 1, "not a replay file"},
      {"dskduel-replay 3\nseed 7\n", 1, "version '3'"},
      {"dskduel-replay\nseed 7\n", 1, "version ''"},
      {"dskduel-replay 1\n", 2, "without a seed"},
      {head + "keys c9\\q\n", 3, "unknown escape \\q"},
      {head + "keys c9\\x4\n", 3, "two hex digits"},
      {head + "word tr\\Bace\n", 3, "Ctrl-Break"},
      {head + "keys " + std::string(5000, 'a') + "\n", 3, "longer than 4096"},
      {head + "keys c9\0\\r\n"s, 3, "not UTF-8 text"},
      {head + "keys \xC3\x28\n", 3, "not UTF-8 text"},
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, 1, "not UTF-8 text"},
      {head + "seed 8\n", 3, "a second seed"},
      {"dskduel-replay 1\nseed -1\n", 2, "whole number"},
      {"dskduel-replay 1\nseed 4294967296\n", 2, "whole number"},
      {"dskduel-replay 1\nseed\n", 2, "whole number"},
      {head + "\n# fine\nspeed 9\n", 5, "unknown line 'speed 9'"},
      // Version 1 knows no times, versions, hashes or word+ lines.
      {head + "keys a\nwaits 5\n", 4, "unknown line 'waits 5'"},
      {head + "screen 0123456789abcdef\n", 3, "unknown line 'screen"},
      {head2 + "keys ab\nwaits 5\n", 4, "1 waits for 2 keys"},
      {head2 + "keys ab\nwaits 5 6 7\n", 4, "3 waits for 2 keys"},
      {head2 + "waits 5\n", 3, "must follow its keys line"},
      {head2 + "keys ab\nword x\nwaits 1 2\n", 5, "must follow its keys line"},
      {head2 + "keys ab\nwaits 1 2\nwaits 1 2\n", 5, "must follow its keys line"},
      {head2 + "keys a\nwaits -1\n", 4, "whole number of milliseconds"},
      {head2 + "keys a\nwaits 4294967296\n", 4, "whole number of milliseconds"},
      {head2 + "keys ab\nwaits 1  2\n", 4, "whole number of milliseconds"},
      {head2 + "word+ x\n", 3, "must follow a word line"},
      {head2 + "word a\nkeys b\nword+ x\n", 5, "must follow a word line"},
      {head2 + "word a\\q\n", 3, "unknown escape \\q"},
      {head2 + "screen 12345\n", 3, "16 hexadecimal digits"},
      {head2 + "screen 0123456789abcdeg\n", 3, "16 hexadecimal digits"},
      {head2 + "screen 0123456789abcdef\nscreen 0123456789abcdef\n", 4, "a second screen"},
      {head2 + "game\n", 3, "names no version"},
      {head2 + "game 1\ngame 2\n", 4, "a second game line"},
      {head + "skill 0\n", 3, "level from 1 to 5"},
      {head + "skill 6\n", 3, "level from 1 to 5"},
      {head + "skill 33\n", 3, "level from 1 to 5"},
      {head + "skill\n", 3, "level from 1 to 5"},
      {head + "skill 2\nskill 2\n", 4, "a second skill"},
  };
  const std::string dir = FreshDir("replay-malformed");
  const std::string path = dir + "/bad.ddr";
  const std::string screenshot = dir + "/never.png";
  for (const Malformed& c : cases) {
    WriteFile(path, c.text);
    const Outcome o = Dskduel({"--headless", "--replay", path, "--screenshot", screenshot});
    // PrintToString shows NUL and other unprintable bytes as escapes, and 60 characters are enough
    // to tell the cases apart without printing the 5000 letters.
    const std::string label = ::testing::PrintToString(c.text.substr(0, 60));
    EXPECT_EQ(o.code, 2) << label;
    EXPECT_NE(o.err.find("replay '" + path + "' line " + std::to_string(c.line) + ": "),
              std::string::npos)
        << label << " -> " << o.err;
    EXPECT_NE(o.err.find(c.mentioned), std::string::npos) << label << " -> " << o.err;
    // The message may quote the bad line, so this also checks that no line break from the file
    // gets into it.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << "one line: " << o.err;
    // All cases share this one path and nothing removes it, so if one case did run and write it,
    // the cases after it would fail here too. Look at the first failure.
    EXPECT_FALSE(std::filesystem::exists(screenshot)) << label << ": refused before the run";
  }
  // A file that cannot be opened has no line to name, so it gets another message but the same exit
  // code 2.
  const Outcome missing = Dskduel({"--headless", "--replay", dir + "/nothing.ddr"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("cannot read the replay"), std::string::npos) << missing.err;
}

TEST(ReplayFile, AReplayBringsItsOwnSeedWordsAndKeys) {
  const std::string dir = FreshDir("replay-options");
  WriteFile(dir + "/r.ddr", "dskduel-replay 1\nseed 7\n");
  // The first element spells out its type because the type of the whole list is deduced from it;
  // the plain braces after it then convert. Each option is tried alone, so none is refused merely
  // because of another.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--seed", "3"}, {"--keys", "c"}, {"trace"}, {"--skill", "2"}}) {
    std::vector<std::string> full = {"--headless", "--replay", dir + "/r.ddr"};
    full.insert(full.end(), args.begin(), args.end());
    const Outcome o = Dskduel(full);
    EXPECT_EQ(o.code, 2) << args.front();
    EXPECT_NE(o.err.find("--replay"), std::string::npos) << o.err;
  }
}

// The exit code holds for both the recorded run and its replay: here 0 is a match played to its
// end, 1 is Esc, and 255 is Ctrl-Break or a script that ran out of keys.
struct Ending {
  const char* what;
  std::vector<std::string> words;
  std::string keys;
  int code;
};

// Recorded, replayed and recorded again: the replay leaves exactly the files the
// recorded run left, ends the same way, and keeps the same match.
TEST(RecordAndReplay, EveryEndingComesBackTheSame) {
  const std::vector<Ending> endings = {
      // The closing screen's key is seen, not read: the replay needs it to end with 0.
      {"a whole demo match", {}, "d1\\r\\r\\r", 0},
      {"a whole match with a word, typed fields and Backspace",
       {"trace"},
       "c1\\r4\\b45\\r50\\r\\r\\r60\\r70\\r\\r\\r\\r\\r",
       0},
      {"Esc at the angle", {"maccheat"}, "c3\\r\\e", 1},
      {"Ctrl-Break at the velocity", {}, "t3\\r30\\r\\B", 255},
      {"Ctrl-Break during the closing screen", {}, "d1\\r\\r\\B", 0},
      {"the keys run out", {"trace"}, "t3\\r30\\r40\\r", 255},
      {"extended keys after the instructions", {}, "ix\\x00\\x48\\e", 255},
  };
  const std::string dir = FreshDir("replay-round-trip");
  for (const Ending& e : endings) {
    // Both runs write the same three kinds of file under different tags, "a" for the recording and
    // "b" for the replay, so they can be compared pair by pair.
    const auto files = [&](const std::string& tag) {
      return std::vector<std::string>{"--screenshot", dir + "/" + tag + ".png",
                                      "--text-dump",  dir + "/" + tag + ".txt",
                                      "--sound-log",  dir + "/" + tag + ".log"};
    };
    std::vector<std::string> recordArgs = {"--headless", "--seed",          "11", "--keys", e.keys,
                                           "--record",   dir + "/match.ddr"};
    recordArgs.insert(recordArgs.end(), e.words.begin(), e.words.end());
    const std::vector<std::string> a = files("a");
    recordArgs.insert(recordArgs.end(), a.begin(), a.end());
    const Outcome recorded = Dskduel(recordArgs);
    EXPECT_EQ(recorded.code, e.code) << e.what << ": " << recorded.err;

    // No seed, keys or words are passed here, since --replay refuses them: all of them have to
    // come from match.ddr. Recording during the replay gives again.ddr for the comparison below.
    std::vector<std::string> replayArgs = {"--headless", "--replay", dir + "/match.ddr", "--record",
                                           dir + "/again.ddr"};
    const std::vector<std::string> b = files("b");
    replayArgs.insert(replayArgs.end(), b.begin(), b.end());
    const Outcome replayed = Dskduel(replayArgs);
    EXPECT_EQ(replayed.code, e.code) << e.what << ": " << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out) << e.what;
    for (const char* ext : {".png", ".txt", ".log"}) {
      const std::string first = Slurp(dir + "/a" + ext);
      // Without this check two runs that both left an empty file would count as equal.
      EXPECT_FALSE(first.empty()) << e.what << ext;
      EXPECT_TRUE(first == Slurp(dir + "/b" + ext)) << e.what << ": the " << ext << " files differ";
    }
    const std::string match = Slurp(dir + "/match.ddr");
    EXPECT_NE(match.find("\nseed 11\n"), std::string::npos) << match;
    // Comment lines are left out because they are not part of the match; seed, words, keys, waits
    // and screen still have to agree line by line.
    EXPECT_EQ(WithoutComments(match), WithoutComments(Slurp(dir + "/again.ddr"))) << e.what;
    EXPECT_NE(match.find("exit code " + std::to_string(e.code)), std::string::npos) << match;
  }
}

// A demo at level 5 plays another match than at level 1, so the replay keeps the
// level and plays it again exactly.
TEST(RecordAndReplay, TheLevelTravelsWithTheMatch) {
  const std::string dir = FreshDir("replay-skill");
  const std::string keys = "d3\\r\\r\\r";
  const Outcome recorded =
      Dskduel({"--headless", "--seed", "5", "--skill", "5", "--keys", keys, "--record",
               dir + "/m.ddr", "--sound-log", dir + "/a.log", "--screenshot", dir + "/a.png"});
  ASSERT_EQ(recorded.code, 0) << recorded.err;
  EXPECT_NE(Slurp(dir + "/m.ddr").find("\nseed 5\nskill 5\n"), std::string::npos)
      << Slurp(dir + "/m.ddr");
  const Outcome replayed = Dskduel({"--headless", "--replay", dir + "/m.ddr", "--sound-log",
                                    dir + "/b.log", "--screenshot", dir + "/b.png"});
  ASSERT_EQ(replayed.code, 0) << replayed.err;
  EXPECT_TRUE(Slurp(dir + "/a.log") == Slurp(dir + "/b.log"));
  EXPECT_TRUE(Slurp(dir + "/a.png") == Slurp(dir + "/b.png"));

  // The control run: same seed and keys but no --skill, hence level 1. If the program ignored the
  // level, the comparisons above would still pass, and only this one would fail.
  const Outcome first =
      Dskduel({"--headless", "--seed", "5", "--keys", keys, "--sound-log", dir + "/c.log"});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_FALSE(Slurp(dir + "/a.log") == Slurp(dir + "/c.log")) << "level 5 must play another match";
}

TEST(RecordAndReplay, AMatchSeededFromTheClockKeepsItsSeed) {
  const std::string dir = FreshDir("replay-clock-seed");
  const std::string keys = "c3\\r45\\r50\\r55\\r60\\r";
  const Outcome recorded = Dskduel(
      {"--headless", "--keys", keys, "--record", dir + "/m.ddr", "--screenshot", dir + "/a.png"});
  // A second run with the same keys, needed only for its seed. It follows the first at once, so
  // the seeds must differ even for runs started close together.
  const Outcome second = Dskduel({"--headless", "--keys", keys, "--record", dir + "/n.ddr"});
  EXPECT_EQ(recorded.code, 255);
  Replay first;
  Replay other;
  std::string error;
  ASSERT_TRUE(LoadReplay(dir + "/m.ddr", first, error)) << error;
  ASSERT_TRUE(LoadReplay(dir + "/n.ddr", other, error)) << error;
  EXPECT_NE(first.seed, other.seed) << "two runs without --seed get two seeds";
  // The equal screenshots show that the seed in the file is the one the first run really played
  // with, not one drawn again when the file was written.
  const Outcome replayed =
      Dskduel({"--headless", "--replay", dir + "/m.ddr", "--screenshot", dir + "/b.png"});
  EXPECT_EQ(replayed.code, 255);
  EXPECT_NE(replayed.err.find("the replay's keys are used up"), std::string::npos) << replayed.err;
  EXPECT_TRUE(Slurp(dir + "/a.png") == Slurp(dir + "/b.png"));
}

// The words the game was given, however long, come back from its own file.
TEST(RecordAndReplay, WhatRecordWritesReplayReads) {
  const std::string dir = FreshDir("replay-long-words");
  // The Esc ends both the recorded run and the replay with code 1, so a replay that lost its keys
  // would show in the exit code.
  const std::string keys = "c3\\r45\\r\\e";
  // A word of tabs only reaches the game through a replay file, with raw tabs.
  WriteFile(dir + "/tabs.ddr", "dskduel-replay 1\nseed 3\nword " + std::string(3000, '\t') +
                                   "\nword trace\nkeys " + keys + "\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"a word of 5,000 characters",
       {"--seed", "3", "--keys", keys, std::string(5000, 'x'), "trace"}},
      {"a replayed word of 3,000 tabs", {"--replay", dir + "/tabs.ddr"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--record", dir + "/m.ddr", "--screenshot",
                                     dir + "/a.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome recorded = Dskduel(args);
    EXPECT_EQ(recorded.code, 1) << c.what << ": " << recorded.err;
    const Outcome replayed =
        Dskduel({"--headless", "--replay", dir + "/m.ddr", "--screenshot", dir + "/b.png"});
    EXPECT_EQ(replayed.code, 1) << c.what << ": " << replayed.err;
    EXPECT_TRUE(Slurp(dir + "/a.png") == Slurp(dir + "/b.png")) << c.what;
    Replay kept;
    std::string error;
    ASSERT_TRUE(LoadReplay(dir + "/m.ddr", kept, error)) << c.what << ": " << error;
    // The long word may be spread over word+ lines, but they must be joined again: exactly two
    // words come back, the long one first and "trace" second. Pieces read as words of their own
    // would raise the count.
    ASSERT_EQ(kept.words.size(), 2u) << c.what;
    EXPECT_GE(kept.words[0].size(), 3000u) << c.what;
  }
}

// A replay whose last screen is not the recorded one says so and ends with 5;
// one that ends where it was recorded, or keeps no screen, ends as the game does.
TEST(RecordAndReplay, AReplayThatPlaysDifferentlySaysSo) {
  const std::string dir = FreshDir("replay-differs");
  const Outcome recorded =
      Dskduel({"--headless", "--seed", "8", "--keys", "d1\\r\\r\\r", "--record", dir + "/m.ddr"});
  ASSERT_EQ(recorded.code, 0) << recorded.err;
  const std::string text = Slurp(dir + "/m.ddr");
  ASSERT_NE(text.find("\ngame "), std::string::npos) << text;
  const std::size_t screen = text.find("\nscreen ");
  ASSERT_NE(screen, std::string::npos) << text;
  // screenLine below is cut from here to the end of the text, so it is a single line only if
  // nothing follows the screen's hash.
  ASSERT_EQ(text.find('\n', screen + 1), text.size() - 1) << "the file ends with the screen's hash";

  // Changes the first match only and returns the text as it was, with a failed expectation, when
  // there is none. The patterns start with a newline so that they match only at the start of a
  // line.
  const auto replace = [&](const std::string& from, const std::string& to) {
    std::string changed = text;
    const std::size_t at = changed.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? changed : changed.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string file;
    int code;
    std::string said;  // "" when nothing is said
  };
  const std::size_t gameAt = text.find("\ngame ");
  // This piece starts with the newline before the line and stops short of the one after it, so its
  // replacement has no newline at the end. screenLine does include the final newline, so its
  // replacement has to supply one.
  const std::string gameLine = text.substr(gameAt, text.find('\n', gameAt + 1) - gameAt);
  const std::string screenLine = text.substr(screen);
  // The hash decides, not the version: a match from 0.9-old that ends on the same screen passes
  // without a word, and the versions are named only once the screens differ. Changing the seed
  // leaves the recorded hash in place, so another match is played against it. Replacing screenLine
  // by a bare newline keeps the end of the line before it.
  const std::vector<Case> cases = {
      {"as recorded", text, 0, ""},
      {"another build's match", replace(screenLine, "\nscreen 0123456789abcdef\n"), 5,
       "ends on another screen than the one recorded"},
      {"another seed", replace("\nseed 8\n", "\nseed 9\n"), 5,
       "it was not the recorded match (exit code 5)"},
      {"recorded by another version", replace(gameLine, "\ngame 0.9-old"), 0, ""},
      {"another version that plays differently",
       replace(gameLine + "\nseed 8\n", "\ngame 0.9-old\nseed 9\n"), 5,
       "recorded by dskduel 0.9-old, played by "},
      {"no screen kept", replace(screenLine, "\n"), 0, ""},
  };
  for (const Case& c : cases) {
    WriteFile(dir + "/r.ddr", c.file);
    const Outcome o =
        Dskduel({"--headless", "--replay", dir + "/r.ddr", "--screenshot", dir + "/r.png"});
    EXPECT_EQ(o.code, c.code) << c.what << ": " << o.err;
    if (c.said.empty()) {
      EXPECT_EQ(o.err, "") << c.what;
    } else {
      EXPECT_NE(o.err.find(c.said), std::string::npos) << c.what << ": " << o.err;
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << "one line: " << o.err;
    }
    EXPECT_TRUE(std::filesystem::exists(dir + "/r.png"))
        << c.what << ": the files are still written";
    // Removed so that the next case cannot pass on the picture left by this one.
    std::filesystem::remove(dir + "/r.png");
  }
}

// Headless, the waits move only the virtual clock: the run is the same match
// at the same speed, later by exactly the waits, and a file without waits (or
// of version 1) plays byte for byte as its keys typed ahead.
TEST(RecordAndReplay, AHeadlessReplayWaitsOnTheVirtualClock) {
  const std::string dir = FreshDir("replay-waits");
  const std::string keys = "c3\\r45\\r50\\r";
  // The baseline: the same seed and keys typed ahead, with no waits. The keys run out at a key
  // wait, hence 255.
  const Outcome typed = Dskduel({"--headless", "--seed", "6", "--keys", keys, "--screenshot",
                                 dir + "/typed.png", "--sound-log", dir + "/typed.log"});
  ASSERT_EQ(typed.code, 255);
  const std::string body = "seed 6\nkeys c3\\r\n";
  WriteFile(dir + "/v1.ddr", "dskduel-replay 1\n" + body + "keys 45\\r\nkeys 50\\r\n");
  WriteFile(dir + "/v2.ddr", "dskduel-replay 2\n" + body + "keys 45\\r\nkeys 50\\r\n");
  WriteFile(dir + "/timed.ddr", "dskduel-replay 2\n" + body +
                                    "waits 1200 0 300\nkeys 45\\r\nwaits 0 0 0\n" +
                                    "keys 50\\r\nwaits 2000 40 5\n");
  // All three must show the same final picture and the same sound events. Only v1 and v2 are
  // compared byte for byte further down, because the waits move the times in the log of "timed".
  for (const char* name : {"v1", "v2", "timed"}) {
    const std::string base = dir + "/" + name;
    const Outcome o =
        Dskduel({"--headless", "--replay", base + ".ddr", "--screenshot", base + ".png",
                 "--sound-log", base + ".log", "--record", base + "-again.ddr"});
    EXPECT_EQ(o.code, 255) << name << ": " << o.err;
    EXPECT_TRUE(Slurp(base + ".png") == Slurp(dir + "/typed.png")) << name << ": the same match";
    EXPECT_EQ(SoundEvents(Slurp(base + ".log")), SoundEvents(Slurp(dir + "/typed.log"))) << name;
  }
  EXPECT_EQ(Slurp(dir + "/v1.log"), Slurp(dir + "/typed.log"));
  EXPECT_EQ(Slurp(dir + "/v2.log"), Slurp(dir + "/typed.log"));
  // Each sound comes later by the waits of the keys before it: the last by all of them.
  const auto endMs = [](const std::string& log) {
    // Starting at size - 2 steps over the newline that ends the log, so this finds the one before
    // the last line, and stoull reads the time at that line's start. In a log of one line rfind
    // gives npos, and npos + 1 wraps to 0, the start of the text.
    const std::size_t last = log.rfind('\n', log.size() - 2);
    return std::stoull(log.substr(last + 1));
  };
  // The waits listed in timed.ddr add up to 3545 ms, the zeros adding nothing. An exact sum shows
  // that no wait is lost, counted twice or stretched.
  EXPECT_EQ(endMs(Slurp(dir + "/timed.log")),
            endMs(Slurp(dir + "/typed.log")) + 1200 + 300 + 2000 + 40 + 5);
  // Kept again, the replay keeps the waits it was given.
  const std::string again = WithoutComments(Slurp(dir + "/timed-again.ddr"));
  // The middle keys line has no waits line after it, although timed.ddr gave it "waits 0 0 0": a
  // group whose waits are all zero is written without one and reads back as zeros.
  EXPECT_NE(again.find("\nkeys c3\\r\nwaits 1200 0 300\nkeys 45\\r\nkeys 50\\r\nwaits 2000 40 5\n"),
            std::string::npos)
      << again;
}

// The player's own keys during a replay: the host below plays the keyboard.
TEST(ReplayHost, ThePlayersKeysOnlyEndTheReplay) {
  struct Case {
    const char* typed;
    HostInterrupt ending;  // Nothing: the replay plays to its last key
  };
  const std::vector<Case> cases = {
      {"", HostInterrupt::Nothing},           {"xy\\r5", HostInterrupt::Nothing},
      {"\\x00\\x1B", HostInterrupt::Nothing},  // a scan code equal to Esc's is not Esc
      {"ab\\e", HostInterrupt::Esc},          {"\\e", HostInterrupt::Esc},
  };
  // Shared by all the cases and read once after the loop, so it shows that the note was given, not
  // in which case.
  std::string notes;
  for (const Case& c : cases) {
    // The inner HeadlessHost stands for the player's keyboard and holds the typed keys, while
    // "c9\r" is what the replay itself gives. The empty list means no recorded waits.
    ReplayHost host(std::make_unique<HeadlessHost>(ScriptKeys(c.typed)), ScriptKeys("c9\\r"), {},
                    false, [&notes](const std::string& note) { notes += note + '\n'; });
    std::string read;
    int code = -1;
    // The player's keys end the replay through Interrupted, never by throwing
    // from a call the game does not expect to end it; only a key wait with
    // nothing left to give does.
    host.Sleep(5);
    try {
      // The loop can end in two ways: WaitKey returns false once the player's Esc is seen, leaving
      // code at -1, or the wait after the replay's last key throws ProgramExit, which sets it to
      // 255.
      for (HostKey key; host.WaitKey(-1) && host.PollKey(key);) read += static_cast<char>(key.code);
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    EXPECT_EQ(host.Interrupted(), c.ending) << c.typed;
    EXPECT_EQ(code, c.ending == HostInterrupt::Nothing ? 255 : -1) << c.typed;
    // With "ab\e" nothing is read at all, so the Esc, though it comes behind two ignored keys, has
    // to take effect before the first replay key is handed over.
    EXPECT_EQ(read, c.ending == HostInterrupt::Nothing ? "c9\r" : "")
        << c.typed << ": the replay's keys, never the player's";
  }
  EXPECT_NE(notes.find("the replay's keys are used up"), std::string::npos);
}

}  // namespace
