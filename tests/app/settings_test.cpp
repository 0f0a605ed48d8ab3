// The window's remembered settings: the file's cases (absent, empty, malformed,
// unwritable), the command line over the file, the window's own changes, and a
// headless run that leaves the file alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
};

TEST(SettingsFile, EachKindOfFileGivesItsSettingsOrTheDefaultsAndAWarning) {
  const FileCase cases[] = {
      {"absent", false, "", true, "", {}, {}},
      {"empty", true, "", true, "", {}, {}},
      {"comments and other sections", true, "# mine\n[other]\nscale=9\n[window]\n; note\n", true, "", {}, {}},
      {"all set", true, "[window]\nscale = 3\nfullscreen=true\nmute=false\n", true, "", 3, true},
      {"unknown keys are kept, not refused", true, "[window]\nzoom=7\nscale=2\n", true, "", 2, {}},
      {"no equals sign", true, "[window]\nscale 3\n", false, "line 2", {}, {}},
      {"scale out of range", true, "[window]\nscale=33\n", false, "scale at line 2", {}, {}},
      {"scale not a number", true, "[window]\nscale=big\n", false, "scale", {}, {}},
      {"volume out of range", true, "[window]\nvolume=101\n", false, "volume at line 2", {}, {}},
      {"skill out of range", true, "[window]\nskill=6\n", false, "skill at line 2", {}, {}},
      {"skill not a number", true, "[window]\nskill=hard\n", false, "skill at line 2", {}, {}},
      {"bad flag", true, "[window]\nfullscreen=maybe\n", false, "fullscreen", {}, {}},
      {"broken section", true, "[window\nscale=2\n", false, "line 1", {}, {}},
      {"binary junk", true, std::string("[window]\nscale=2\0\x01", 18), false, "not text", {}, {}},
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
      if (c.exists && !c.text.empty()) {
        EXPECT_NE(Slurp(path.string()).find(c.text.substr(0, c.text.find('\n'))), std::string::npos)
            << c.name << ": the file's own lines are kept";
      }
    } else {
      EXPECT_EQ(Slurp(path.string()), c.text) << c.name;
    }
  }
}

// The level is read from the file and never written: a change to the window's
// settings keeps the line as it stands.
TEST(SettingsFile, TheSkillIsReadAndItsLineKept) {
  ScratchDir folder;
  const fs::path path = folder.Dir() / "dskduel.ini";
  WriteFile(path, "[window]\nskill = 4\nscale=2\n");
  SettingsFile file(path.string());
  std::string warning;
  ASSERT_TRUE(file.Load(warning)) << warning;
  EXPECT_EQ(file.Values().skill, 4);
  std::string error;
  ASSERT_TRUE(file.Update(Chosen(3, {}, {}, {}), error)) << error;
  EXPECT_NE(Slurp(path.string()).find("skill = 4\nscale=3\n"), std::string::npos) << Slurp(path.string());
}

TEST(SettingsFile, AFileThatCannotBeWrittenSaysSoAndNothingBreaks) {
  ScratchDir folder;
  WriteFile(folder.Dir() / "blocker", "a file where the folder should be");
  SettingsFile file((folder.Dir() / "blocker" / "dskduel.ini").string());
  std::string message;
  EXPECT_TRUE(file.Load(message));
  EXPECT_FALSE(file.Update(Chosen(2), message));
  EXPECT_NE(message.find("not saved"), std::string::npos) << message;
  EXPECT_EQ(fs::file_size(folder.Dir() / "blocker"), 33u);
}

TEST(ApplySettings, TheCommandLineWinsAndIsRememberedAndTheWindowSavesFullScreen) {
  ScratchDir folder;
  const fs::path path = folder.Dir() / "dskduel.ini";
  WriteFile(path, "[window]\nscale=3\nfullscreen=true\nmute=true\nvolume=70\n");
  SettingsFile file(path.string());
  SdlOptions window;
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

TEST(ApplySettings, AMalformedFileGivesTheDefaultsOneLineAndIsNeverWritten) {
  ScratchDir folder;
  const fs::path path = folder.Dir() / "dskduel.ini";
  const std::string text = "[window]\nscale=lots\nmute=true\n";
  WriteFile(path, text);
  SettingsFile file(path.string());
  SdlOptions window;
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
