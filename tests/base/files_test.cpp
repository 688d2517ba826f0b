#include "base/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "test_util.h"

namespace velmora::files {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Runs `body` in a child process; its wait status.
template <class F>
int in_child(F body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(Files, AtomicWriteReplacesWholeAndLeavesNothingBeside) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  write_file_atomic(path, "first");
  write_file_atomic(path, "second, longer");
  EXPECT_EQ(velmora::testing::read_file(path), "second, longer");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});
  EXPECT_THROW(write_file_atomic(dir.file("no/such/folder.txt"), "x"), Error);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});
  // A folder given as a file is named as one, reading and writing.
  fs::create_directory(dir.file("sub"));
  for (const auto& attempt : std::vector<std::function<void()>>{
           [&] { write_file_atomic(dir.file("sub"), "x"); }, [&] { read_file(dir.file("sub")); }}) {
    try {
      attempt();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(e.message().find("文件夹"), std::string::npos) << e.message();
    }
  }
  EXPECT_TRUE(fs::is_empty(dir.file("sub")));
}

// What stands at an output path that is no plain file is never replaced: a stream takes text
// written through it, a document onto it is refused, and anything else is refused as well.
TEST(Files, OutputsNeverReplaceWhatIsNoFile) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const bool devices = ::mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                       ::mknod(dir.file("block").c_str(), S_IFBLK | 0600, makedev(240, 123)) == 0;
  fs::create_symlink(dir.file("nowhere"), dir.file("dangling"));
  std::ofstream(dir.file("real.txt")) << "real";
  fs::create_symlink(dir.file("real.txt"), dir.file("link"));
  struct Case {
    std::string name;
    OutputTarget target;
    bool text_written, document_written;
  };
  std::vector<Case> cases = {
      {"fifo", OutputTarget::stream, true, false},
      {"dangling", OutputTarget::other, false, false},
      {"link", OutputTarget::regular, true, true},
      {"absent", OutputTarget::absent, true, true},
  };
  if (devices) {
    cases.push_back({"null", OutputTarget::stream, true, false});
    cases.push_back({"block", OutputTarget::other, false, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    EXPECT_EQ(output_target(path), c.target);
    struct stat before {};
    const bool existed = ::lstat(path.c_str(), &before) == 0;
    // The FIFO has a reader, so the write through it does not wait.
    const int reader = c.name == "fifo" ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    for (const bool document : {false, true}) {
      const bool written = document ? c.document_written : c.text_written;
      try {
        if (document)
          write_file_atomic(path, "document");
        else
          write_text_file_atomic(path, "text");
        EXPECT_TRUE(written) << "written, document " << document;
      } catch (const Error& e) {
        EXPECT_FALSE(written) << e.message();
        EXPECT_NE(e.message().find(path), std::string::npos) << e.message();
        EXPECT_THROW(check_output_target(path, document), Error);
      }
    }
    if (reader >= 0) {
      char buf[16] = {};
      EXPECT_EQ(::read(reader, buf, sizeof buf), 4);
      EXPECT_EQ(std::string(buf), "text");
      ::close(reader);
    }
    struct stat after {};
    if (existed && c.target != OutputTarget::regular) {
      ASSERT_EQ(::lstat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
      EXPECT_EQ(after.st_ino, before.st_ino);
    }
  }
  // A link to a file is replaced by the new file; what it pointed to stays as it was.
  EXPECT_EQ(velmora::testing::read_file(dir.file("real.txt")), "real");
  EXPECT_EQ(velmora::testing::read_file(dir.file("link")), "document");
  EXPECT_FALSE(fs::exists(dir.file("nowhere")));
  if (!devices) GTEST_SKIP() << "mknod is not permitted here: the device rows did not run";
}

// A failed write says why, in the words a user reads, and leaves nothing behind.
TEST(Files, FailedWritesKeepTheSystemsReason) {
  TempDir dir;
  struct Case {
    std::string name, path, reason;
    bool text;
  };
  const std::vector<Case> cases = {
      {"missing folder", dir.file("no/such/out.docx"), "没有那个文件或目录", false},
      {"below a file", dir.file("plain.txt/out.docx"), "路径中有一段不是目录", false},
      {"full device", "/dev/full", "磁盘已满", true},
  };
  std::ofstream(dir.file("plain.txt")) << "x";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      if (c.text)
        write_text_file_atomic(c.path, "some text");
      else
        write_file_atomic(c.path, "some bytes");
      ADD_FAILURE() << "written";
    } catch (const Error& e) {
      EXPECT_NE(e.message().find(c.reason), std::string::npos) << e.message();
    }
  }
  // A file larger than the process may write (as a full disk stops it half-way): the reason,
  // the old file untouched, no temporary beside it.
  std::ofstream(dir.file("old.docx")) << "old";
  const int status = in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small {16, 16};
    ::setrlimit(RLIMIT_FSIZE, &small);
    try {
      write_file_atomic(dir.file("old.docx"), std::string(1000, 'x'));
    } catch (const Error& e) {
      _exit(e.message().find("文件过大") != std::string::npos ? 7 : 8);
    }
    _exit(9);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
  EXPECT_EQ(velmora::testing::read_file(dir.file("old.docx")), "old");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"old.docx", "plain.txt"}));
}

// A guarded temporary file is removed on SIGINT and SIGTERM; the signal still ends the
// process, or reaches the handler that was there before.
TEST(Files, GuardedTempFileGoesWithTheSignal) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    const std::string tmp = temp_sibling(dir.file("out.docx"));
    int status = in_child([&] {
      std::ofstream(tmp) << "half";
      TempFileGuard guard(tmp);
      ::raise(sig);
      _exit(3);  // not reached
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(entries(dir.path()).empty());

    status = in_child([&] {
      struct sigaction sa {};
      sa.sa_handler = [](int) { _exit(42); };
      sigaction(sig, &sa, nullptr);
      std::ofstream(tmp) << "half";
      TempFileGuard guard(tmp);
      ::raise(sig);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;
    EXPECT_TRUE(entries(dir.path()).empty());
  }
  // Once the guard is gone, the handler before it is back.
  const int status = in_child([] {
    { TempFileGuard guard("/nonexistent/x"); }
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    _exit(now.sa_handler == SIG_DFL ? 0 : 1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Files, StaleTempSiblingsOfDeadRunsAreRemoved) {
  TempDir dir;
  const std::string path = dir.file("out.docx");
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string mine = temp_sibling(path);
  const std::string stale = dir.file(".out.docx.vlm_tmp_" + std::to_string(dead) + "_0000abcd");
  const std::string other = dir.file(".other.docx.vlm_tmp_" + std::to_string(dead) + "_0000abcd");
  for (const std::string& p : {mine, stale, other}) std::ofstream(p) << "x";
  remove_stale_temp_siblings(path);
  EXPECT_TRUE(fs::exists(mine));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(other));  // another file's temporaries are not ours to judge
}

TEST(Files, IdentityTellsFilesAndTheirStatesApart) {
  TempDir dir;
  const std::string a = dir.file("a.docx"), b = dir.file("b.docx");
  write_file_atomic(a, "one");
  write_file_atomic(b, "one");
  const auto ia = identify(a), ib = identify(b);
  ASSERT_TRUE(ia && ib);
  EXPECT_EQ(ia->size, 3);
  EXPECT_NE(*ia, *ib);  // same content, another file
  EXPECT_EQ(identify(a), ia);
  // A hard link is the same file; a rewrite of the path (a new file renamed over it) is not.
  fs::create_hard_link(a, dir.file("link.docx"));
  EXPECT_EQ(identify(dir.file("link.docx"))->ino, identify(a)->ino);
  write_file_atomic(a, "one");
  EXPECT_NE(identify(a), ia);
  // Only existing regular files have an identity.
  EXPECT_FALSE(identify(dir.file("missing.docx")));
  EXPECT_FALSE(identify(dir.path()));
}

TEST(Files, TempDirIsNewPrivateAndNamedByThePattern) {
  TempDir dir;
  std::string first = dir.file("vlm_fix_XXXXXX"), second = first;
  ASSERT_TRUE(make_temp_dir(first));
  ASSERT_TRUE(make_temp_dir(second));
  EXPECT_NE(first, second);
  for (const std::string& d : {first, second}) {
    EXPECT_EQ(d.rfind(dir.file("vlm_fix_"), 0), 0u) << d;
    EXPECT_EQ(d.size(), dir.file("vlm_fix_XXXXXX").size());
    struct stat st {};
    ASSERT_EQ(::stat(d.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << d;
  }
  // A pattern without its six placeholders, or in a missing folder, makes nothing.
  std::string no_x = dir.file("vlm_fix_");
  EXPECT_FALSE(make_temp_dir(no_x));
  std::string missing = dir.file("none/vlm_fix_XXXXXX");
  EXPECT_FALSE(make_temp_dir(missing));
  EXPECT_EQ(entries(dir.path()).size(), 2u);
}

TEST(Files, ReadWithoutLinkTakesOnlyARegularFile) {
  TempDir dir;
  const std::string real = dir.file("p.json");
  write_file_atomic(real, "{\"a\": 1}");
  EXPECT_EQ(read_file_no_link(real), "{\"a\": 1}");
  // A link planted under the expected name is not followed, even to a readable file.
  fs::create_symlink(real, dir.file("planted.json"));
  EXPECT_FALSE(read_file_no_link(dir.file("planted.json")));
  EXPECT_FALSE(read_file_no_link(dir.path()));
  EXPECT_FALSE(read_file_no_link(dir.file("missing.json")));
  write_file_atomic(dir.file("empty.json"), "");
  EXPECT_EQ(read_file_no_link(dir.file("empty.json")), "");
}

TEST(Files, NativePathKeepsUtf8Names) {
  TempDir dir;
  const std::string name = dir.file("论文 初稿.docx");
  write_file_atomic(name, "x");
  EXPECT_TRUE(fs::is_regular_file(native_path(name)));
  EXPECT_EQ(read_file(name), "x");
}

}  // namespace
}  // namespace velmora::files
