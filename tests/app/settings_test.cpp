// The window's remembered settings: the file's cases (absent, empty, malformed,
// unwritable, too large, linked, private, read-only), the command line over
// the file, the window's own changes, and a headless run that leaves the file
// alone.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/options.h"
#include "app/settings.h"
#include "support/scratch_dir.h"
#include "support/whole_program.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

WindowSettings Chosen(std::optional<int> scale, std::optional<bool> fullscreen = {},
                      std::optional<bool> mute = {}, std::optional<int> volume = {}) {
  WindowSettings settings;
  settings.scale = scale;
  settings.fullscreen = fullscreen;
  settings.mute = mute;
  settings.volume = volume;
  return settings;
}

TEST(SettingsPath, XdgFirstThenHomeAndOnlyAbsoluteFolders) {
  EXPECT_EQ(SettingsPath("/x", "/h"), "/x/dskduel/dskduel.ini");
  EXPECT_EQ(SettingsPath(nullptr, "/h"), "/h/.config/dskduel/dskduel.ini");
  EXPECT_EQ(SettingsPath("rel", "/h"), "/h/.config/dskduel/dskduel.ini");
  EXPECT_EQ(SettingsPath("", nullptr), "");
}

struct FileCase {
  const char* name;
  bool exists;
  std::string text;
  bool loads;
  std::string warned;  // what the warning names; "" for none
  std::optional<int> scale;
  std::optional<bool> fullscreen;
  std::optional<std::string> relay = {};
};

TEST(SettingsFile, EachKindOfFileGivesItsSettingsOrTheDefaultsAndAWarning) {
  const FileCase cases[] = {
      {"absent", false, "", true, "", {}, {}},
      {"empty", true, "", true, "", {}, {}},
      {"comments and other sections",
       true,
       "# mine\n[other]\nscale=9\n[window]\n; note\n",
       true,
       "",
       {},
       {}},
      {"all set", true, "[window]\nscale = 3\nfullscreen=true\nmute=false\n", true, "", 3, true},
      {"unknown keys are kept, not refused", true, "[window]\nzoom=7\nscale=2\n", true, "", 2, {}},
      {"no equals sign", true, "[window]\nscale 3\n", false, "line 2", {}, {}},
      {"scale out of range", true, "[window]\nscale=33\n", false, "scale at line 2", {}, {}},
      {"scale not a number", true, "[window]\nscale=big\n", false, "scale", {}, {}},
      {"scale auto: the largest that fits", true, "[window]\nscale=auto\n", true, "", 0, {}},
      {"scale 0 is spelt auto", true, "[window]\nscale=0\n", false, "scale at line 2", {}, {}},
      {"volume out of range", true, "[window]\nvolume=101\n", false, "volume at line 2", {}, {}},
      {"skill out of range", true, "[window]\nskill=6\n", false, "skill at line 2", {}, {}},
      {"skill not a number", true, "[window]\nskill=hard\n", false, "skill at line 2", {}, {}},
      {"bad flag", true, "[window]\nfullscreen=maybe\n", false, "fullscreen", {}, {}},
      {"speak not a flag", true, "[window]\nspeak=yes please\n", false, "speak at line 2", {}, {}},
      {"broken section", true, "[window\nscale=2\n", false, "line 1", {}, {}},
      {"a relay",
       true,
       "[network]\nrelay = ws://relay.example:8080\n[window]\nscale=2\n",
       true,
       "",
       2,
       {},
       "ws://relay.example:8080"},
      {"no relay", true, "[network]\nrelay=none\n", true, "", {}, {}, "none"},
      {"a relay in another section is none of ours",
       true,
       "[window]\nrelay=ws://r\n",
       true,
       "",
       {},
       {}},
      {"a relay the game cannot reach",
       true,
       "[network]\nrelay=wss://r\n",
       false,
       "relay at line 2",
       {},
       {}},
      {"a relay with a path",
       true,
       "[network]\nrelay=ws://r/x\n",
       false,
       "relay at line 2",
       {},
       {}},
      {"binary junk", true, std::string("[window]\nscale=2\0\x01", 18), false, "not text", {}, {}},
      {"a byte too large",
       true,
       "[window]\nscale=2\n#" + std::string(65536 - 18, '.') + "\n",
       false,
       "too large",
       {},
       {}},
  };
  for (const FileCase& c : cases) {
    ScratchDir folder;
    const fs::path path = folder.Dir() / "dskduel.ini";
    if (c.exists) WriteFile(path, c.text);
    SettingsFile file(path.string());
    std::string warning;
    EXPECT_EQ(file.Load(warning), c.loads) << c.name;
    if (c.warned.empty()) {
      EXPECT_EQ(warning, "") << c.name;
    } else {
      EXPECT_NE(warning.find(c.warned), std::string::npos) << c.name << ": " << warning;
      EXPECT_EQ(warning.find('\n'), std::string::npos) << c.name;
    }
    EXPECT_EQ(file.Values().scale, c.scale) << c.name;
    EXPECT_EQ(file.Values().fullscreen, c.fullscreen) << c.name;
    EXPECT_EQ(file.Values().relay, c.relay) << c.name;

    // A change is saved unless the file could not be understood: that one is
    // left exactly as it was.
    std::string error;
    EXPECT_EQ(file.Update(Chosen(5, {}, true, 60), error), c.loads) << c.name;
    if (c.loads) {
      SettingsFile again(path.string());
      ASSERT_TRUE(again.Load(warning)) << c.name << ": " << warning;
      EXPECT_EQ(again.Values().scale, 5) << c.name;
      EXPECT_EQ(again.Values().mute, true) << c.name;
      EXPECT_EQ(again.Values().volume, 60) << c.name;
      EXPECT_EQ(again.Values().fullscreen, c.fullscreen) << c.name << ": the rest is kept";
      EXPECT_EQ(again.Values().relay, c.relay) << c.name << ": the rest is kept";
      if (c.exists && !c.text.empty()) {
        EXPECT_NE(Slurp(path.string()).find(c.text.substr(0, c.text.find('\n'))), std::string::npos)
            << c.name << ": the file's own lines are kept";
      }
    } else {
      EXPECT_EQ(Slurp(path.string()), c.text) << c.name;
    }
  }
}

// The level and speech are read from the file and never written: a change to
// the window's settings keeps their lines as they stand.
TEST(SettingsFile, TheSkillAndSpeechAreReadAndTheirLinesKept) {
  ScratchDir folder;
  const fs::path path = folder.Dir() / "dskduel.ini";
  WriteFile(path, "[window]\nskill = 4\nspeak=true\nscale=2\n");
  SettingsFile file(path.string());
  std::string warning;
  ASSERT_TRUE(file.Load(warning)) << warning;
  EXPECT_EQ(file.Values().skill, 4);
  EXPECT_EQ(file.Values().speak, true);
  std::string error;
  ASSERT_TRUE(file.Update(Chosen(3, {}, {}, {}), error)) << error;
  EXPECT_NE(Slurp(path.string()).find("skill = 4\nspeak=true\nscale=3\n"), std::string::npos)
      << Slurp(path.string());
}

// The relay lives in [network]: set in its place, added with its section to a
// file without one, and the window's keys stay in [window] wherever the two
// sections stand.
TEST(SettingsFile, TheRelayIsWrittenInItsOwnSection) {
  struct Case {
    const char* name;
    std::string before;
    WindowSettings change;
    std::string after;
  };
  WindowSettings relay;
  relay.relay = "ws://r:8080";
  WindowSettings none;
  none.relay = "none";
  WindowSettings both = Chosen(2);
  both.relay = "ws://s";
  const Case cases[] = {
      {"a new file", "", relay,
       "# DisketteDuel's settings, written by the game.\n[network]\nrelay=ws://r:8080\n"},
      {"a window-only file", "[window]\nscale=3\n", relay,
       "[window]\nscale=3\n[network]\nrelay=ws://r:8080\n"},
      {"replaced in place", "[network]\n# mine\nrelay=ws://old\n[other]\nx=1\n", none,
       "[network]\n# mine\nrelay=none\n[other]\nx=1\n"},
      {"network first", "[network]\nrelay=none\n[window]\nmute=true\n", both,
       "[network]\nrelay=ws://s\n[window]\nmute=true\nscale=2\n"},
      {"a relay key elsewhere is left alone", "[window]\nrelay=mine\n", relay,
       "[window]\nrelay=mine\n[network]\nrelay=ws://r:8080\n"},
  };
  for (const Case& c : cases) {
    ScratchDir folder;
    const fs::path path = folder.Dir() / "dskduel.ini";
    if (!c.before.empty()) WriteFile(path, c.before);
    SettingsFile file(path.string());
    std::string warning;
    ASSERT_TRUE(file.Load(warning)) << c.name << ": " << warning;
    std::string error;
    ASSERT_TRUE(file.Update(c.change, error)) << c.name << ": " << error;
    EXPECT_EQ(Slurp(path.string()), c.after) << c.name;
    SettingsFile again(path.string());
    ASSERT_TRUE(again.Load(warning)) << c.name << ": " << warning;
    EXPECT_EQ(again.Values().relay, c.change.relay) << c.name;
  }
}

// Whatever keeps the file from being written, the message names the settings
// file (not a temporary one), and what was there stays as it was.
TEST(SettingsFile, AFileThatCannotBeWrittenSaysSoAndNothingBreaks) {
  ScratchDir folder;
  WriteFile(folder.Dir() / "blocker", "a file where the folder should be");
  const std::string blocked = (folder.Dir() / "blocker" / "dskduel.ini").string();
  SettingsFile file(blocked);
  std::string message;
  EXPECT_TRUE(file.Load(message));
  EXPECT_FALSE(file.Update(Chosen(2), message));
  EXPECT_NE(message.find("not saved"), std::string::npos) << message;
  EXPECT_NE(message.find(blocked), std::string::npos) << message;
  EXPECT_EQ(fs::file_size(folder.Dir() / "blocker"), 33u);

  if (geteuid() == 0) return;  // root may write anything
  // A folder that takes no new file: the temporary file cannot be made.
  const fs::path locked = folder.Dir() / "locked";
  WriteFile(locked / "dskduel.ini", "[window]\nscale=3\n");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  SettingsFile inLocked((locked / "dskduel.ini").string());
  ASSERT_TRUE(inLocked.Load(message));
  EXPECT_FALSE(inLocked.Update(Chosen(2), message));
  EXPECT_NE(message.find((locked / "dskduel.ini").string() + " ("), std::string::npos) << message;
  EXPECT_EQ(message.find(".part"), std::string::npos) << message;
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(Slurp((locked / "dskduel.ini").string()), "[window]\nscale=3\n");
}

// A settings file kept elsewhere behind a link (a dotfiles folder) is written
// there and stays linked, made or not; its permissions stay as the player set
// them, and one made read-only is not written at all.
TEST(SettingsFile, ALinkStaysALinkAndThePermissionsStayAsTheyWere) {
  const struct {
    const char* name;
    bool linked;
    bool made;
    fs::perms mode;
    bool saved;
  } cases[] = {
      {"linked", true, true, fs::perms(0644), true},
      {"linked to a file not made yet", true, false, fs::perms(0644), true},
      {"private", false, true, fs::perms(0600), true},
      {"linked and private", true, true, fs::perms(0600), true},
      {"group readable", false, true, fs::perms(0640), true},
      {"read-only", false, true, fs::perms(0444), false},
      {"linked and read-only", true, true, fs::perms(0444), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.saved && geteuid() == 0) continue;  // root may write anything
    ScratchDir folder;
    const fs::path kept = folder.Dir() / "dotfiles" / "dskduel.ini";
    const fs::path path = folder.Dir() / "config" / "dskduel" / "dskduel.ini";
    const fs::path file = c.linked ? kept : path;
    fs::create_directories(kept.parent_path());
    fs::create_directories(path.parent_path());
    if (c.linked) fs::create_symlink("../../dotfiles/dskduel.ini", path);
    const std::string before = "# mine\n[window]\nscale=3\n";
    if (c.made) {
      WriteFile(file, before);
      fs::permissions(file, c.mode);
    }
    SettingsFile settings(path.string());
    std::string message;
    ASSERT_TRUE(settings.Load(message)) << message;
    EXPECT_EQ(settings.Update(Chosen(2), message), c.saved) << message;
    if (c.linked) {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path))) << "the link was replaced";
    }
    const std::string after = Slurp(file.string());
    if (c.saved) {
      EXPECT_NE(after.find("scale=2"), std::string::npos) << after;
    } else {
      EXPECT_EQ(after, before);
      EXPECT_NE(message.find(path.string()), std::string::npos) << message;
      EXPECT_NE(message.find("read-only"), std::string::npos) << message;
    }
    if (c.made) {
      EXPECT_EQ(fs::status(file).permissions(), c.mode);
    }
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
      EXPECT_EQ(entry.path().filename(), "dskduel.ini") << "left behind";
    }
  }
}

// A file as large as may be is read, and one the change would make larger is
// not written: the game never writes a file it would then refuse.
TEST(SettingsFile, AFileAtTheSizeLimitIsReadButNotGrownPastIt) {
  ScratchDir folder;
  const fs::path path = folder.Dir() / "dskduel.ini";
  const std::string text = "[window]\nscale=2\n#" + std::string(65536 - 19, '.') + "\n";
  ASSERT_EQ(text.size(), 65536u);
  WriteFile(path, text);
  SettingsFile file(path.string());
  std::string message;
  ASSERT_TRUE(file.Load(message)) << message;
  EXPECT_EQ(file.Values().scale, 2);
  EXPECT_TRUE(file.Update(Chosen(3), message)) << "the same size: " << message;
  EXPECT_FALSE(file.Update(Chosen(3, {}, true), message));
  EXPECT_NE(message.find(path.string()), std::string::npos) << message;
  EXPECT_EQ(fs::file_size(path), 65536u);
}

// A huge file is refused by its size alone: neither read nor held in memory.
TEST(SettingsFile, AHugeFileIsRefusedWithoutBeingRead) {
  ScratchDir folder;
  const fs::path path = folder.Dir() / "dskduel.ini";
  WriteFile(path, "[window]\nmute=true\n");
  fs::resize_file(path, std::uintmax_t{1} << 30);  // sparse: no disk taken
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  SettingsFile file(path.string());
  std::string warning;
  EXPECT_FALSE(file.Load(warning));
  EXPECT_NE(warning.find("too large"), std::string::npos) << warning;
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes more at the peak";
  EXPECT_EQ(file.Values().mute, std::nullopt);
}

// A FIFO where the settings file should be is refused at once, not waited on.
TEST(SettingsFile, AFifoInItsPlaceIsRefusedWithoutWaiting) {
  ScratchDir folder;
  const fs::path path = folder.Dir() / "dskduel.ini";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  SettingsFile file(path.string());
  std::string warning;
  EXPECT_FALSE(file.Load(warning));
  EXPECT_NE(warning.find("not a regular file"), std::string::npos) << warning;
}

// Tests never see the player's own settings: every test program has a home
// of its own under the temporary folder.
TEST(SettingsPath, TestsUseAHomeOfTheirOwn) {
  const std::string path = SettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  const std::string temp = fs::temp_directory_path().string();
  EXPECT_EQ(path.rfind(temp, 0), 0u) << path;
  const passwd* user = getpwuid(getuid());
  if (user != nullptr && user->pw_dir != nullptr && std::string(user->pw_dir) != "/") {
    EXPECT_NE(path.rfind(user->pw_dir, 0), 0u) << path;
    EXPECT_NE(std::string(std::getenv("HOME")), user->pw_dir);
  }
}

TEST(ApplySettings, TheCommandLineWinsAndIsRememberedAndTheWindowSavesFullScreen) {
  ScratchDir folder;
  const fs::path path = folder.Dir() / "dskduel.ini";
  WriteFile(path, "[window]\nscale=3\nfullscreen=true\nmute=true\nvolume=70\n");
  SettingsFile file(path.string());
  WindowOptions window;
  window.scale = 2;  // as --scale 2 sets it
  std::ostringstream err;
  ApplySettings(file, Chosen(2), window, err);
  EXPECT_EQ(window.scale, 2);
  EXPECT_TRUE(window.fullscreen) << "taken from the file";
  EXPECT_TRUE(window.mute) << "taken from the file";
  EXPECT_EQ(window.volume, 70) << "taken from the file";
  EXPECT_EQ(err.str(), "");

  ASSERT_TRUE(window.fullscreenChanged);
  window.fullscreenChanged(false);  // Alt+Enter in the window
  SettingsFile again(path.string());
  std::string warning;
  ASSERT_TRUE(again.Load(warning));
  EXPECT_EQ(again.Values().scale, 2);
  EXPECT_EQ(again.Values().fullscreen, false);
  EXPECT_EQ(again.Values().mute, true);
}

// A remembered scale has a way back: --scale auto is saved as scale=auto in
// the remembered scale's place, and a later run without --scale reads it as
// the largest that fits (0), not as the last number.
TEST(ApplySettings, ScaleAutoReplacesARememberedScaleAndIsReadBack) {
  ScratchDir folder;
  const fs::path path = folder.Dir() / "dskduel.ini";
  WriteFile(path, "[window]\nscale=3\nmute=true\n");
  Options options;
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(ParseOptions({"--scale", "auto"}, options, out, err), -1) << err.str();
  SettingsFile file(path.string());
  ApplySettings(file, options.chosen, options.window, err);
  EXPECT_EQ(options.window.scale, 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(Slurp(path.string()), "[window]\nscale=auto\nmute=true\n");

  SettingsFile later(path.string());
  WindowOptions window;
  window.scale = 5;  // whatever the window had, the file's auto wins when no --scale is given
  ApplySettings(later, WindowSettings{}, window, err);
  EXPECT_EQ(window.scale, 0);
  EXPECT_TRUE(window.mute);
  EXPECT_EQ(err.str(), "");
}

TEST(ApplySettings, AMalformedFileGivesTheDefaultsOneLineAndIsNeverWritten) {
  ScratchDir folder;
  const fs::path path = folder.Dir() / "dskduel.ini";
  const std::string text = "[window]\nscale=lots\nmute=true\n";
  WriteFile(path, text);
  SettingsFile file(path.string());
  WindowOptions window;
  std::ostringstream err;
  ApplySettings(file, Chosen(4, true), window, err);
  EXPECT_FALSE(window.mute) << "the defaults, not half the file";
  const std::string said = err.str();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  if (window.fullscreenChanged) window.fullscreenChanged(false);
  EXPECT_EQ(Slurp(path.string()), text);
}

TEST(ApplySettings, AHeadlessRunNeitherReadsNorWritesTheFile) {
  ScratchDir folder;
  const fs::path path = folder.Dir() / "dskduel" / "dskduel.ini";
  WriteFile(path, "[window]\nscale=lots\n");
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = before != nullptr ? before : "";
  setenv("XDG_CONFIG_HOME", folder.Dir().c_str(), 1);
  const Outcome run = Dskduel({"--headless", "--scale", "2", "--fullscreen", "--keys", "\\e"});
  if (before != nullptr) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err.find("settings"), std::string::npos) << run.err;
  EXPECT_EQ(Slurp(path.string()), "[window]\nscale=lots\n");
}

}  // namespace
