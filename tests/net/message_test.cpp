// The messages of a networked match: each kind survives the wire, a stream cut
// anywhere reads the same, and every malformed or oversized frame is refused
// before anything in it is used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/message.h"

namespace {

// Checks the wire format in both directions. Samples are encoded into one stream and read back
// through ReadAll, which feeds a MessageReader in pieces of a chosen size, so frames are split at
// many places. Frame and HelloBody build bytes by hand instead, to make frames that EncodeMessage
// would not be asked for: malformed ones, and a greeting of another protocol. That greeting then
// feeds the checks on how version differences are worded.
std::vector<Message> ReadAll(const std::string& bytes, std::size_t chunk, std::string& error,
                             bool& ok) {
  MessageReader reader;
  std::vector<Message> out;
  ok = true;
  // The reader lives across the pieces, so it has to keep an unfinished frame between calls.
  // Reading stops at the first refusal, and out keeps what was read before it. The last piece may
  // be shorter than chunk, since substr stops at the end of the string.
  for (std::size_t pos = 0; pos < bytes.size() && ok; pos += chunk) {
    const std::string piece = bytes.substr(pos, chunk);
    ok = reader.Feed(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), out, error);
  }
  return out;
}

std::vector<Message> Samples() {
  std::vector<Message> samples;
  Message hello = MessageOf(MessageKind::Hello);
  hello.hello.program = "1.0";
  hello.hello.fromHost = true;
  // The largest 32-bit value, which a signed or narrower field would not bring back.
  hello.hello.seed = 4294967295u;
  hello.hello.words = {"trace", std::string(kMaxWordLength, 'w')};
  samples.push_back(hello);
  Message joiner = MessageOf(MessageKind::Hello);
  joiner.hello.program = "1.0";
  joiner.hello.code = "K7M2QX";
  samples.push_back(joiner);
  Message refuse = MessageOf(MessageKind::Refuse);
  refuse.text = "program version 1.0 here, 2.0 on the other side";
  samples.push_back(refuse);
  // Zero must not end the payload like a C string, and 255 must not come back as a negative char.
  for (const int code : {0, 27, 255}) {
    Message key = MessageOf(MessageKind::Key);
    key.key.code = static_cast<uint8_t>(code);
    samples.push_back(key);
  }
  Message brk = MessageOf(MessageKind::Key);
  brk.key.kind = HostKey::Kind::Break;
  samples.push_back(brk);
  Message hash = MessageOf(MessageKind::ScreenHash);
  // Above 65535, so a shot number cut to 16 bits would come back as 70000 - 65536 = 4464.
  hash.shot = 70000;
  // Every byte differs and the top bit is set, so lost, swapped or sign-extended bytes show.
  hash.hash = 0xFEDCBA9876543210ull;
  samples.push_back(hash);
  for (const MessageKind kind : {MessageKind::Ping, MessageKind::Quit, MessageKind::Done,
                                 MessageKind::Again, MessageKind::Begin}) {
    samples.push_back(MessageOf(kind));
  }
  return samples;
}

TEST(Messages, EveryKindReadsBackTheSameWhereverTheStreamIsCut) {
  const std::vector<Message> samples = Samples();
  std::string stream;
  for (const Message& m : samples) stream += EncodeMessage(m);
  // Pieces of one byte split even the two-byte length of a frame; the last size gives the whole
  // stream in a single call, with many messages in it.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, stream.size()}) {
    std::string error;
    bool ok = false;
    const std::vector<Message> got = ReadAll(stream, chunk, error, ok);
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(got.size(), samples.size()) << "chunk " << chunk;
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Text, key, shot and hash are compared whatever the kind, so a value left over from an
      // earlier message would show.
      const Message& a = samples[i];
      const Message& b = got[i];
      EXPECT_EQ(a.kind, b.kind) << i;
      EXPECT_EQ(a.hello.program, b.hello.program) << i;
      EXPECT_EQ(a.hello.fromHost, b.hello.fromHost) << i;
      EXPECT_EQ(a.hello.seed, b.hello.seed) << i;
      EXPECT_EQ(a.hello.words, b.hello.words) << i;
      EXPECT_EQ(a.text, b.text) << i;
      EXPECT_EQ(a.key.kind, b.key.kind) << i;
      EXPECT_EQ(a.key.code, b.key.code) << i;
      EXPECT_EQ(a.shot, b.shot) << i;
      EXPECT_EQ(a.hash, b.hash) << i;
    }
  }
}

// Puts the body's length before it in two bytes, high byte first, not counting those two: 300
// bytes give 1 and 44. Bodies over 65535 bytes do not fit.
std::string Frame(const std::string& body) {
  std::string frame;
  frame += static_cast<char>(body.size() >> 8);
  frame += static_cast<char>(body.size() & 0xFF);
  return frame + body;
}

// A Hello body from its parts, so that each case spoils exactly one of them.
std::string HelloBody(const std::string& magic, const std::string& version, char role,
                      const std::vector<std::string>& words, const std::string& tail = "",
                      const std::string& code = "") {
  // The zero byte is built as a string of length 1, because appending the literal "\0" would add
  // nothing. With a four-letter magic, version "1.0" and no words, what comes before the code's
  // length is 1 + 4 + 2 + 1 + 3 + 1 + 4 + 1 = 17 bytes. The case cut before its join code relies
  // on that number, so a change of layout here must change it too.
  std::string body = "H" + magic + std::string(1, '\0') + static_cast<char>(kProtocolVersion);
  body += static_cast<char>(version.size());
  body += version;
  body += role;
  // The explicit length keeps the three zero bytes, at which a plain literal would end.
  body += std::string("\0\0\0\7", 4);
  body += static_cast<char>(words.size());
  // Each length byte is the true size, even for words and codes over the limit, so such a case is
  // refused for its size and not for a length that disagrees with the bytes.
  for (const std::string& w : words) {
    body += static_cast<char>(w.size());
    body += w;
  }
  body += static_cast<char>(code.size());
  body += code;
  return body + tail;
}

TEST(Messages, MalformedFramesAreRefusedAndNothingAfterThemIsRead) {
  // Literals holding zero bytes carry an explicit length, or they would be cut at the first zero.
  // The length 0x04 0x01 is 4 * 256 + 1 = 1025. The largest length, 65535, is followed by far
  // fewer bytes than it promises, so the reader must refuse it from the length alone and not wait
  // for the body. The two hash cases have 11 and 13 bytes after the kind, either side of the 12
  // that a four-byte shot and an eight-byte hash take.
  const struct {
    std::string name;
    std::string bytes;
    std::string reason;  // part of the error
  } cases[] = {
      {"empty frame", std::string("\0\0", 2), "frame of 0 bytes"},
      {"one byte too long", std::string("\x04\x01", 2) + std::string(1025, 'P'), "frame of 1025"},
      {"largest length", std::string("\xFF\xFF", 2), "frame of 65535"},
      {"unknown kind", Frame("Z"), "unknown kind"},
      {"lower-case kind", Frame(std::string("k\0a", 3)), "unknown kind"},
      {"ping with a payload", Frame("Px"), "malformed message"},
      {"done with a payload", Frame(std::string("D\0", 2)), "malformed message"},
      {"key cut short", Frame("K"), "malformed key"},
      {"key too long", Frame(std::string("K\0aa", 4)), "malformed key"},
      {"key of an unknown kind", Frame(std::string("K\2a", 3)), "malformed key"},
      {"break with a code", Frame(std::string("K\1a", 3)), "malformed key"},
      {"hash cut short", Frame("S123456789ab"), "malformed screen hash"},
      {"hash too long", Frame("S123456789abcd"), "malformed screen hash"},
      {"refusal with a control character", Frame("R\3a\nb"), "malformed refusal"},
      {"refusal longer than it says", Frame("R\5ab"), "malformed refusal"},
      {"greeting from another program", Frame(HelloBody("XXXX", "1.0", 0, {})),
       "not a DisketteDuel"},
      {"greeting without a version", Frame(HelloBody("DSKD", "", 0, {})), "no readable version"},
      {"version too long", Frame(HelloBody("DSKD", std::string(33, '1'), 0, {})),
       "no readable version"},
      {"version with a control character", Frame(HelloBody("DSKD", "1\n0", 0, {})),
       "no readable version"},
      {"unknown role", Frame(HelloBody("DSKD", "1.0", 2, {})), "malformed"},
      {"too many words", Frame(HelloBody("DSKD", "1.0", 1, std::vector<std::string>(9, "w"))),
       "malformed"},
      {"word too long", Frame(HelloBody("DSKD", "1.0", 1, {std::string(65, 'w')})),
       "malformed word"},
      {"word with a blank", Frame(HelloBody("DSKD", "1.0", 1, {"a b"})), "malformed word"},
      {"empty word", Frame(HelloBody("DSKD", "1.0", 1, {""})), "malformed word"},
      {"greeting with bytes after it", Frame(HelloBody("DSKD", "1.0", 1, {"trace"}, "x")),
       "malformed"},
      {"join code too long", Frame(HelloBody("DSKD", "1.0", 0, {}, "", std::string(17, 'K'))),
       "malformed join code"},
      {"join code with a control character", Frame(HelloBody("DSKD", "1.0", 0, {}, "", "K7\tM2Q")),
       "malformed join code"},
      {"greeting cut before its join code", Frame(HelloBody("DSKD", "1.0", 0, {}).substr(0, 17)),
       "malformed"},
      {"begin with a payload", Frame("Bx"), "malformed message"},
  };
  for (const auto& c : cases) {
    // A sound message before the bad one is read; a sound one after it is not.
    const std::string stream = EncodeMessage(MessageOf(MessageKind::Ping)) + c.bytes +
                               EncodeMessage(MessageOf(MessageKind::Done));
    // Given whole, the Done is already in the reader's hands when the bad frame is met, and must
    // still not come out; the Ping must come out although the same call fails.
    for (const std::size_t chunk : {std::size_t{1}, stream.size()}) {
      std::string error;
      bool ok = true;
      const std::vector<Message> got = ReadAll(stream, chunk, error, ok);
      EXPECT_FALSE(ok) << c.name;
      EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
      // An assertion that stops the test, since got[0] is read next.
      ASSERT_EQ(got.size(), 1u) << c.name;
      EXPECT_EQ(got[0].kind, MessageKind::Ping) << c.name;
    }
  }
}

TEST(Messages, AGreetingOfAnotherProtocolIsReadFarEnoughToNameBothVersions) {
  // After the version, a later protocol may say anything at all.
  std::string body = "HDSKD";
  // Protocol 7, high byte first. The test needs kProtocolVersion to be something else.
  body += std::string("\0\7", 2);
  // An octal escape takes at most three digits, so this is the length byte 3 followed by "2.5".
  body += "\0032.5";
  // In our own protocol the role would come next, and "w" is not one, so the reader must stop
  // interpreting after the version.
  body += "whatever comes next in protocol 7";
  std::string error;
  bool ok = false;
  const std::vector<Message> got = ReadAll(Frame(body), 1, error, ok);
  ASSERT_TRUE(ok) << error;
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].hello.protocol, 7);
  EXPECT_EQ(got[0].hello.program, "2.5");

  Hello ours;
  ours.program = "1.0";
  const std::string protocol = VersionMismatch(ours, got[0].hello);
  const std::string here = "protocol version " + std::to_string(kProtocolVersion) + " here";
  for (const std::string& part :
       {here, std::string("7 on the other side"), std::string("1.0"), std::string("2.5")}) {
    // Only the parts are looked for, which leaves the wording around them free to change.
    EXPECT_NE(protocol.find(part), std::string::npos) << protocol;
  }
  // A copy of ours, so the protocols agree and only the program versions can differ. Two equal
  // greetings give an empty string, which stands for no mismatch.
  Hello newer = ours;
  newer.program = "1.1";
  EXPECT_EQ(VersionMismatch(ours, newer), "program version 1.0 here, 1.1 on the other side");
  EXPECT_EQ(VersionMismatch(ours, ours), "");
}

}  // namespace
