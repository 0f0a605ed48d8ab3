// The web page's address as options: what it accepts, each value's form, and a
// refusal with a message for every mistake, leaving the options untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/address_options.h"
#include "record/replay_link.h"
#include "support/key_codes.h"

namespace {

// Brackets each word so that the boundaries show in a comparison: {"trace", "maccheat"} gives
// "[trace][maccheat]", an empty list gives "", and an empty word that slipped through would show
// as "[]".
std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += "[" + w + "]";
  return out;
}

// One address and what it must parse to, held as text so that a failed comparison prints readably.
struct AcceptedCase {
  std::string query;
  // The dash keeps an absent seed apart from seed 0, which is a valid seed.
  std::string seed;  // "-" for none
  std::string words;
  // In the form KeyCodes prints: each code in decimal with a blank after it, so "c9\r" is "99 57
  // 13 ", and a break as "<break> ".
  std::string keys;
  bool mute;
};

TEST(AddressOptions, AcceptsTheFourNamesInTheirForms) {
  // Empty items are skipped at both levels: "trace,,maccheat," yields two words, and "&&" or a
  // trailing "&" adds no option. An escape passes two decodings, first %5C to a backslash, then
  // the key script's own, so %5Cx00%5Cx48 becomes the codes 0 and 72.
  const std::vector<AcceptedCase> cases = {
      {"", "-", "", "", false},
      {"?", "-", "", "", false},
      {"?seed=7", "7", "", "", false},
      {"seed=4294967295", "4294967295", "", "", false},
      {"?seed=0&mute=1", "0", "", "", true},
      {"?mute", "-", "", "", true},
      {"?mute=0", "-", "", "", false},
      {"?words=trace,maccheat", "-", "[trace][maccheat]", "", false},
      {"?words=trace,,maccheat,", "-", "[trace][maccheat]", "", false},
      {"?words=", "-", "", "", false},
      // A backslash is kept by the browser or written %5C; both are the script's escape.
      {"?keys=c9\\r", "-", "", "99 57 13 ", false},
      {"?keys=c9%5Cr%5Cx00%5Cx48%5CB", "-", "", "99 57 13 0 72 <break> ", false},
      {"?keys=a+b", "-", "", "97 32 98 ", false},
      {"?keys=%C3%A9", "-", "", "130 ", false},  // e acute, code page 437's 130
      {"?seed=3&&words=trace&", "3", "[trace]", "", false},
  };
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.query);
    AddressOptions options;
    // Filled beforehand so that the check below proves a successful parse clears the message.
    std::string error = "stale";
    // A failed ASSERT leaves the whole test, so the cases after it do not run; the EXPECT lines
    // below let the loop go on.
    ASSERT_TRUE(ParseAddressOptions(c.query, options, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(options.seed ? std::to_string(*options.seed) : "-", c.seed);
    EXPECT_EQ(Joined(options.words), c.words);
    EXPECT_EQ(KeyCodes(options.keys), c.keys);
    EXPECT_EQ(options.mute, c.mute);
  }
}

// The room code is typed here in small letters and must come out in capitals. Keys and mute may
// stand beside watch, and neither room nor hostRoom may be set by it.
TEST(AddressOptions, AWatchLinkNamesTheRoomInCapitals) {
  AddressOptions options;
  std::string error;
  ASSERT_TRUE(ParseAddressOptions("?watch=k7m2qx&keys=xx&mute=1", options, error)) << error;
  EXPECT_EQ(options.watch, "K7M2QX");
  EXPECT_TRUE(options.room.empty());
  EXPECT_FALSE(options.hostRoom);
  EXPECT_EQ(options.keys.size(), 2u);
}

// The last case writes the digit 3 as %33, so the level is read after the %-escapes are decoded.
TEST(AddressOptions, SkillIsALevelFrom1To5AndDefaultsTo1) {
  for (const auto& [query, skill] : std::vector<std::pair<std::string, int>>{
           {"", 1}, {"?skill=1", 1}, {"?seed=3&skill=5", 5}, {"?skill=%33", 3}}) {
    AddressOptions options;
    std::string error;
    ASSERT_TRUE(ParseAddressOptions(query, options, error)) << query << ": " << error;
    EXPECT_EQ(options.skill, skill) << query;
  }
}

TEST(AddressOptions, RefusesMistakesWithAMessageAndKeepsTheOptions) {
  // Each address is paired with a fragment of its message, so the wording around the fragment can
  // change freely. 4294967296 is one more than the largest 32-bit seed, which the accepted cases
  // include.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"?seed=abc", "seed needs a whole number"},
      {"?seed=", "seed needs a whole number"},
      {"?seed", "seed needs a whole number"},
      {"?seed=-1", "seed needs a whole number"},
      {"?seed=4294967296", "seed needs a whole number"},
      {"?seed=12x", "seed needs a whole number"},
      {"?seed=+5", "seed needs a whole number"},  // '+' is a blank in an address
      {"?seed=%2B5", "seed needs a whole number"},
      {"?seed=0x10", "seed needs a whole number"},
      {"?seed=1&seed=2", "gives seed twice"},
      {"?keys=%5Cq", "unknown escape"},
      {"?keys=%5Cx4", "two hex digits"},
      {"?keys=ab%5C", "backslash at the end"},
      {"?mute=2", "mute takes 1 or 0"},
      {"?sed=5", "does not know"},
      {"?seed=%G1", "broken %-escape"},
      {"?keys=%4", "broken %-escape"},
      {"?skill=0", "skill takes a level from 1 to 5"},
      {"?skill=6", "skill takes a level from 1 to 5"},
      {"?skill=12", "skill takes a level from 1 to 5"},
      {"?skill", "skill takes a level from 1 to 5"},
      {"?skill=2&skill=2", "gives skill twice"},
      {"?watch=ABCDE", "watch needs the six letters"},
      {"?watch=ABCDE0", "watch needs the six letters"},
      {"?watch=ABCDEF&room=ABCDEF", "to watch a room and to play in one"},
      {"?watch=ABCDEF&online=host", "to watch a room and to play in one"},
      {"?watch=ABCDEF&seed=3", "so a watching address gives neither"},
      {"?watch=ABCDEF&watch=ABCDEF", "gives watch twice"},
  };
  for (const auto& [query, message] : cases) {
    SCOPED_TRACE(query);
    AddressOptions options;
    // Values no case asks for, so that a partial write shows: in "?seed=1&seed=2" the first seed
    // is valid by itself, yet 99 must survive the refusal of the second.
    options.seed = 99;
    options.words = {"kept"};
    std::string error;
    EXPECT_FALSE(ParseAddressOptions(query, options, error));
    EXPECT_NE(error.find(message), std::string::npos) << error;
    EXPECT_EQ(options.seed, 99u);
    EXPECT_EQ(Joined(options.words), "[kept]");
  }
}

// A kept match's link: it decides the game, so only mute may stand beside it.
TEST(AddressOptions, AReplayLinkStandsAloneButForMute) {
  // Seed, level and words all differ from what an empty address gives, so each check below proves
  // that the value travelled through the link.
  Replay kept;
  kept.seed = 31337;
  kept.skill = 4;
  kept.words = {"trace"};
  kept.keys = {HostKey{HostKey::Kind::Char, 'd'}, HostKey{HostKey::Kind::Char, '1'}};
  // One wait for each key, in the same order.
  kept.waits = {1200, 80};
  const std::string link = ReplayLinkValue(kept);
  // Mute may come before or after the replay, and a trailing "&" does no harm.
  for (const std::string& query : {"?replay=" + link, "?mute=0&replay=" + link + "&"}) {
    SCOPED_TRACE(query);
    AddressOptions options;
    std::string error;
    ASSERT_TRUE(ParseAddressOptions(query, options, error)) << error;
    // Must stop the test on failure, since the lines below dereference the replay.
    ASSERT_TRUE(options.replay.has_value());
    EXPECT_EQ(options.replay->seed, 31337u);
    EXPECT_EQ(options.replay->skill, 4);
    EXPECT_EQ(Joined(options.replay->words), "[trace]");
    EXPECT_EQ(options.replay->waits, (std::vector<uint32_t>{1200, 80}));
  }
  AddressOptions muted;
  std::string error;
  ASSERT_TRUE(ParseAddressOptions("?mute&replay=" + link, muted, error)) << error;
  EXPECT_TRUE(muted.mute);

  // Each of these is added after a well-formed replay, so the refusal must also leave that replay
  // out of the options.
  for (const char* other : {"seed=1", "words=trace", "keys=c", "skill=2", "online=host",
                            "room=ABCDEF", "watch=ABCDEF"}) {
    SCOPED_TRACE(other);
    AddressOptions options;
    EXPECT_FALSE(ParseAddressOptions("?replay=" + link + "&" + std::string(other), options, error));
    EXPECT_NE(error.find("decides its own"), std::string::npos) << error;
    EXPECT_FALSE(options.replay.has_value());
  }
  AddressOptions options;
  // With its last two characters cut off, the link value must be refused as a whole, not played as
  // a shorter match.
  EXPECT_FALSE(ParseAddressOptions("?replay=" + link.substr(0, link.size() - 2), options, error));
  EXPECT_NE(error.find("replay in the address"), std::string::npos) << error;
}

}  // namespace
