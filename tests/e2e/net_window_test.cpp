// Two windows, each on a private X server of its own, play one match over
// 127.0.0.1 with keys typed by xdotool on each side: both show, at every step,
// the pixels the headless runner gives for the merged keys; keys typed out of
// turn change nothing; each title says whose turn it is; and an Esc or a
// player gone ends the other side too.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/x_session.h"

namespace {

class NetWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    hostX_ = std::make_unique<XServer>();
    joinX_ = std::make_unique<XServer>();
    ASSERT_TRUE(hostX_->Running() && joinX_->Running()) << "Xvfb did not start";
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = FreshDir(name);
    // Each side writes its output in a folder of its own.
    joinDir_ = FreshDir(name + "-joiner");
  }

  static EnvChanges On(const XServer& x) {
    EnvChanges env = x.Env();
    env.push_back({"SDL_AUDIODRIVER", "dummy"});
    return env;
  }

  // Starts the host on a free port and the joiner against it, and finds both windows.
  void StartPair(uint32_t seed) {
    host_ =
        std::make_unique<Child>(std::vector<std::string>{DskDuelPath(), "--scale", "1", "--host",
                                                         "0", "--seed", std::to_string(seed)},
                                On(*hostX_), dir_);
    ASSERT_TRUE(host_->Started());
    const std::regex waiting(
        "waiting for the other player on port ([0-9]+) with join code ([A-Z0-9]+)");
    std::smatch found;
    std::string err;
    for (int i = 0; i < 200 && !std::regex_search(err, found, waiting); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      err = host_->Err();
    }
    ASSERT_TRUE(std::regex_search(err, found, waiting)) << err;
    hostWindow_ = hostX_->FindWindow("DisketteDuel");
    ASSERT_NE(hostWindow_, 0u);
    joiner_ = std::make_unique<Child>(
        std::vector<std::string>{DskDuelPath(), "--scale", "1", "--join",
                                 "127.0.0.1:" + found[1].str() + "/" + found[2].str()},
        On(*joinX_), joinDir_);
    ASSERT_TRUE(joiner_->Started());
    // Its match may have begun already, and its title says whose turn it is.
    joinWindow_ = joinX_->FindWindow("DisketteDuel.*");
    ASSERT_NE(joinWindow_, 0u) << joiner_->Err();
  }

  // The window's title is this, within a few seconds.
  static bool TitleIs(const XServer& x, unsigned long window, const std::string& title) {
    return x.FindWindow(title, 5000) == window;
  }

  // Both windows show what --headless shows after the merged keys.
  void BothShow(uint32_t seed, const std::string& merged, const std::string& name) {
    const std::optional<Picture> expected = HeadlessScreenshot(seed, merged, dir_);
    ASSERT_TRUE(expected) << merged;
    EXPECT_TRUE(WindowShows(*hostX_, hostWindow_, AsShown(*expected), name + "-host", 30000));
    EXPECT_TRUE(WindowShows(*joinX_, joinWindow_, AsShown(*expected), name + "-joiner", 30000));
  }

  std::unique_ptr<XServer> hostX_;
  std::unique_ptr<XServer> joinX_;
  std::unique_ptr<Child> host_;
  std::unique_ptr<Child> joiner_;
  unsigned long hostWindow_ = 0;
  unsigned long joinWindow_ = 0;
  std::string dir_;
  std::string joinDir_;
};

TEST_F(NetWindowTest, EachSideTypesItsOwnShotsAndBothShowTheOneKeyboardPictures) {
  constexpr uint32_t kSeed = 16;
  StartPair(kSeed);
  BothShow(kSeed, "", "title");
  // Each title says whose turn it is, and the other side's when it types.
  EXPECT_TRUE(TitleIs(*hostX_, hostWindow_, "DisketteDuel - your turn"));
  EXPECT_TRUE(TitleIs(*joinX_, joinWindow_, "DisketteDuel - the IBM's turn"));
  // The joiner's keys while the host has the title menu are not for the game.
  ASSERT_TRUE(joinX_->Type(joinWindow_, "d"));
  ASSERT_TRUE(hostX_->Type(hostWindow_, "t2"));
  ASSERT_TRUE(hostX_->Keys(hostWindow_, {"Return"}));
  BothShow(kSeed, "t2\\r", "first-scene");
  ASSERT_TRUE(hostX_->Type(hostWindow_, "45"));
  BothShow(kSeed, "t2\\r45", "angle-echoed");
  EXPECT_TRUE(TitleIs(*joinX_, joinWindow_, "DisketteDuel - the IBM is typing"));
  ASSERT_TRUE(hostX_->Keys(hostWindow_, {"Return"}));
  ASSERT_TRUE(hostX_->Type(hostWindow_, "60"));
  ASSERT_TRUE(hostX_->Keys(hostWindow_, {"Return"}));
  BothShow(kSeed, "t2\\r45\\r60\\r", "mac-prompt");
  EXPECT_TRUE(TitleIs(*hostX_, hostWindow_, "DisketteDuel - the Mac's turn"));
  EXPECT_TRUE(TitleIs(*joinX_, joinWindow_, "DisketteDuel - your turn"));
  // The host's keys are not the Mac's.
  ASSERT_TRUE(hostX_->Type(hostWindow_, "7"));
  ASSERT_TRUE(joinX_->Type(joinWindow_, "30"));
  ASSERT_TRUE(joinX_->Keys(joinWindow_, {"Return"}));
  ASSERT_TRUE(joinX_->Type(joinWindow_, "70"));
  ASSERT_TRUE(joinX_->Keys(joinWindow_, {"Return"}));
  BothShow(kSeed, "t2\\r45\\r60\\r30\\r70\\r", "ibm-prompt-again");
  // Esc at the host's own prompt ends both games, as Esc does; the joiner's
  // window says why and waits for a key of its own player.
  ASSERT_TRUE(hostX_->Keys(hostWindow_, {"Escape"}));
  EXPECT_EQ(host_->Wait(10000), 1) << host_->Err();
  for (int i = 0;
       i < 200 && joiner_->Err().find("the other player pressed Esc") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(joiner_->Err().find("dskduel: the other player pressed Esc\n"), std::string::npos)
      << joiner_->Err();
  ASSERT_TRUE(joinX_->Keys(joinWindow_, {"Return"}));
  EXPECT_EQ(joiner_->Wait(10000), 1) << joiner_->Err();
}

TEST_F(NetWindowTest, EscWhileTheOtherSideHasTheTurnEndsBoth) {
  StartPair(3);
  BothShow(3, "", "title");
  ASSERT_TRUE(joinX_->Keys(joinWindow_, {"Escape"}));
  EXPECT_EQ(joiner_->Wait(10000), 1) << joiner_->Err();
  // The host says why on its screen and waits for a key before it goes.
  for (int i = 0; i < 100 && host_->Err().find("pressed Esc") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(host_->Err().find("dskduel: the other player pressed Esc"), std::string::npos)
      << host_->Err();
  ASSERT_TRUE(hostX_->Type(hostWindow_, "x"));
  EXPECT_EQ(host_->Wait(10000), 1) << host_->Err();
}

TEST_F(NetWindowTest, APlayerGoneEndsTheOtherWithExit3AndTheReasonOnItsScreen) {
  StartPair(3);
  BothShow(3, "", "title");
  ASSERT_EQ(kill(joiner_->Pid(), SIGKILL), 0);
  EXPECT_EQ(joiner_->Wait(10000), 128 + SIGKILL);
  for (int i = 0; i < 100 && host_->Err().find("ended") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(host_->Err().find("dskduel: the connection to the other player ended"),
            std::string::npos)
      << host_->Err();
  ASSERT_TRUE(hostX_->Type(hostWindow_, "x"));
  EXPECT_EQ(host_->Wait(10000), 3) << host_->Err();
}

// A window watching a room's match through a relay, coming when the two
// headless players are done: it replays the whole log at virtual speed to the
// game-over box, says nothing in its title then, and its own keys take it
// through the end screens.
TEST(NetWatchWindow, AWatcherComingLateReplaysTheMatchToItsEndAndTheEndIsItsOwn) {
  if (!XServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  const std::string dir = FreshDir("NetWatchWindow");
  Child relay({std::string(DD_BINARY_DIR) + "/dskduel-relay", "--port", "0"}, {}, dir);
  const std::regex listening("port ([0-9]+)");
  std::smatch found;
  std::string out;
  for (int i = 0; i < 200 && !std::regex_search(out, found, listening); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    out = relay.Out();
  }
  ASSERT_TRUE(std::regex_search(out, found, listening)) << relay.Err();
  const std::string url = "ws://127.0.0.1:" + found[1].str();
  // Ten shots on this skyline, the last one a hit by the Mac.
  const std::string ibm = "45\\r60\\r50\\r55\\r55\\r50\\r40\\r70\\r60\\r45\\r";
  const std::string mac = "30\\r70\\r40\\r65\\r35\\r75\\r45\\r60\\r50\\r55\\r";
  std::string merged = "t1\\r";
  for (std::size_t i = 0; i < 5; ++i) merged += ibm.substr(i * 8, 8) + mac.substr(i * 8, 8);
  Child host({DskDuelPath(), "--headless", "--relay", url, "--host", "--seed", "10", "--keys",
              "t1\\r" + ibm + "xx"},
             {}, dir);
  const std::regex room("in room ([A-Z0-9]{6})");
  std::string err;
  for (int i = 0; i < 200 && !std::regex_search(err, found, room); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    err = host.Err();
  }
  ASSERT_TRUE(std::regex_search(err, found, room)) << err;
  const std::string code = found[1].str();
  Child joiner({DskDuelPath(), "--headless", "--relay", url, "--join", code, "--keys", mac + "xx"},
               {}, dir);
  ASSERT_EQ(host.Wait(20000), 0) << host.Err();
  ASSERT_EQ(joiner.Wait(20000), 0) << joiner.Err();

  XServer x;
  ASSERT_TRUE(x.Running()) << "Xvfb did not start";
  EnvChanges env = x.Env();
  env.push_back({"SDL_AUDIODRIVER", "dummy"});
  Child watcher({DskDuelPath(), "--scale", "1", "--relay", url, "--watch", code}, env, dir);
  ASSERT_TRUE(watcher.Started());
  const unsigned long window = x.FindWindow("DisketteDuel.*");
  ASSERT_NE(window, 0u) << watcher.Err();
  const std::optional<Picture> over = HeadlessScreenshot(10, merged, dir);
  ASSERT_TRUE(over);
  // A whole match in far less than the ten flights take to watch.
  EXPECT_TRUE(WindowShows(x, window, AsShown(*over), "watcher-game-over", 5000)) << watcher.Err();
  EXPECT_EQ(x.FindWindow("DisketteDuel", 5000), window) << "the title names the game alone";
  ASSERT_TRUE(x.Type(window, "x"));
  const std::optional<Picture> closing = HeadlessScreenshot(10, merged + "x", dir);
  ASSERT_TRUE(closing);
  EXPECT_TRUE(WindowShows(x, window, AsShown(*closing), "watcher-closing", 10000));
  ASSERT_TRUE(x.Type(window, "x"));
  EXPECT_EQ(watcher.Wait(10000), 0) << watcher.Err();
  kill(relay.Pid(), SIGTERM);
  EXPECT_EQ(relay.Wait(5000), 0);
}

}  // namespace

namespace {

// Waits up to seconds for text matching pattern in what read gives; its first group.
std::string AwaitedText(const std::function<std::string()>& read, const std::string& pattern,
                        int seconds = 10) {
  const std::regex wanted(pattern);
  std::smatch found;
  for (int i = 0; i < seconds * 20; ++i) {
    const std::string text = read();
    if (std::regex_search(text, found, wanted))
      return found.size() > 1 ? found[1].str() : found[0].str();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

}  // namespace

// A window at the offer of another match in a relay's room ends on an ending
// signal as any window does, with 255, and the other player hears no.
TEST_F(NetWindowTest, ASignalAtTheOfferOfAnotherMatchEndsWith255) {
  Child relay({std::string(DD_BINARY_DIR) + "/dskduel-relay", "--port", "0"}, {}, dir_);
  const std::string port = AwaitedText([&] { return relay.Out(); }, "port ([0-9]+)");
  ASSERT_NE(port, "") << relay.Err();
  const std::string url = "ws://127.0.0.1:" + port;
  // A one-point demo plays itself (in about 7 s with this seed); two keys pass the end screens, and
  // the window's live keyboard then answers the offer, which nobody does.
  Child host(
      {DskDuelPath(), "--scale", "1", "--host", "--relay", url, "--seed", "3", "--keys", "d1\\rxx"},
      On(*hostX_), dir_);
  const std::string room =
      AwaitedText([&] { return host.Err(); }, "waiting for the other player in room ([A-Z0-9]+)");
  ASSERT_NE(room, "") << host.Err();
  Child joiner({DskDuelPath(), "--headless", "--relay", url, "--join", room, "--keys", "xxy"}, {},
               joinDir_);
  ASSERT_NE(AwaitedText([&] { return host.Err(); }, "play again in this room", 40), "")
      << host.Err();
  kill(host.Pid(), SIGTERM);
  EXPECT_EQ(host.Wait(10000), 255) << host.Err();
  EXPECT_EQ(joiner.Wait(10000), 0) << joiner.Err();
  EXPECT_NE(joiner.Err().find("the other player wants no other match"), std::string::npos)
      << joiner.Err();
}
