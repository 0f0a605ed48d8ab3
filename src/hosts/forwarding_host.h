// The base of every host that stands in front of another: each call of the
// seam goes on to the host behind it, so that a wrapper changes only what it
// means to change and never loses the rest (the interruption above all: a
// closed window or a signal must end the run through every wrapper).
#pragma once

#include <memory>
#include <utility>

#include "machine/backend.h"

class ForwardingHost : public Backend {
 public:
  // Owns the host behind it.
  explicit ForwardingHost(std::unique_ptr<Backend> inner)
      : owned_(std::move(inner)), inner_(*owned_) {}
  // Borrows it: the owner keeps it alive for this host's lifetime.
  explicit ForwardingHost(Backend& inner) : inner_(inner) {}

  Backend& Inner() { return inner_; }

  bool HasDisplay() override { return inner_.HasDisplay(); }
  void Present(const Display& display) override { inner_.Present(display); }
  bool PollKey(HostKey& key) override { return inner_.PollKey(key); }
  bool WaitKey(int timeoutMs) override { return inner_.WaitKey(timeoutMs); }
  bool Wakeable() override { return inner_.Wakeable(); }
  void Wake() override { inner_.Wake(); }
  void Sleep(int ms) override { inner_.Sleep(ms); }
  HostInterrupt Interrupted() override { return inner_.Interrupted(); }
  uint64_t NowMs() override { return inner_.NowMs(); }
  void ToneOn(int hz) override { inner_.ToneOn(hz); }
  void ToneOff() override { inner_.ToneOff(); }
  void Beep() override { inner_.Beep(); }
  void ShowStatus(std::string_view text) override { inner_.ShowStatus(text); }

 private:
  std::unique_ptr<Backend> owned_;
  Backend& inner_;
};
