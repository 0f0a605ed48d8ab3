// The messages two players' games exchange, and the reader that cuts them out
// of the byte stream. Plain code with no sockets and no threads, so that the
// fuzzer and the tests can feed it any bytes.
//
// On the wire a message is a frame: two bytes of length (big-endian, 1 to
// kMaxFrame) and that many bytes of body, whose first byte is the kind. Every
// kind has a fixed size or a bounded one, and a frame is checked whole before
// anything in it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/backend.h"

// Raised whenever the messages change in a way an older game cannot read.
// The start of a Hello (its magic, this number and the program's version)
// keeps its layout for ever, so that two versions can name each other.
constexpr uint16_t kProtocolVersion = 3;

constexpr std::size_t kMaxFrame = 1024;
constexpr std::size_t kMaxVersionText = 32;
constexpr std::size_t kMaxWords = 8;
constexpr std::size_t kMaxWordLength = 64;
constexpr std::size_t kMaxRefusalText = 240;
constexpr std::size_t kMaxJoinCode = 16;

enum class MessageKind : uint8_t {
  Hello = 'H',       // the handshake, from each side once
  Refuse = 'R',      // the host turns a player away, saying why
  Key = 'K',         // one key the sender's game has just read from its player
  Ping = 'P',        // nothing to say, but alive
  ScreenHash = 'S',  // what the sender's screen showed after a shot
  Quit = 'Q',        // the sender's player pressed Esc while the other side had the turn
  Done = 'D',        // the sender's match is over; it sends nothing more but Again
  Again = 'A',       // after Done, through a relay: the sender's player wants another match
  Begin = 'B',       // the joiner has the host's greeting: the match begins on both sides
};

struct Hello {
  uint16_t protocol = kProtocolVersion;
  std::string program;  // the program's version, as --version prints it
  // The rest is read only when the protocol versions agree.
  bool fromHost = false;
  uint32_t seed = 0;               // the host's; the joiner sends 0
  std::vector<std::string> words;  // the host's, split at blanks; the joiner sends none
  std::string code;                // the joiner's: the join code the host showed; the host sends ""
};

struct Message {
  MessageKind kind = MessageKind::Ping;
  Hello hello;        // Hello
  std::string text;   // Refuse
  HostKey key;        // Key
  uint32_t shot = 0;  // ScreenHash: how many shots have been flown
  uint64_t hash = 0;  // ScreenHash
  // Not on the wire: a relay's watcher is told which seat said it, 'H' (the
  // host's) or 'J' (the joiner's); 0 for a message from the other player.
  char seat = 0;
};

// A message of this kind with every field at its default.
inline Message MessageOf(MessageKind kind) {
  Message message;
  message.kind = kind;
  return message;
}

// The frame for a message, ready to send. The message must be valid (the
// limits above); words that are too many or too long are the caller's to refuse.
std::string EncodeMessage(const Message& message);

// Cuts frames out of the bytes as they arrive and checks each one. It holds at
// most one unfinished frame, so its memory stays under kMaxFrame + 2 bytes.
class MessageReader {
 public:
  // Adds received bytes and appends every whole message among them to out.
  // Returns false, with a one-line reason in error, at the first malformed
  // frame; the reader is then finished and refuses everything after it.
  bool Feed(const uint8_t* data, std::size_t size, std::vector<Message>& out, std::string& error);

 private:
  std::vector<uint8_t> partial_;
  bool broken_ = false;
};

// The one check both sides make of a Hello's versions: "" when they agree,
// otherwise a message naming both sides' versions.
std::string VersionMismatch(const Hello& ours, const Hello& theirs);
