// The replay's link form: it reads back as the replay file of the same match
// reads, it stays short enough for an address, and anything cut off, added to
// or not written by the game is refused without touching what it was read into.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/key_script.h"
#include "record/replay_file.h"
#include "record/replay_link.h"

namespace {

std::vector<HostKey> Keys(const std::string& script) {
  std::vector<HostKey> keys;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(script, keys, error)) << error;
  return keys;
}

std::string Describe(const Replay& r) {
  std::string text = r.game + "|" + std::to_string(r.seed) + "|" + std::to_string(r.skill) + "|";
  for (const std::string& word : r.words) text += "[" + word + "]";
  text += "|" + EncodeKeyScript(r.keys) + "|";
  for (const uint32_t wait : r.waits) text += std::to_string(wait) + ",";
  text += "|" + (r.screen ? std::to_string(*r.screen) : std::string("none"));
  return text;
}

Replay Make(std::string game, uint32_t seed, int skill, std::vector<std::string> words,
            const std::string& keys, std::vector<uint32_t> waits, std::optional<uint64_t> screen) {
  Replay replay;
  replay.game = std::move(game);
  replay.seed = seed;
  replay.skill = skill;
  replay.words = std::move(words);
  replay.keys = Keys(keys);
  replay.waits = std::move(waits);
  replay.screen = screen;
  return replay;
}

TEST(ReplayLink, ReadsBackAsTheReplayFileOfTheSameMatch) {
  const std::vector<Replay> replays = {
      Make("1.0", 3141592, 1, {"trace"}, "c3\\r45\\r50\\r",
           {2140, 310, 95, 0, 70000, 1, 0, 12, 4294967295u}, 0x5f0c3a7e21b9d804u),
      Make("1.0", 0, 5, {}, "d1\\r\\r\\r", {0, 0, 0, 0, 0, 0},
           std::nullopt),  // typed ahead: no waits listed
      Make("", 4294967295u, 2, {"maccheat", "TRACE", "a word with blanks"}, "c\\B", {},
           std::nullopt),  // version 1
      Make("1.0", 7, 3, {"\xc3\xa9t\xc3\xa9"}, "\\x00\\x48\\xff\\e\\b\\t\\\\",
           {1, 2, 3, 4, 5, 6, 7}, 0u),
      Make("1.0", 1, 1, {}, "", {}, 1u),
  };
  for (const Replay& replay : replays) {
    Replay fromFile;
    std::string error;
    ASSERT_TRUE(ParseReplay(FormatReplay(replay), fromFile, error)) << error;
    if (replay.waits.empty()) fromFile.waits.clear();  // what a version 1 file gives
    const std::string value = ReplayLinkValue(replay);
    EXPECT_EQ(
        value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos)
        << value;
    Replay fromLink;
    ASSERT_TRUE(ParseReplayLinkValue(value, fromLink, error)) << Describe(replay) << ": " << error;
    EXPECT_EQ(Describe(fromLink), Describe(fromFile));
  }
}

// A long match against the computer: some sixty keys, each waited for up to
// a few seconds, with the game's words and the last screen: three bytes or so
// a key, where the file's text takes more than twice as much.
TEST(ReplayLink, AWholeMatchFitsInAShortAddress) {
  std::string keys = "c9\\r";
  for (int shot = 0; shot < 10; ++shot) keys += "45\\r62\\r";
  Replay replay = Make("1.0", 4000000000u, 1, {"trace"}, keys, {}, 0xfedcba9876543210u);
  for (std::size_t i = 0; i < replay.keys.size(); ++i)
    replay.waits.push_back(static_cast<uint32_t>(600 + 97 * i));
  const std::string value = ReplayLinkValue(replay);
  EXPECT_LT(value.size(), 5 * replay.keys.size()) << value;
  EXPECT_LT(value.size(), FormatReplay(replay).size() / 2);
}

TEST(ReplayLink, RefusesWhatTheGameDidNotWrite) {
  const std::string good =
      ReplayLinkValue(Make("1.0", 99, 2, {"trace"}, "c1\\r45\\r", {5, 6, 7, 8, 9, 10}, 42u));
  std::vector<std::pair<std::string, std::string>> cases = {
      {"nothing", ""},
      {"a character outside base64url", good.substr(0, 8) + "+" + good.substr(9)},
      {"padding", good + "="},
      {"a byte more", ReplayLinkValue(Make("1.0", 99, 2, {}, "", {}, std::nullopt)) + "AA"},
      {"another layout", "AgA"},
      {"flags the game never sets", "AQgA"},
      {"waits listed without times", "AQIA"},
      {"level 0", "AQAAAAAA"},
      {"level 6", "AQAABgAA"},
      {"a number written longer than needed", "AQCAAAEAAAA"},
  };
  // Every shorter form of a good link is cut off somewhere.
  for (std::size_t size = 1; size < good.size(); ++size) {
    cases.emplace_back("cut to " + std::to_string(size), good.substr(0, size));
  }
  for (const auto& [what, value] : cases) {
    Replay replay;
    replay.seed = 12345;
    std::string error;
    EXPECT_FALSE(ParseReplayLinkValue(value, replay, error)) << what;
    EXPECT_FALSE(error.empty()) << what;
    EXPECT_EQ(replay.seed, 12345u) << what << ": left as it was";
  }
  Replay replay;
  std::string error;
  EXPECT_TRUE(ParseReplayLinkValue(good, replay, error)) << error;
}

}  // namespace
