// GIF89a by hand: the blocks around each frame, and the LZW compression of its
// pixels with 4-bit roots and codes of 5 to 12 bits.
#include "record/gif_encoder.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kRootBits = 4;  // 16 colours
constexpr int kClearCode = 1 << kRootBits;
constexpr int kEndCode = kClearCode + 1;
constexpr int kFirstFree = kClearCode + 2;
constexpr int kMaxBits = 12;
// The table is started afresh before its last code is taken, as most writers
// do, so that no reader meets a full table.
constexpr int kTableLimit = (1 << kMaxBits) - 1;

// Codes packed least significant bit first, handed out in sub-blocks of 255 bytes.
class CodeWriter {
 public:
  explicit CodeWriter(std::string& out) : out_(out) {}

  void Put(int code, int bits) {
    buffer_ |= static_cast<uint32_t>(code) << count_;
    count_ += bits;
    while (count_ >= 8) {
      Byte(static_cast<uint8_t>(buffer_ & 0xFF));
      buffer_ >>= 8;
      count_ -= 8;
    }
  }

  // Writes the bits left over and the block in hand, then the empty block.
  void End() {
    if (count_ > 0) Byte(static_cast<uint8_t>(buffer_ & 0xFF));
    buffer_ = 0;
    count_ = 0;
    FlushBlock();
    out_ += '\0';
  }

 private:
  void Byte(uint8_t byte) {
    block_[blockSize_++] = byte;
    if (blockSize_ == 255) FlushBlock();
  }
  void FlushBlock() {
    if (blockSize_ == 0) return;
    out_ += static_cast<char>(blockSize_);
    out_.append(reinterpret_cast<const char*>(block_), blockSize_);
    blockSize_ = 0;
  }

  std::string& out_;
  uint32_t buffer_ = 0;
  int count_ = 0;
  uint8_t block_[255] = {};
  std::size_t blockSize_ = 0;
};

// The string table as a tree: the code for a known string followed by one
// colour, or 0 where there is none yet (no string's code is 0: roots are
// never entered, and the first entry is kFirstFree).
class StringTable {
 public:
  StringTable() : next_(static_cast<std::size_t>(kTableLimit + 1) << kRootBits, 0) {}
  uint16_t& Child(int code, uint8_t colour) {
    return next_[(static_cast<std::size_t>(code) << kRootBits) | colour];
  }
  void Clear() { std::fill(next_.begin(), next_.end(), uint16_t{0}); }

 private:
  std::vector<uint16_t> next_;
};

}  // namespace

std::string GifLzwBlocks(const uint8_t* pixels, int width, int height, std::size_t stride) {
  std::string out;
  CodeWriter writer(out);
  StringTable table;
  int bits = kRootBits + 1;
  int nextCode = kFirstFree;
  // A reader widens its codes once the table's next code no longer fits in
  // them; it enters each string one code later than the writer, so the writer
  // widens as the code it has just written leaves the table's next code
  // beyond its width.
  const auto put = [&](int code) {
    writer.Put(code, bits);
    if (nextCode >= (1 << bits) && bits < kMaxBits) ++bits;
  };
  put(kClearCode);
  int prefix = -1;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const uint8_t colour = row[x] & 0x0F;
      if (prefix < 0) {
        prefix = colour;
        continue;
      }
      uint16_t& child = table.Child(prefix, colour);
      if (child != 0) {
        prefix = child;
        continue;
      }
      put(prefix);
      if (nextCode < kTableLimit) {
        child = static_cast<uint16_t>(nextCode++);
      } else {
        put(kClearCode);
        table.Clear();
        nextCode = kFirstFree;
        bits = kRootBits + 1;
      }
      prefix = colour;
    }
  }
  if (prefix >= 0) put(prefix);
  put(kEndCode);
  writer.End();
  return out;
}

GifEncoder::GifEncoder(int width, int height, const std::array<Rgb, 16>& palette) {
  bytes_ = "GIF89a";
  Put16(width);
  Put16(height);
  // A global palette of 2^(3 + 1) colours, 4 bits of colour resolution, unsorted.
  bytes_ += static_cast<char>(0x80 | ((kRootBits - 1) << 4) | (kRootBits - 1));
  bytes_ += '\0';  // background: colour 0
  bytes_ += '\0';  // no aspect ratio
  for (const Rgb& rgb : palette) {
    bytes_ += static_cast<char>(rgb.r);
    bytes_ += static_cast<char>(rgb.g);
    bytes_ += static_cast<char>(rgb.b);
  }
}

void GifEncoder::Put16(int value) {
  bytes_ += static_cast<char>(value & 0xFF);
  bytes_ += static_cast<char>((value >> 8) & 0xFF);
}

void GifEncoder::AddFrame(int left, int top, int width, int height, int delayCs,
                          GifDisposal disposal, const uint8_t* pixels, std::size_t stride) {
  // The graphic control extension: disposal, no user input, no transparency.
  bytes_ += "\x21\xF9\x04";
  bytes_ += static_cast<char>(static_cast<int>(disposal) << 2);
  Put16(std::clamp(delayCs, 0, 65535));
  bytes_ += '\0';
  bytes_ += '\0';
  // The image descriptor: no palette of its own, not interlaced.
  bytes_ += '\x2C';
  Put16(left);
  Put16(top);
  Put16(width);
  Put16(height);
  bytes_ += '\0';
  bytes_ += static_cast<char>(kRootBits);
  bytes_ += GifLzwBlocks(pixels, width, height, stride);
}

std::string GifEncoder::Finish() {
  bytes_ += '\x3B';
  std::string done;
  done.swap(bytes_);
  return done;
}
