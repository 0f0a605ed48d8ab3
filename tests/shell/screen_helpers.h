// Small helpers for the shell's tests: the graphics frame as a vector, a row of
// the text screen as UTF-8 text, and the game-over box, drawn alone and cut out
// of a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/backend.h"
#include "machine/fonts/fonts.h"
#include "machine/graph.h"
#include "machine/utf8.h"
#include "shell/shell.h"
#include "support/test_rig.h"

inline std::vector<uint8_t> FrameOf(const Graph& graph) {
  const uint8_t* p = graph.Pixels();
  return {p, p + kScreenWidth * kScreenHeight};
}

// Row 1 to 25 of the text screen, trailing blanks trimmed.
inline std::string RowText(const TextScreen& screen, int row) {
  int last = kTextCols;
  while (last > 0 && screen.At(last, row).ch == ' ') --last;
  std::string out;
  for (int col = 0; col < last; ++col) AppendUtf8(out, Cp437ToUnicode(screen.At(col + 1, row).ch));
  return out;
}

inline uint8_t AttrAt(const TextScreen& screen, int col, int row) {
  return screen.At(col, row).attr;
}

// The frame the game-over box leaves on a black screen at these scores.
inline std::vector<uint8_t> GameOverFrame(uint16_t ibmScore, uint16_t macScore) {
  TestRig rig;
  rig.OpenGraphics();
  rig.game.match.ibmScore = ibmScore;
  rig.game.match.macScore = macScore;
  ShowGameOver(rig.game);
  return FrameOf(rig.machine.graph);
}

// The pixels of the game-over box, (200, 200) to (360, 300).
inline std::vector<uint8_t> GameOverBox(const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> box;
  for (int y = 200; y <= 300; ++y) {
    for (int x = 200; x <= 360; ++x)
      box.push_back(frame[static_cast<std::size_t>(y * kScreenWidth + x)]);
  }
  return box;
}

// Where two frames differ: empty when they are equal, otherwise the number of
// differing pixels and the first of them, for a readable failure message.
inline std::string FrameDifference(const std::vector<uint8_t>& actual,
                                   const std::vector<uint8_t>& expected) {
  if (actual.size() != expected.size()) return "frames of different sizes";
  long count = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i] && count++ == 0) first = i;
  }
  if (count == 0) return {};
  const std::size_t width =
      actual.size() == static_cast<std::size_t>(kScreenWidth * kScreenHeight) ? kScreenWidth : 1;
  return std::to_string(count) + " pixels differ, first at (" + std::to_string(first % width) +
         ", " + std::to_string(first / width) + "): " + std::to_string(actual[first]) +
         " instead of " + std::to_string(expected[first]);
}
