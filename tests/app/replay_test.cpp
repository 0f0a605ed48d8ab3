// Kept matches: the replay file written and read, --record then --replay giving
// the same run back however it ended, malformed files refused naming the line,
// and the player's keyboard during a replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/replay_file.h"
#include "app/replay_host.h"
#include "platform/headless/headless_host.h"
#include "platform/key_script.h"
#include "platform/program_exit.h"
#include "support/whole_program.h"
#include "support/x_session.h"

using namespace std::string_literals;

namespace {

// A script that does not parse fails the test but does not stop it, and the caller gets whatever
// keys were read.
std::vector<HostKey> Keys(const std::string& script) {
  std::vector<HostKey> keys;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(script, keys, error)) << error;
  return keys;
}

// Key lists are compared as script text, which a failed check can print readably.
std::string Script(const std::vector<HostKey>& keys) { return EncodeKeyScript(keys); }

void WriteFile(const std::string& path, const std::string& text) {
  // Binary mode keeps CR, LF and NUL bytes as given. The temporary stream closes at the end of the
  // statement, so the file is complete before a run opens it.
  std::ofstream(path, std::ios::binary) << text;
}

// A replay file without its comment lines.
std::string WithoutComments(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::string kept;
  while (std::getline(lines, line)) {
    // Looks for the sign at position 0 alone, so a line with a '#' further on is kept. Each kept
    // line gets a newline, even a last one that had none.
    if (line.rfind("#", 0) != 0) kept += line + "\n";
  }
  return kept;
}

TEST(ReplayFile, WhatIsWrittenReadsBackTheSame) {
  Replay replay;
  // The largest seed a file may hold; one more, 4294967296, is among the malformed cases below.
  replay.seed = 4294967295u;
  // Words that plain text would spoil: one with a space inside, one that spells an escape and must
  // not come back as "A", one with bytes that are not UTF-8, and a lone space that trimming would
  // lose.
  replay.words = {"trace", "a b", "\\x41", "\xFF\x01", " "};
  std::vector<HostKey> keys = Keys("c9\\r45\\r\\x00\\x48\\B \\e");
  // The cast wraps at 256, so every byte value occurs once and 0 to 43 a second time. So many keys
  // cannot fit on one line of 200 characters, which makes the writer split them.
  for (int i = 0; i < 300; ++i) keys.push_back(HostKey{HostKey::Kind::Char, static_cast<uint8_t>(i)});
  replay.keys = keys;

  const std::string text = FormatReplay(replay, {"a comment", ""});
  // Searching backwards from position 0 can match only there, so this asks whether the text starts
  // with the header, the seed and the first word, in that order.
  EXPECT_EQ(text.rfind("dskduel-replay 1\nseed 4294967295\nword trace\n", 0), 0u) << text;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 200u) << "lines stay short enough to read: " << line;
  }

  Replay back;
  std::string error;
  ASSERT_TRUE(ParseReplay(text, back, error)) << error;
  EXPECT_EQ(back.seed, replay.seed);
  EXPECT_EQ(back.words, replay.words);
  EXPECT_EQ(Script(back.keys), Script(replay.keys));

  // Saved by an editor with CR LF line ends and blank lines between, it reads the same.
  std::string crlf;
  for (const char c : text) crlf += c == '\n' ? std::string("\r\n\r\n") : std::string(1, c);
  // back still holds the first result, so parsing must replace the old keys: if it appended, the
  // list would be twice as long and the check below would fail.
  ASSERT_TRUE(ParseReplay(crlf, back, error)) << error;
  EXPECT_EQ(Script(back.keys), Script(replay.keys));
}

// Lines count from 1, and mentioned is a piece of text the error message must contain.
struct Malformed {
  std::string text;
  int line;
  std::string mentioned;
};

TEST(ReplayFile, AMalformedFileIsRefusedWith2NamingTheLine) {
  const std::string head = "dskduel-replay 1\nseed 7\n";
  const std::vector<Malformed> cases = {
      {"", 1, "empty"},
      {"dskduel replay 1\nseed 7\n", 1, "not a replay file"},
      {"seed 7\ndskduel-replay 1\n", 1, "not a replay file"},
      {"dskduel-replay 2\nseed 7\n", 1, "version '2'"},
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
  };
  const std::string dir = FreshDir("replay-malformed");
  const std::string path = dir + "/bad.ddr";
  const std::string screenshot = dir + "/never.png";
  for (const Malformed& c : cases) {
    WriteFile(path, c.text);
    // The screenshot is asked for so that its absence shows that the game never ran.
    const Outcome o = Dskduel({"--headless", "--replay", path, "--screenshot", screenshot});
    // Control bytes are printed as escapes, and the cut at 60 keeps the case with 5000 letters
    // readable.
    const std::string label = ::testing::PrintToString(c.text.substr(0, 60));
    EXPECT_EQ(o.code, 2) << label;
    EXPECT_NE(o.err.find("replay '" + path + "' line " + std::to_string(c.line) + ": "), std::string::npos)
        << label << " -> " << o.err;
    EXPECT_NE(o.err.find(c.mentioned), std::string::npos) << label << " -> " << o.err;
    // The bad text may itself hold line ends or control bytes, yet the message has to stay on one
    // line.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << "one line: " << o.err;
    EXPECT_FALSE(std::filesystem::exists(screenshot)) << label << ": refused before the run";
  }
  // A file that cannot be opened also ends with 2, but with a message of its own.
  const Outcome missing = Dskduel({"--headless", "--replay", dir + "/nothing.ddr"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("cannot read the replay"), std::string::npos) << missing.err;
}

TEST(ReplayFile, AReplayBringsItsOwnSeedWordsAndKeys) {
  const std::string dir = FreshDir("replay-options");
  // This replay is well formed, so the refusals below come from the extra arguments.
  WriteFile(dir + "/r.ddr", "dskduel-replay 1\nseed 7\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--seed", "3"}, {"--keys", "c"}, {"trace"}}) {
    std::vector<std::string> full = {"--headless", "--replay", dir + "/r.ddr"};
    full.insert(full.end(), args.begin(), args.end());
    const Outcome o = Dskduel(full);
    EXPECT_EQ(o.code, 2) << args.front();
    EXPECT_NE(o.err.find("--replay"), std::string::npos) << o.err;
  }
}

struct Ending {
  const char* what;
  std::vector<std::string> words;
  std::string keys;
  int code;
};

// Recorded, replayed and recorded again: the replay leaves exactly the files the
// recorded run left, ends the same way, and keeps the same match.
TEST(RecordAndReplay, EveryEndingComesBackTheSame) {
  // The same key can end a run with different codes: Ctrl-Break gives 255 at the velocity but 0
  // during the closing screen. Keys that run out in mid-match give 255 as well, and Esc at the
  // angle gives 1.
  const std::vector<Ending> endings = {
      // The closing screen's key is seen, not read: the replay needs it to end with 0.
      {"a whole demo match", {}, "d1\\r\\r\\r", 0},
      {"a whole match with a word, typed fields and Backspace", {"trace"},
       "c1\\r4\\b45\\r50\\r\\r\\r60\\r70\\r\\r\\r\\r\\r", 0},
      {"Esc at the angle", {"maccheat"}, "c3\\r\\e", 1},
      {"Ctrl-Break at the velocity", {}, "t3\\r30\\r\\B", 255},
      {"Ctrl-Break during the closing screen", {}, "d1\\r\\r\\B", 0},
      {"the keys run out", {"trace"}, "t3\\r30\\r40\\r", 255},
      {"extended keys after the instructions", {}, "ix\\x00\\x48\\e", 255},
  };
  const std::string dir = FreshDir("replay-round-trip");
  for (const Ending& e : endings) {
    // Builds the output options for one run: "a" for the recorded run and "b" for the replayed
    // one. The next ending writes over the same names.
    const auto files = [&](const std::string& tag) {
      return std::vector<std::string>{"--screenshot", dir + "/" + tag + ".png", "--text-dump",
                                      dir + "/" + tag + ".txt", "--sound-log", dir + "/" + tag + ".log"};
    };
    std::vector<std::string> recordArgs = {"--headless", "--seed", "11", "--keys", e.keys,
                                           "--record", dir + "/match.ddr"};
    recordArgs.insert(recordArgs.end(), e.words.begin(), e.words.end());
    const std::vector<std::string> a = files("a");
    recordArgs.insert(recordArgs.end(), a.begin(), a.end());
    const Outcome recorded = Dskduel(recordArgs);
    EXPECT_EQ(recorded.code, e.code) << e.what << ": " << recorded.err;

    // No seed, keys or words are passed, because they come from the file and are refused beside
    // --replay. Recording is still allowed, which gives again.ddr.
    std::vector<std::string> replayArgs = {"--headless", "--replay", dir + "/match.ddr", "--record",
                                           dir + "/again.ddr"};
    const std::vector<std::string> b = files("b");
    replayArgs.insert(replayArgs.end(), b.begin(), b.end());
    const Outcome replayed = Dskduel(replayArgs);
    EXPECT_EQ(replayed.code, e.code) << e.what << ": " << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out) << e.what;
    for (const char* ext : {".png", ".txt", ".log"}) {
      const std::string first = Slurp(dir + "/a" + ext);
      // Without this check, two empty results would count as the same.
      EXPECT_FALSE(first.empty()) << e.what << ext;
      // Compared inside EXPECT_TRUE so that a failure does not print a whole picture.
      EXPECT_TRUE(first == Slurp(dir + "/b" + ext)) << e.what << ": the " << ext << " files differ";
    }
    const std::string match = Slurp(dir + "/match.ddr");
    EXPECT_NE(match.find("\nseed 11\n"), std::string::npos) << match;
    // Comments may differ between the two recordings; the header, seed, words and keys may not.
    EXPECT_EQ(WithoutComments(match), WithoutComments(Slurp(dir + "/again.ddr"))) << e.what;
    EXPECT_NE(match.find("exit code " + std::to_string(e.code)), std::string::npos) << match;
  }
}

TEST(RecordAndReplay, AMatchSeededFromTheClockKeepsItsSeed) {
  const std::string dir = FreshDir("replay-clock-seed");
  // Both runs get the same keys, so the seed is what sets them apart. The keys end before the
  // match does, hence the 255 below.
  const std::string keys = "c3\\r45\\r50\\r55\\r60\\r";
  const Outcome recorded = Dskduel({"--headless", "--keys", keys, "--record", dir + "/m.ddr",
                                    "--screenshot", dir + "/a.png"});
  const Outcome second = Dskduel({"--headless", "--keys", keys, "--record", dir + "/n.ddr"});
  EXPECT_EQ(recorded.code, 255);
  Replay first;
  Replay other;
  std::string error;
  ASSERT_TRUE(LoadReplay(dir + "/m.ddr", first, error)) << error;
  ASSERT_TRUE(LoadReplay(dir + "/n.ddr", other, error)) << error;
  // This gives the picture check its meaning: if every run had the same seed, the pictures would
  // agree even if the replay ignored the one in its file.
  EXPECT_NE(first.seed, other.seed) << "two runs without --seed get two seeds";
  const Outcome replayed = Dskduel({"--headless", "--replay", dir + "/m.ddr", "--screenshot", dir + "/b.png"});
  EXPECT_EQ(replayed.code, 255);
  EXPECT_NE(replayed.err.find("the replay's keys are used up"), std::string::npos) << replayed.err;
  // The replay was given no seed on its command line, so an equal picture means the one from the
  // clock was kept in the file and used.
  EXPECT_TRUE(Slurp(dir + "/a.png") == Slurp(dir + "/b.png"));
}

// The player's own keys during a replay: the host below plays the keyboard.
TEST(ReplayHost, ThePlayersKeysOnlyEndTheReplay) {
  struct Case {
    const char* typed;
    HostInterrupt ending;  // Nothing: the replay plays to its last key
  };
  const std::vector<Case> cases = {
      {"", HostInterrupt::Nothing},
      {"xy\\r5", HostInterrupt::Nothing},
      {"\\x00\\x1B", HostInterrupt::Nothing},  // a scan code equal to Esc's is not Esc
      {"ab\\e", HostInterrupt::Esc},
      {"\\e", HostInterrupt::Esc},
  };
  std::ostringstream err;
  for (const Case& c : cases) {
    // The inner host holds what the player types, and the second argument holds the replay's own
    // keys. The message stream is shared by the cases and outlives each host.
    ReplayHost host(std::make_unique<HeadlessHost>(Keys(c.typed)), Keys("c9\\r"), err);
    std::string read;
    // Stays -1 when no ProgramExit is thrown, which is how an ending by Esc is told from keys
    // running out.
    int code = -1;
    // The player's keys end the replay through Interrupted, never by throwing
    // from a call the game does not expect to end it; only a key wait with
    // nothing left to give does.
    host.Sleep(5);
    try {
      // With "xy\r5" typed, the loop still reads 'c', '9' and CR from the replay, and the next
      // wait throws with 255. With "ab\e" typed, the loop ends before it has read a key, and
      // nothing is thrown.
      for (HostKey key; host.WaitKey(-1) && host.PollKey(key);) read += static_cast<char>(key.code);
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    // Asked after the loop, because the game learns of the player's Esc from here and not from the
    // key calls.
    EXPECT_EQ(host.Interrupted(), c.ending) << c.typed;
    EXPECT_EQ(code, c.ending == HostInterrupt::Nothing ? 255 : -1) << c.typed;
    EXPECT_EQ(read, c.ending == HostInterrupt::Nothing ? "c9\r" : "")
        << c.typed << ": the replay's keys, never the player's";
  }
  // The stream gathers the messages of all the cases, so this asks that at least one of them
  // reported the end of the keys.
  EXPECT_NE(err.str().find("the replay's keys are used up"), std::string::npos);
}

}  // namespace
