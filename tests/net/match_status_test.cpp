// The words of the window's title and the page's status line, for every kind
// of moment a networked match has.
#include "net/match_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MatchStatus, SaysWhoseTurnItIsWhoTypesAndWhoReconnects) {
  struct Case {
    Side side;
    bool watching;
    KeysOf keysOf;
    bool typing;
    Rejoin rejoin;
    bool catchingUp;
    std::string said;
  };
  const std::string name = "DisketteDuel - ";
  const std::vector<Case> cases = {
      {Side::Host, false, KeysOf::Host, false, Rejoin::None, false, name + "your turn"},
      {Side::Host, false, KeysOf::Host, true, Rejoin::None, false, name + "your turn"},
      {Side::Host, false, KeysOf::Joiner, false, Rejoin::None, false, name + "the Mac's turn"},
      {Side::Host, false, KeysOf::Joiner, true, Rejoin::None, false, name + "the Mac is typing"},
      {Side::Joiner, false, KeysOf::Joiner, false, Rejoin::None, false, name + "your turn"},
      {Side::Joiner, false, KeysOf::Host, false, Rejoin::None, false, name + "the IBM's turn"},
      {Side::Joiner, false, KeysOf::Host, true, Rejoin::None, false, name + "the IBM is typing"},
      // A connection being made again says so before whose turn it is.
      {Side::Host, false, KeysOf::Host, false, Rejoin::Ours, false, name + "reconnecting..."},
      {Side::Joiner, false, KeysOf::Host, true, Rejoin::Ours, false, name + "reconnecting..."},
      {Side::Host, false, KeysOf::Host, false, Rejoin::Theirs, false,
       name + "the Mac is reconnecting..."},
      {Side::Joiner, false, KeysOf::Joiner, false, Rejoin::Theirs, false,
       name + "the IBM is reconnecting..."},
      // A watcher is neither player: its side is no matter.
      {Side::Host, true, KeysOf::Host, false, Rejoin::None, false,
       name + "watching: the IBM's turn"},
      {Side::Joiner, true, KeysOf::Host, false, Rejoin::None, false,
       name + "watching: the IBM's turn"},
      {Side::Host, true, KeysOf::Joiner, true, Rejoin::None, false,
       name + "watching: the Mac is typing"},
      {Side::Host, true, KeysOf::Joiner, true, Rejoin::None, true,
       name + "watching: catching up..."},
      {Side::Host, true, KeysOf::Joiner, false, Rejoin::Ours, true, name + "reconnecting..."},
      // Over: the game's name alone, whatever else is true.
      {Side::Host, false, KeysOf::Each, true, Rejoin::Ours, false, "DisketteDuel"},
      {Side::Joiner, true, KeysOf::Each, false, Rejoin::None, true, "DisketteDuel"},
  };
  for (const Case& c : cases) {
    MatchFacts facts;
    facts.side = c.side;
    facts.watching = c.watching;
    facts.keysOf = c.keysOf;
    facts.typing = c.typing;
    facts.rejoin = c.rejoin;
    facts.catchingUp = c.catchingUp;
    EXPECT_EQ(MatchStatus(facts), c.said);
  }
}

}  // namespace
