#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "base/error.h"

namespace velmora::files {

namespace {

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string read_file(const std::string& path) {
  if (is_folder(path)) throw Error("FileError", "输入路径是一个文件夹，不是文件：" + path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("FileError", "无法读取文件：" + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw Error("FileError", "读取文件失败：" + path);
  return ss.str();
}

namespace {

constexpr std::string_view TEMP_MARK = ".vlm_tmp_";

std::string dir_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void write_failed(const std::string& path) {
  throw Error("FileError", "写入文件失败（磁盘已满、文件被占用或没有写权限）：" + path);
}

// --- removal of named temporary files on SIGINT / SIGTERM ---
//
// The handler may only do what is async-signal-safe: it walks a fixed table of paths and
// unlinks them. A slot's path is complete before its flag is raised.

constexpr int kSlots = 8;
constexpr std::size_t kPathMax = 4096;
struct Slot {
  std::atomic<bool> used{false};
  char path[kPathMax];
};
Slot slots[kSlots];

std::mutex guard_mutex;
int guards = 0;
struct sigaction previous_int, previous_term;

extern "C" void remove_temps_then_reraise(int sig) {
  for (Slot& s : slots)
    if (s.used.load(std::memory_order_acquire)) ::unlink(s.path);
  // What was there before us decides how the signal ends the process (or does not).
  ::sigaction(sig, sig == SIGINT ? &previous_int : &previous_term, nullptr);
  ::raise(sig);
}

bool write_all(int fd, std::string_view data) {
  std::size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    off += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0;
}

// The unnamed way: an O_TMPFILE file in the destination's folder, linked in when complete.
// Returns false, having left nothing, when this file system or system cannot do it.
bool write_unnamed(const std::string& path, std::string_view data) {
  int fd = ::open(dir_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL) return false;
    throw Error("FileError", "无法写入文件（目录不存在或没有写权限）：" + path);
  }
  if (!write_all(fd, data)) {
    ::close(fd);
    write_failed(path);
  }
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  auto link_as = [&](const std::string& name) {
    return ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  };
  // Straight under the final name when there is none yet: no moment with a second name.
  if (link_as(path)) {
    ::close(fd);
    return true;
  }
  if (const int err = errno; err != EEXIST) {
    ::close(fd);
    if (err == ENOENT || err == EPERM) return false;  // no /proc to name the file by
    write_failed(path);
  }
  // The old file stays until the rename replaces it; the new one needs a name meanwhile.
  // SIGINT and SIGTERM remove it; after a SIGKILL in that moment, the next write does.
  remove_stale_temp_siblings(path);
  const std::string tmp = temp_sibling(path);
  TempFileGuard guard(tmp);
  const bool linked = link_as(tmp);
  ::close(fd);
  if (!linked) write_failed(path);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    write_failed(path);
  }
  return true;
}

void write_named(const std::string& path, std::string_view data) {
  remove_stale_temp_siblings(path);
  const std::string tmp = temp_sibling(path);
  TempFileGuard guard(tmp);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw Error("FileError", "无法写入文件（目录不存在或没有写权限）：" + path);
  bool ok = write_all(fd, data);
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    write_failed(path);
  }
}

}  // namespace

TempFileGuard::TempFileGuard(const std::string& path) {
  if (path.size() >= kPathMax) return;
  std::lock_guard<std::mutex> lock(guard_mutex);
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].used.load(std::memory_order_relaxed)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].used.store(true, std::memory_order_release);
    slot_ = i;
    break;
  }
  if (slot_ < 0 || guards++ > 0) return;
  struct sigaction sa {};
  sa.sa_handler = remove_temps_then_reraise;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, &previous_int);
  ::sigaction(SIGTERM, &sa, &previous_term);
}

TempFileGuard::~TempFileGuard() {
  if (slot_ < 0) return;
  std::lock_guard<std::mutex> lock(guard_mutex);
  slots[slot_].used.store(false, std::memory_order_release);
  if (--guards > 0) return;
  ::sigaction(SIGINT, &previous_int, nullptr);
  ::sigaction(SIGTERM, &previous_term, nullptr);
}

std::string temp_sibling(const std::string& path) {
  static std::mt19937_64 rng{std::random_device{}()};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%ld_%08llx", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(rng() & 0xffffffffull));
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return dir + "." + base_of(path) + std::string(TEMP_MARK) + buf;
}

void remove_stale_temp_siblings(const std::string& path) {
  const std::string dir = dir_of(path);
  const std::string prefix = "." + base_of(path) + std::string(TEMP_MARK);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    const std::string rest(name.substr(prefix.size()));
    char* end = nullptr;
    const long pid = std::strtol(rest.c_str(), &end, 10);
    if (pid <= 0 || end == rest.c_str() || *end != '_') continue;
    // A live process (or one we may not signal) may still be writing it.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlink((dir + "/" + std::string(name)).c_str());
  }
  ::closedir(d);
}

void write_file_atomic(const std::string& path, std::string_view data) {
  if (is_folder(path)) throw Error("FileError", "输出路径是一个文件夹，请给出文件名：" + path);
  if (!write_unnamed(path, data)) write_named(path, data);
}

void write_text_file_atomic(const std::string& path, std::string_view text) {
#ifdef _WIN32
  std::string crlf;
  crlf.reserve(text.size());
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  write_file_atomic(path, crlf);
#else
  write_file_atomic(path, text);
#endif
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace velmora::files
