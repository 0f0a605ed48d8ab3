// Another match on the same connection, through the offer both sides make
// alike (net/another_match.h). A relay begins the room's log afresh at the
// second Again (docs/relay.md).
#include <algorithm>
#include <random>
#include <string>
#include <utility>

#include "app/net_match.h"
#include "machine/console.h"
#include "net/another_match.h"

bool NetMatch::Rematch(Options& options, const TextScreen& screen, std::vector<HostKey> unread,
                       const char* version, std::ostream& err) {
  if (keys_ == nullptr || !keys_->MatchOver() || link_->State() == LinkState::Ended) {
    return false;
  }
  AnotherMatchOffer offer;
  offer.liveKeyboard = liveKeyboard_;
  offer.inRoom = relay_ != nullptr;
  offer.unread = std::move(unread);
  offer.early = keys_->TakeAfterMatch();
  offer.screen = screen;
  // The other side is the player of the match before: it is given as long as
  // the link gives a silent side, a drop taken back on the way included.
  offer.greetingMs = std::max(limits_.handshake.greetingMs, limits_.link.silenceMs);
  offer.say = [&err](const std::string& line) { err << "dskduel: " << line << std::endl; };
  const bool hosting = options.net.role == NetPlay::Role::Host;
  Hello ours;
  ours.program = version;
  ours.fromHost = hosting;
  if (hosting) {
    ours.words = GameWords(options.words);
    ours.seed = std::random_device{}();
  }
  AnotherMatchOutcome outcome = OfferAnotherMatch(local_, *link_, std::move(offer), ours);
  if (outcome.kind == AnotherMatchOutcome::Kind::Interrupted) offerInterrupted_ = true;
  if (outcome.kind != AnotherMatchOutcome::Kind::Begins) return false;
  options.seed = outcome.match.seed;
  if (!hosting) options.words = outcome.match.words;
  if (relay_) {
    err << "dskduel: another match in room " << relay_->Code();
  } else {
    err << "dskduel: another match against " << link_->Peer();
  }
  err << ", seed " << *options.seed << std::endl;
  MakeKeys(options, std::move(outcome.typedAhead), local_.NowMs());
  return true;
}
