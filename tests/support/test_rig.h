// A whole machine on the headless host for tests: scripted keys, virtual time,
// a fixed seed, and the sound log kept in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game.h"
#include "hosts/headless/headless_host.h"

struct TestRig {
  // keyScript uses the --keys syntax; words are the command-line words the game sees.
  // Without a display the host refuses graphics; empty fontDirs means the built fonts.
  explicit TestRig(const std::string& keyScript = "", std::vector<std::string> words = {},
                   uint32_t seed = 1, bool hasDisplay = true,
                   std::vector<std::string> fontDirs = {});

  std::ostringstream soundLog;
  HeadlessHost host;
  Machine machine;
  Game game;

  // Opens the graphics surface as a run's start-up does (InitGraph, SetGraphMode)
  // and sets maxColor and pixelsPerMetre, without drawing anything.
  void OpenGraphics();

  // Plays the program order from the start, quietly, and returns its exit code.
  int Play();

  // Runs fn and returns the exit code it ended the program with, or -1 when it returned.
  static int ExitCodeOf(const std::function<void()>& fn);

  int Pixel(int x, int y) const { return machine.graph.GetPixel(x, y); }
};

// The outcome of a whole headless run of the program.
struct RunResult {
  int exitCode = -1;
  std::vector<uint8_t> pixels;  // the graphics frame at the end, 640 x 480
  bool graphicsOpen = false;
  TextScreen text;
  std::string soundLog;
  MatchState match;
  Playfield playfield;
  uint64_t virtualMs = 0;
};

// Plays the program order from the start with the given keys, words and seed.
RunResult PlayHeadless(const std::string& keyScript, std::vector<std::string> words = {},
                       uint32_t seed = 1);
