// The game's words on the page: every sentence the game says about its screen
// goes to the page's live regions and its transcript, as the native game's go
// to --transcript and --speak.
#pragma once

#include <string>
#include <string_view>

#include "hosts/web/web_host.h"
#include "machine/run_observer.h"

class PageNarration final : public RunObserver {
 public:
  void Narrated(std::string_view text, Urgency urgency) override {
    if (!hushed_) WebHost::Say(std::string(text), urgency == Urgency::Assertive);
  }
  // A match replayed at once to where it was says nothing on the way.
  void Hush(bool on) { hushed_ = on; }

 private:
  bool hushed_ = false;
};
