// The per-user temp folder: the session's runtime folder first, the fixed "vlm-<uid>" in the
// temp folder next, and a fresh private folder when another user got to the fixed name first.
#include "platform/user_temp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "test_util.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

// Sets (or, with nullopt, removes) an environment variable for the scope.
class Env {
 public:
  Env(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~Env() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

bool private_folder(const std::string& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 0777) == 0700;
}

std::string fixed_name(const std::string& base) { return base + "/vlm-" + std::to_string(::getuid()); }

TEST(UserTemp, TheFixedFolderIsMadePrivate) {
  TempDir tmp;
  Env t("TMPDIR", tmp.path() + "/");
  Env x("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(user_temp_dir(), fixed_name(tmp.path()));
  EXPECT_TRUE(private_folder(fixed_name(tmp.path())));
  EXPECT_EQ(user_temp_dir(), fixed_name(tmp.path()));  // found again, not remade
}

TEST(UserTemp, WhatOthersPlantedUnderTheFixedNameIsLeftAloneForAFreshFolder) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& fixed, const std::string& scratch)> plant;
  };
  const Case cases[] = {
      {"a folder open to everybody",
       [](const std::string& f, const std::string&) {
         fs::create_directory(f);
         fs::permissions(f, fs::perms::all);
         return true;
       }},
      {"a file",
       [](const std::string& f, const std::string&) {
         std::ofstream(f) << "planted";
         return true;
       }},
      {"a link to a folder that would pass",
       [](const std::string& f, const std::string& scratch) {
         fs::create_directory(scratch + "/target");
         fs::permissions(scratch + "/target", fs::perms::owner_all);
         fs::create_directory_symlink(scratch + "/target", f);
         return true;
       }},
      {"a private folder of another user",
       [](const std::string& f, const std::string&) {
         fs::create_directory(f);
         fs::permissions(f, fs::perms::owner_all);
         return ::chown(f.c_str(), 65534, 65534) == 0;  // only root can hand it over
       }},
  };
  for (const auto& c : cases) {
    TempDir tmp, scratch;
    Env t("TMPDIR", tmp.path());
    Env x("XDG_RUNTIME_DIR", std::nullopt);
    const std::string fixed = fixed_name(tmp.path());
    if (!c.plant(fixed, scratch.path())) {
      GTEST_LOG_(INFO) << "skipped: " << c.what;
      continue;
    }
    struct stat before {};
    ASSERT_EQ(::lstat(fixed.c_str(), &before), 0) << c.what;

    const std::string dir = user_temp_dir();
    EXPECT_NE(dir, fixed) << c.what;
    EXPECT_EQ(dir.rfind(fixed + "-", 0), 0u) << c.what << ": " << dir;
    EXPECT_TRUE(private_folder(dir)) << c.what;
    // The rest of the run stays in the same folder, and files opened there land in it.
    EXPECT_EQ(user_temp_dir(), dir) << c.what;
    int fd = open_user_temp_append("vlm_fix_error.log");
    ASSERT_GE(fd, 0) << c.what;
    ::close(fd);
    EXPECT_TRUE(fs::is_regular_file(dir + "/vlm_fix_error.log")) << c.what;

    // What was planted is exactly as it was.
    struct stat after {};
    ASSERT_EQ(::lstat(fixed.c_str(), &after), 0) << c.what;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
    EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
    EXPECT_FALSE(fs::exists(scratch.path() + "/target/vlm_fix_error.log")) << c.what;
    ::chown(fixed.c_str(), ::getuid(), ::getgid());  // so the scratch folder can be removed
  }
}

TEST(UserTemp, TheSessionRuntimeFolderComesFirstWhenItIsSound) {
  TempDir tmp, run;
  Env t("TMPDIR", tmp.path());
  fs::permissions(run.path(), fs::perms::owner_all);
  {
    Env x("XDG_RUNTIME_DIR", run.path() + "/");
    EXPECT_EQ(user_temp_dir(), run.path() + "/vlm");
    EXPECT_TRUE(private_folder(run.path() + "/vlm"));
  }
  // A runtime folder others may enter, or a relative one, is no folder of the user's own.
  fs::permissions(run.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  for (const std::string& value : {run.path(), std::string("relative/run")}) {
    Env x("XDG_RUNTIME_DIR", value);
    EXPECT_EQ(user_temp_dir(), fixed_name(tmp.path())) << value;
  }
}

}  // namespace
}  // namespace velmora::platform
