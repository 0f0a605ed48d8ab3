// The status words, one table of cases in the test beside it.
#include "net/match_status.h"

#include "machine/concat.h"

namespace {

constexpr const char* kName = "DisketteDuel";
// Plain ASCII, as the gamepad's words in the title: a window's title in a
// program that sets no locale reaches the window manager as Latin-1 text.
constexpr const char* kDash = " - ";
constexpr const char* kEllipsis = "...";

const char* Machine(KeysOf keysOf) { return keysOf == KeysOf::Host ? "the IBM" : "the Mac"; }

// Whose turn it is, said of a player who is not this one.
std::string TheirTurn(KeysOf keysOf, bool typing) {
  return Concat(Machine(keysOf), typing ? " is typing" : "'s turn");
}

}  // namespace

std::string MatchStatus(const MatchFacts& facts) {
  const char* name = kName;
  if (facts.keysOf == KeysOf::Each) return name;
  if (facts.rejoin == Rejoin::Ours) return Concat(name, kDash, "reconnecting", kEllipsis);
  if (facts.watching) {
    if (facts.catchingUp) return Concat(name, kDash, "watching: catching up", kEllipsis);
    return Concat(name, kDash, "watching: ", TheirTurn(facts.keysOf, facts.typing));
  }
  const KeysOf mine = facts.side == Side::Host ? KeysOf::Host : KeysOf::Joiner;
  const KeysOf theirs = facts.side == Side::Host ? KeysOf::Joiner : KeysOf::Host;
  if (facts.rejoin == Rejoin::Theirs) {
    return Concat(name, kDash, Machine(theirs), " is reconnecting", kEllipsis);
  }
  if (facts.keysOf == mine) return Concat(name, kDash, "your turn");
  return Concat(name, kDash, TheirTurn(facts.keysOf, facts.typing));
}
