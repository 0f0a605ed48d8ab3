// The controllers' device folders watched in a scratch folder standing in for
// /dev: which changes wake the window's wait, and a folder of nodes made after
// the watch began.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hosts/sdl/device_watch.h"
#include "support/scratch_dir.h"

namespace {

// The temporary stream closes at the end of the statement, so the node is made, written and closed
// before the caller looks at the watch.
void Touch(const std::string& path) { std::ofstream(path).put('x'); }

// Whether the descriptor has something to read, as the wait's poll() sees it.
bool Readable(const DeviceWatch& watch) {
  // The zero timeout makes this a look, not a wait: poll() returns 0 at once when no event is
  // queued.
  pollfd fd{watch.fd, POLLIN, 0};
  return poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN) != 0;
}

TEST(DeviceWatch, AControllersNodeWakesTheWaitAndOtherFilesDoNot) {
  ScratchDir dev;
  const std::string input = dev.Path("input");
  std::filesystem::create_directory(input);
  // Made before the watch starts, so it must not count as a change; the chmod case below needs it
  // to exist.
  Touch(input + "/event3");
  DeviceWatch watch;
  ASSERT_TRUE(StartDeviceWatch(watch, {input, dev.Dir().string()}));
  EXPECT_FALSE(Readable(watch));
  EXPECT_FALSE(DevicesChanged(watch)) << "nothing changed yet";

  // The cases share one watch and one folder and run in order: the removal needs the event7 that
  // the first case made.
  const struct {
    const char* what;
    void (*change)(const std::string& dev);
    bool wakes;
  } cases[] = {
      {"an evdev node made", [](const std::string& d) { Touch(d + "/input/event7"); }, true},
      {"a joystick node made", [](const std::string& d) { Touch(d + "/input/js0"); }, true},
      {"a hidraw node made", [](const std::string& d) { Touch(d + "/hidraw2"); }, true},
      {"a node made readable",
       [](const std::string& d) { chmod((d + "/input/event3").c_str(), 0666); }, true},
      {"a node removed", [](const std::string& d) { std::filesystem::remove(d + "/input/event7"); },
       true},
      {"another device's node", [](const std::string& d) { Touch(d + "/ttyS9"); }, false},
      {"a mouse's node in input", [](const std::string& d) { Touch(d + "/input/mice"); }, false},
  };
  for (const auto& c : cases) {
    c.change(dev.Dir().string());
    EXPECT_EQ(DevicesChanged(watch), c.wakes) << c.what;
    // Events answered with false must be taken as well. If the one for ttyS9 stayed queued, poll()
    // would keep returning at once and the next case would start with it.
    EXPECT_FALSE(Readable(watch)) << c.what << ": every change was taken";
  }
  StopDeviceWatch(watch);
  EXPECT_EQ(watch.fd, -1);
}

TEST(DeviceWatch, AFolderOfNodesMadeLaterIsWatchedFromThen) {
  ScratchDir dev;
  const std::string input = dev.Path("input");
  DeviceWatch watch;
  // One folder that exists is enough to start: input is still missing here, and its parent is
  // watched.
  ASSERT_TRUE(StartDeviceWatch(watch, {input, dev.Dir().string()}));
  std::filesystem::create_directory(dev.Path("snd"));
  EXPECT_FALSE(DevicesChanged(watch)) << "a folder not asked for";

  std::filesystem::create_directory(input);
  EXPECT_TRUE(DevicesChanged(watch)) << "the input folder appearing";
  Touch(input + "/event0");
  // Looked at before DevicesChanged, which empties the descriptor.
  EXPECT_TRUE(Readable(watch));
  EXPECT_TRUE(DevicesChanged(watch)) << "a node in the folder made after the watch began";

  // Gone and made again: watched again.
  std::filesystem::remove_all(input);
  // Takes the events of the removal, so that the true below can come only from the folder being
  // made again.
  DevicesChanged(watch);
  std::filesystem::create_directory(input);
  EXPECT_TRUE(DevicesChanged(watch)) << "the input folder made again";
  Touch(input + "/js1");
  EXPECT_TRUE(DevicesChanged(watch)) << "a node in the folder made again";
  StopDeviceWatch(watch);
}

TEST(DeviceWatch, NoFolderToWatchMeansNoDescriptor) {
  ScratchDir dev;
  DeviceWatch watch;
  // Failure leaves fd at -1, and DevicesChanged must still accept such a watch and report no
  // change.
  EXPECT_FALSE(StartDeviceWatch(watch, {dev.Path("none"), dev.Path("neither")}));
  EXPECT_EQ(watch.fd, -1);
  EXPECT_FALSE(DevicesChanged(watch));
}

}  // namespace
