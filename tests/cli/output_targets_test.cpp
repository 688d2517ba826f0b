// Every output of the programs, as a user starts them, aimed at what it must never replace:
// an input, a link to one, the profile, another output of the same run, a FIFO, a device
// node and a link to the process's own standard output. Each is refused or, for text, written
// through; what stood there is always still there.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "platform/process.h"
#include "test_util.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using velmora::testing::para;
using velmora::testing::TempDir;

const std::string BIN = VELMORA_BINARY_DIR;
// The start of a profile's text as written; inside a JSON result it is escaped.
const std::string PROFILE_START = "{\n  \"source\": ";

// Drains a FIFO while a child writes into it; the read end is open before the child starts,
// so the child's open never waits, and a child that refuses never opens it at all.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { loop(); }) {}
  ~FifoReader() {
    if (thread_.joinable()) finish();
  }
  std::string finish() {
    done_ = true;
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return data_;
  }

 private:
  void loop() {
    char buf[65536];
    while (fd_ >= 0) {
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, 20);
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) {
        data_.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (done_) break;
      ::usleep(5000);
    }
  }
  int fd_;
  std::atomic<bool> done_{false};
  std::string data_;
  std::thread thread_;
};

std::size_t occurrences(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// What stands at a path, to show afterwards that it was not replaced.
struct Standing {
  bool exists = false;
  mode_t type = 0;
  dev_t rdev = 0;
  std::string link_to;
  std::string bytes;
  bool operator==(const Standing&) const = default;
};

Standing standing(const std::string& p) {
  Standing s;
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return s;
  s.exists = true;
  s.type = st.st_mode & S_IFMT;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) s.rdev = st.st_rdev;
  if (S_ISLNK(st.st_mode)) s.link_to = fs::read_symlink(p).string();
  if (S_ISREG(st.st_mode)) s.bytes = velmora::testing::read_file(p);
  return s;
}

// The files of one run, fresh for every row.
struct Scene {
  TempDir dir;
  std::string paper, profile, tpl;
  Scene() {
    paper = velmora::testing::make_docx(
        dir.file("paper.docx"), {para("第一章 绪论") + para("本文研究论文格式的检查与修正方法，正文若干。") +
                                 para("参考文献") + para("[1]李四.题目[M].北京:出版社,2019.")});
    profile = dir.file("p.json");
    std::ofstream(profile) << "{}";
    tpl = dir.file("tpl.docx");
    fs::copy_file(VELMORA_SOURCE_DIR "/samples/sample_template.docx", tpl);
  }
};

// One output option of one program.
struct Option {
  std::string name;
  // The argument vector with the output under test at `target`.
  std::function<std::vector<std::string>(const Scene&, const std::string& target)> argv;
  bool document;          // a .docx: never written onto a stream
  bool reads_paper;       // else it reads the template
  bool reads_profile;
  std::string other;      // the run's other output (a file name in the scene), "" if none; a
                          // ".json" is the result file, which holds the refusal itself
  std::string marker;     // text of the output, to find it where it was written through
  std::size_t on_stdout;  // copies of the marker on standard output when the target is it
  bool velmora;           // the program's command line (status 2, a JSON result) or an engine's
};

TEST(OutputTargets, RefusedOrWrittenThroughNeverReplaced) {
  for (const char* p : {"velmora", "format_checker", "format-check", "ref-reformat", "format-profile", "headings-fix"})
    if (!fs::exists(BIN + "/" + p)) GTEST_SKIP() << p << " not built";
  auto at = [](const Scene& s, const std::string& name) { return s.dir.file(name); };
  const std::vector<Option> options = {
      {"velmora fix --out",
       [&](const Scene& s, const std::string& t) {
         return std::vector<std::string>{BIN + "/velmora", "fix", s.paper, "--out", t, "--profile", s.profile,
                                         "--json-out", at(s, "r.json")};
       },
       true, true, true, "r.json", "", 0, true},
      {"velmora fix --refs-out",
       [&](const Scene& s, const std::string& t) {
         return std::vector<std::string>{BIN + "/velmora", "fix", s.paper, "--out", at(s, "o.docx"), "--refs-out", t,
                                         "--profile", s.profile};
       },
       true, true, true, "o.docx", "", 0, true},
      {"velmora fix --json-out",
       [&](const Scene& s, const std::string& t) {
         return std::vector<std::string>{BIN + "/velmora", "fix", s.paper, "--out", at(s, "o.docx"), "--profile",
                                         s.profile, "--json-out", t};
       },
       false, true, true, "o.docx", "\"cmd\": \"fix\"", 2, true},
      {"velmora check --json-out",
       [&](const Scene& s, const std::string& t) {
         return std::vector<std::string>{BIN + "/velmora", "check", s.paper, "--profile", s.profile, "--json-out", t};
       },
       false, true, true, "", "\"cmd\": \"check\"", 2, true},
      {"velmora profile --out",
       [&](const Scene& s, const std::string& t) {
         return std::vector<std::string>{BIN + "/velmora", "profile", s.tpl, "--out", t, "--json-out", at(s, "r.json")};
       },
       false, false, false, "r.json", PROFILE_START, 1, true},
      {"format_checker -o",
       [&](const Scene& s, const std::string& t) {
         return std::vector<std::string>{BIN + "/format_checker", s.paper, "--profile", s.profile, "-o", t};
       },
       false, true, true, "", "# 论文格式校验报告", 1, false},
      {"format-check -o",
       [&](const Scene& s, const std::string& t) {
         return std::vector<std::string>{BIN + "/format-check", s.paper, s.profile, "-o", t};
       },
       false, true, true, "", "# 格式诊断报告", 2, false},
      {"ref-reformat -o",
       [&](const Scene& s, const std::string& t) {
         return std::vector<std::string>{BIN + "/ref-reformat", s.paper, "-o", t};
       },
       true, true, false, "", "", 0, false},
      {"format-profile -o",
       [&](const Scene& s, const std::string& t) {
         return std::vector<std::string>{BIN + "/format-profile", s.tpl, "-o", t};
       },
       false, false, false, "", PROFILE_START, 1, false},
      {"headings-fix output",
       [&](const Scene& s, const std::string& t) {
         return std::vector<std::string>{BIN + "/headings-fix", s.paper, t, "--profile", s.profile, "--report",
                                         at(s, "r.docx")};
       },
       true, true, true, "r.docx", "", 0, false},
      {"headings-fix --report",
       [&](const Scene& s, const std::string& t) {
         return std::vector<std::string>{BIN + "/headings-fix", s.paper, at(s, "o.docx"), "--profile", s.profile,
                                         "--report", t};
       },
       true, true, true, "o.docx", "", 0, false},
  };

  enum class Kind { input, link_to_input, profile, other_output, fifo, device, stdout_link };
  const std::vector<std::pair<Kind, std::string>> kinds = {
      {Kind::input, "the input"},       {Kind::link_to_input, "a link to the input"},
      {Kind::profile, "the profile"},   {Kind::other_output, "another output"},
      {Kind::fifo, "a FIFO"},           {Kind::device, "a device node"},
      {Kind::stdout_link, "a link to /proc/self/fd/1"}};

  bool device_rows = true;
  for (const Option& o : options) {
    for (const auto& [kind, kind_name] : kinds) {
      SCOPED_TRACE(o.name + " onto " + kind_name);
      Scene s;
      const std::string input = o.reads_paper ? s.paper : s.tpl;
      std::string target;
      switch (kind) {
        case Kind::input:
          target = input;
          break;
        case Kind::link_to_input:
          target = s.dir.file("link.docx");
          fs::create_symlink(input, target);
          break;
        case Kind::profile:
          if (!o.reads_profile) continue;
          target = s.profile;
          break;
        case Kind::other_output:
          if (o.other.empty()) continue;
          target = s.dir.file(o.other);
          break;
        case Kind::fifo:
          target = s.dir.file("fifo");
          ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
          break;
        case Kind::device:
          target = s.dir.file("null");
          if (!device_rows || ::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            device_rows = false;  // no mknod here (not root, or a container without it)
            continue;
          }
          break;
        case Kind::stdout_link:
          target = s.dir.file("stdout");
          fs::create_symlink("/proc/self/fd/1", target);
          break;
      }
      const bool stream = kind == Kind::fifo || kind == Kind::device || kind == Kind::stdout_link;
      const bool refused = !stream || o.document;
      const Standing before = standing(target);
      const Standing input_before = standing(input), profile_before = standing(s.profile);

      std::optional<FifoReader> reader;
      if (kind == Kind::fifo) reader.emplace(target);
      const platform::ProcessResult r = platform::run_process(o.argv(s, target), 120);
      const std::string through_fifo = reader ? reader->finish() : "";

      EXPECT_EQ(standing(target), before) << "replaced";
      EXPECT_EQ(standing(input), input_before);
      EXPECT_EQ(standing(s.profile), profile_before);
      if (refused) {
        EXPECT_EQ(r.exit_status, o.velmora ? 2 : 1) << r.out << r.err;
        // Refused before any work: the run's other output was never written.
        if (!o.other.empty() && kind != Kind::other_output && !o.other.ends_with(".json")) {
          EXPECT_FALSE(fs::exists(s.dir.file(o.other)));
        }
        if (o.velmora) {
          const Json j = parse_json(r.out);
          const std::string error = j["error"];
          EXPECT_NE(error.find(target), std::string::npos) << error;
          if (kind == Kind::input || kind == Kind::link_to_input) {
            EXPECT_NE(error.find(input), std::string::npos) << error;
          }
          if (kind == Kind::profile) {
            EXPECT_NE(error.find("--profile " + s.profile), std::string::npos) << error;
          }
        } else {
          EXPECT_FALSE(r.err.empty() && r.out.empty());
        }
        continue;
      }
      EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
      if (kind == Kind::fifo) {
        EXPECT_EQ(occurrences(through_fifo, o.marker), 1u) << through_fifo;
      }
      if (kind == Kind::stdout_link) {
        EXPECT_EQ(occurrences(r.out, o.marker), o.on_stdout) << r.out;
      }
    }
  }
  if (!device_rows) std::cerr << "[device rows skipped: mknod is not permitted here]\n";
}

}  // namespace
}  // namespace velmora
