// The device folders a game controller's nodes appear in, watched with
// inotify, so that a wait that sleeps with no end still wakes when a pad is
// plugged in or pulled out: SDL notices either only when its events are pumped.
//
// DEPENDENCIES: Linux's inotify. LIMITATIONS: a folder missing when the watch
// starts is watched only if it is later made in one that is (/dev/input in
// /dev).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct DeviceWatch {
  int fd = -1;                                    // the inotify descriptor, -1 when none
  std::vector<std::string> folders;               // the folders asked for
  std::vector<std::pair<int, std::string>> dirs;  // those watched, each with its watch's id
};

// The folders a controller's nodes are made in: evdev and joydev ones in
// /dev/input, hidraw ones in /dev.
std::vector<std::string> ControllerFolders();

// Starts watching the folders that exist of these, and each of the others once
// it is made in one watched; false (and no descriptor) when none could be
// watched.
bool StartDeviceWatch(DeviceWatch& watch, const std::vector<std::string>& folders);
void StopDeviceWatch(DeviceWatch& watch);

// Takes every change waiting on the descriptor; true when a node a controller
// may be read through (event*, js*, hidraw*) came, went or had its owner or
// permissions changed, or a folder of them appeared. Never blocks.
bool DevicesChanged(DeviceWatch& watch);
