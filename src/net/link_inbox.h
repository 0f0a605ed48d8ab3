// What a link's network thread leaves for the game thread, the same for the
// direct link and the relay's: the messages received and not yet taken and the
// state after them, under a mutex, with the condition the game's waits block
// on. Each link's inside derives from it and keeps the rest it shares with the
// game thread under the same mutex.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "net/message_link.h"

struct LinkInbox {
  // MessageLink::TakeAll.
  LinkState TakeAll(std::vector<Message>& out) {
    std::lock_guard<std::mutex> lock(mutex);
    for (Message& message : inbox) out.push_back(std::move(message));
    inbox.clear();
    return state;
  }

  // MessageLink::Receive: an ended link with nothing left to take wakes it too.
  bool Receive(Message& message, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex);
    WaitUntil(lock, timeoutMs, [this] { return !inbox.empty() || state == LinkState::Ended; });
    if (inbox.empty()) return false;
    message = std::move(inbox.front());
    inbox.pop_front();
    return true;
  }

  // Waits, with lock held on mutex, until ready() or for timeoutMs (-1: no limit).
  template <typename Ready>
  void WaitUntil(std::unique_lock<std::mutex>& lock, int timeoutMs, Ready ready) {
    if (timeoutMs < 0) {
      changed.wait(lock, ready);
    } else {
      changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
  }

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<Message> inbox;
  LinkState state = LinkState::Idle;
};
