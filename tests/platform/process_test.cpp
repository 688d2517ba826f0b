// Detached children: started and left, never waited for by the caller, never left as zombies.
#include "platform/process.h"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace velmora::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Children of this process that ended and were never reaped.
int zombie_children() {
  int n = 0;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  while (dirent* e = ::readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the name may hold blanks, so read after the last ")".
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (state == 'Z' && ppid == ::getpid()) ++n;
  }
  ::closedir(proc);
  return n;
}

long elapsed_ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

TEST(DetachedChild, ReturnsAtOnceAndIsReapedWhenItEnds) {
  auto start = Clock::now();
  ASSERT_TRUE(spawn_detached({"sleep", "1"}));
  EXPECT_LT(elapsed_ms(start), 500);
  EXPECT_FALSE(spawn_detached({"no-such-program-anywhere"}));
  EXPECT_FALSE(spawn_detached({}));
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(zombie_children(), 0);
}

TEST(DetachedChild, TheCheckedFormReportsAnEarlyFailureOnly) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    bool want;
  } cases[] = {
      {"ends well", {"true"}, true},
      {"ends with a failure", {"false"}, false},
      {"cannot be started", {"no-such-program-anywhere"}, false},
      {"still running when the wait is over", {"sleep", "3"}, true},
  };
  for (const auto& c : cases) {
    auto start = Clock::now();
    EXPECT_EQ(spawn_detached_checked(c.argv, 300), c.want) << c.what;
    EXPECT_LT(elapsed_ms(start), 1000) << c.what;  // never more than the wait, and a little
  }
  std::this_thread::sleep_for(3500ms);
  EXPECT_EQ(zombie_children(), 0);
}

}  // namespace
}  // namespace velmora::platform
