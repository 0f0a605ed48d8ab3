// Encoding and reading the messages of a networked match. Every field is read
// through a cursor that refuses to pass the end of its frame, and every kind is
// checked for its exact size or its limits before it is handed on.
#include "net/message.h"

#include <algorithm>
#include <string_view>

#include "machine/concat.h"

namespace {

// Turns messages into length-prefixed frames for the wire and received bytes back into messages.
// On the way out EncodeMessage writes a kind byte and that kind's fields, then puts the body's
// length in front. On the way in MessageReader::Feed gathers bytes until a frame is whole, and
// ReadBody reads it through a Cursor, handing greetings on to ReadHello. The two directions must
// name the same fields in the same order and widths. Between calls only the reader keeps state:
// the unfinished frame, and whether the stream has already been refused.
constexpr std::string_view kMagic = "DSKD";

// A frame's length: two bytes, high byte first.
std::size_t FrameLength(uint8_t high, uint8_t low) { return (std::size_t{high} << 8) | low; }

void PutU16(std::string& out, uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}

void PutU32(std::string& out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v >> 16));
  PutU16(out, static_cast<uint16_t>(v & 0xFFFF));
}

void PutU64(std::string& out, uint64_t v) {
  PutU32(out, static_cast<uint32_t>(v >> 32));
  PutU32(out, static_cast<uint32_t>(v & 0xFFFFFFFFu));
}

// The length travels in one byte, so text may hold at most 255 bytes: 256 would be announced as 0
// with all its bytes still following.
void PutText(std::string& out, const std::string& text) {
  out += static_cast<char>(text.size());
  out += text;
}

// Reads a frame's body front to back; any read past its end marks it bad.
class Cursor {
 public:
  // Borrows the bytes without copying them, so they must stay in place while the cursor is used.
  Cursor(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  uint8_t U8() {
    if (pos_ + 1 > size_) return Fail();
    return data_[pos_++];
  }
  uint16_t U16() {
    // The high byte has a statement of its own because C++ does not fix which operand of | is
    // evaluated first. Bytes 01 02 give 258.
    const uint16_t hi = U8();
    return static_cast<uint16_t>((hi << 8) | U8());
  }
  uint32_t U32() {
    const uint32_t hi = U16();
    return (hi << 16) | U16();
  }
  uint64_t U64() {
    const uint64_t hi = U32();
    return (hi << 32) | U32();
  }
  // A failed read and a genuinely empty text both return "", so only Ok() tells them apart.
  std::string Text(std::size_t limit) {
    const std::size_t length = U8();
    if (length > limit || pos_ + length > size_) {
      Fail();
      return {};
    }
    std::string text(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return text;
  }
  bool Ok() const { return ok_; }
  // A failed read also leaves pos_ at the end, hence the test of ok_; without a failure this
  // refuses bytes left over after the last field.
  bool AtEnd() const { return ok_ && pos_ == size_; }

 private:
  // Moving to the end makes later byte reads fail too, so a caller may read several fields and
  // check once.
  uint8_t Fail() {
    ok_ = false;
    pos_ = size_;
    return 0;
  }

  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Bytes above 127 fail whether char is signed (below ' ') or unsigned (above '~'). Empty text
// passes, which is why the program's version is tested for emptiness separately while a join code
// may be empty.
bool Printable(const std::string& text) {
  for (const char c : text) {
    if (c < ' ' || c > '~') return false;
  }
  return true;
}

// A game word as the console splits them: no blanks, no control characters.
bool IsWord(const std::string& word) {
  if (word.empty()) return false;
  for (const char c : word) {
    // Without the cast, a signed char would make bytes from 128 up negative and refuse them; byte
    // 233, for one, is allowed in a word.
    if (static_cast<unsigned char>(c) <= ' ') return false;
  }
  return true;
}

bool ReadHello(Cursor& in, Hello& hello, std::string& error) {
  std::string magic;
  for (std::size_t i = 0; i < kMagic.size(); ++i) magic += static_cast<char>(in.U8());
  if (!in.Ok() || magic != kMagic) {
    error = "the other side is not a DisketteDuel game";
    return false;
  }
  hello.protocol = in.U16();
  hello.program = in.Text(kMaxVersionText);
  if (!in.Ok() || hello.program.empty() || !Printable(hello.program)) {
    error = "the other side's greeting has no readable version";
    return false;
  }
  // Another protocol may lay out the rest differently; the versions are enough
  // to refuse it by name.
  if (hello.protocol != kProtocolVersion) return true;

  const uint8_t role = in.U8();
  hello.fromHost = role == 1;
  hello.seed = in.U32();
  const uint8_t count = in.U8();
  // A cut-off frame reads as role 0 and count 0, which look valid, so Ok() is needed beside the
  // ranges.
  if (!in.Ok() || role > 1 || count > kMaxWords) {
    error = "the other side's greeting is malformed";
    return false;
  }
  for (uint8_t i = 0; i < count; ++i) {
    std::string word = in.Text(kMaxWordLength);
    if (!in.Ok() || !IsWord(word)) {
      error = "the other side's greeting holds a malformed word";
      return false;
    }
    hello.words.push_back(std::move(word));
  }
  hello.code = in.Text(kMaxJoinCode);
  if (!in.Ok() || !Printable(hello.code)) {
    error = "the other side's greeting holds a malformed join code";
    return false;
  }
  if (!in.AtEnd()) {
    error = "the other side's greeting is malformed";
    return false;
  }
  return true;
}

// Checks one frame's body and turns it into a message.
bool ReadBody(const uint8_t* body, std::size_t size, Message& message, std::string& error) {
  Cursor in(body, size);
  // Feed refuses empty frames, so there is a kind byte to read.
  const uint8_t kind = in.U8();
  message = Message{};
  switch (kind) {
    case static_cast<uint8_t>(MessageKind::Hello):
      message.kind = MessageKind::Hello;
      return ReadHello(in, message.hello, error);
    case static_cast<uint8_t>(MessageKind::Refuse):
      message.kind = MessageKind::Refuse;
      message.text = in.Text(kMaxRefusalText);
      if (!in.AtEnd() || !Printable(message.text)) {
        error = "the other side sent a malformed refusal";
        return false;
      }
      return true;
    case static_cast<uint8_t>(MessageKind::Key): {
      message.kind = MessageKind::Key;
      const uint8_t keyKind = in.U8();
      message.key.code = in.U8();
      // A Break must carry code 0, as EncodeMessage writes it: 1,0 is a Break and 0,65 a Char with
      // code 65, but 1,65 is refused.
      if (!in.AtEnd() || keyKind > 1 || (keyKind == 1 && message.key.code != 0)) {
        error = "the other side sent a malformed key";
        return false;
      }
      message.key.kind = keyKind == 1 ? HostKey::Kind::Break : HostKey::Kind::Char;
      return true;
    }
    case static_cast<uint8_t>(MessageKind::ScreenHash):
      message.kind = MessageKind::ScreenHash;
      message.shot = in.U32();
      message.hash = in.U64();
      if (!in.AtEnd()) {
        error = "the other side sent a malformed screen hash";
        return false;
      }
      return true;
    case static_cast<uint8_t>(MessageKind::Ping):
    case static_cast<uint8_t>(MessageKind::Quit):
    case static_cast<uint8_t>(MessageKind::Done):
    case static_cast<uint8_t>(MessageKind::Again):
    case static_cast<uint8_t>(MessageKind::Begin):
      // The case labels have already limited the value, so the cast cannot yield an unnamed kind.
      message.kind = static_cast<MessageKind>(kind);
      if (!in.AtEnd()) {
        error = "the other side sent a malformed message";
        return false;
      }
      return true;
    default: error = "the other side sent a message of an unknown kind"; return false;
  }
}

}  // namespace

std::string EncodeMessage(const Message& message) {
  std::string body;
  body += static_cast<char>(message.kind);
  switch (message.kind) {
    case MessageKind::Hello: {
      const Hello& hello = message.hello;
      body += kMagic;
      PutU16(body, hello.protocol);
      // Cut to the limit ReadHello enforces, since a longer text would make the other side refuse
      // the whole connection.
      PutText(body, hello.program.substr(0, kMaxVersionText));
      body += static_cast<char>(hello.fromHost ? 1 : 0);
      PutU32(body, hello.seed);
      body += static_cast<char>(hello.words.size());
      for (const std::string& word : hello.words) PutText(body, word);
      PutText(body, hello.code.substr(0, kMaxJoinCode));
      break;
    }
    case MessageKind::Refuse: PutText(body, message.text.substr(0, kMaxRefusalText)); break;
    case MessageKind::Key:
      body += static_cast<char>(message.key.kind == HostKey::Kind::Break ? 1 : 0);
      body += static_cast<char>(message.key.kind == HostKey::Kind::Break ? 0 : message.key.code);
      break;
    case MessageKind::ScreenHash:
      PutU32(body, message.shot);
      PutU64(body, message.hash);
      break;
    case MessageKind::Ping:
    case MessageKind::Quit:
    case MessageKind::Done:
    case MessageKind::Again:
    case MessageKind::Begin: break;
  }
  std::string frame;
  // The prefix counts the body alone: a Ping is 00 01 and its kind byte, three bytes in all.
  PutU16(frame, static_cast<uint16_t>(body.size()));
  return frame + body;
}

// Frames may arrive split or joined. A three-byte body sent as 1, 3 and 1 bytes completes the
// prefix in the second call and the message in the third. On false, messages finished earlier in
// the same call remain in out, and every later call fails.
bool MessageReader::Feed(const uint8_t* data, std::size_t size, std::vector<Message>& out,
                         std::string& error) {
  if (broken_) {
    error = "the connection is already refused";
    return false;
  }
  std::size_t pos = 0;
  while (pos < size) {
    // The length first, then the body; partial_ never holds more than one frame.
    const std::size_t need = partial_.size() < 2 ? 2 : 2 + FrameLength(partial_[0], partial_[1]);
    const std::size_t take = std::min(need - partial_.size(), size - pos);
    partial_.insert(partial_.end(), data + pos, data + pos + take);
    pos += take;
    if (partial_.size() == 2) {
      const std::size_t length = FrameLength(partial_[0], partial_[1]);
      // Checked before any of the body is stored, which bounds partial_. A zero length would leave
      // need at 2 and take at 0, looping forever if more bytes followed.
      if (length == 0 || length > kMaxFrame) {
        broken_ = true;
        error = Concat("the other side sent a frame of ", std::to_string(length),
                       " bytes (the limit is ", std::to_string(kMaxFrame), ")");
        return false;
      }
      // Goes round again so that need is worked out from the length just read.
      continue;
    }
    if (partial_.size() < need) continue;
    Message message;
    if (!ReadBody(partial_.data() + 2, partial_.size() - 2, message, error)) {
      broken_ = true;
      return false;
    }
    out.push_back(std::move(message));
    partial_.clear();
  }
  return true;
}

// Empty when both sides agree. It uses only the two fields ReadHello fills for a foreign protocol;
// program versions must match character for character.
std::string VersionMismatch(const Hello& ours, const Hello& theirs) {
  if (ours.protocol != theirs.protocol) {
    return Concat("protocol version ", std::to_string(ours.protocol), " here, ",
                  std::to_string(theirs.protocol), " on the other side (program ", ours.program,
                  " here, ", theirs.program, " there)");
  }
  if (ours.program != theirs.program) {
    return Concat("program version ", ours.program, " here, ", theirs.program,
                  " on the other side");
  }
  return {};
}
