// What the other player's key source reads of the game at its waits: whose keys
// the game waits for, how many shots have flown and what the screen shows. One
// place for the desktop's match and the page's.
#pragma once

#include "game.h"
#include "net/net_keys.h"

inline MatchWatch WatchGame(Game& game) {
  MatchWatch watch;
  watch.keysOf = [&game] {
    switch (game.keysFrom) {
      case KeysFrom::IbmPlayer: return KeysOf::Host;
      case KeysFrom::MacPlayer: return KeysOf::Joiner;
      case KeysFrom::EachPlayer: break;
    }
    return KeysOf::Each;
  };
  watch.shotsFlown = [&game] { return game.shotsFlown; };
  watch.shown = [&game] { return game.console.Shown(); };
  return watch;
}
