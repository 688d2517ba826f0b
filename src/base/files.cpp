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
#include <filesystem>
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

// The failure of a write, with the system's reason taken at once (errno is the next call's).
[[noreturn]] void write_failed(const std::string& path, int err) {
  throw Error("FileError", "写入文件失败（" + reason_text(err) + "）：" + path);
}

[[noreturn]] void open_failed(const std::string& path, int err) {
  throw Error("FileError", "无法写入文件（" + reason_text(err) + "）：" + path);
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

// Returns 0, or the errno of the failed write.
int write_all(int fd, std::string_view data) {
  std::size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    off += static_cast<std::size_t>(n);
  }
  return 0;
}

// A whole file reaches the disk before it gets its name; 0 or the errno.
int write_all_synced(int fd, std::string_view data) {
  if (int err = write_all(fd, data)) return err;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// The unnamed way: an O_TMPFILE file in the destination's folder, linked in when complete.
// Returns false, having left nothing, when this file system or system cannot do it.
bool write_unnamed(const std::string& path, std::string_view data) {
  int fd = ::open(dir_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL) return false;
    open_failed(path, errno);
  }
  if (const int err = write_all_synced(fd, data)) {
    ::close(fd);
    write_failed(path, err);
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
    write_failed(path, err);
  }
  // The old file stays until the rename replaces it; the new one needs a name meanwhile.
  // SIGINT and SIGTERM remove it; after a SIGKILL in that moment, the next write does.
  remove_stale_temp_siblings(path);
  const std::string tmp = temp_sibling(path);
  TempFileGuard guard(tmp);
  const bool linked = link_as(tmp);
  const int link_err = errno;
  ::close(fd);
  if (!linked) write_failed(path, link_err);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    write_failed(path, err);
  }
  return true;
}

void write_named(const std::string& path, std::string_view data) {
  remove_stale_temp_siblings(path);
  const std::string tmp = temp_sibling(path);
  TempFileGuard guard(tmp);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) open_failed(path, errno);
  int err = write_all_synced(fd, data);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    write_failed(path, err);
  }
}

// The same file as one of this process's standard streams: that descriptor, else -1. Writing
// to the descriptor keeps its offset and mode (a log opened for appending stays appended to);
// opening the path anew would write over its start.
int own_stream(const struct stat& st) {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat fs {};
    if (::fstat(fd, &fs) == 0 && fs.st_dev == st.st_dev && fs.st_ino == st.st_ino) return fd;
  }
  return -1;
}

// Opens what stands at `path` and writes `data` into it: for streams, which have no folder
// to hold a temporary and nothing a rename could replace.
void write_through(const std::string& path, std::string_view data) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (const int fd = own_stream(st); fd >= 0) {
      if (const int err = write_all(fd, data)) write_failed(path, err);
      return;
    }
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) open_failed(path, errno);
  // What was opened is judged, not what stood there a moment before.
  if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    ::close(fd);
    throw Error("FileError", "输出路径刚被换成了别的文件，未写入：" + path);
  }
  int err = write_all(fd, data);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) write_failed(path, err);
}

[[noreturn]] void refuse_target(const std::string& path, OutputTarget t, bool document) {
  if (t == OutputTarget::folder) throw Error("FileError", "输出路径是一个文件夹，请给出文件名：" + path);
  struct stat ls {}, st {};
  if (::lstat(path.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode) && ::stat(path.c_str(), &st) != 0)
    throw Error("FileError", "输出路径是一个失效的链接（指向的文件不存在），不会写入：" + path);
  throw Error("FileError", std::string(document ? "输出路径不是普通文件（设备、管道或标准输出），不能写入文档："
                                                : "输出路径不是普通文件，也不是可写入的设备或管道：") +
                               path);
}

void write_whole(const std::string& path, std::string_view data, bool document) {
  const OutputTarget t = output_target(path);
  switch (t) {
    case OutputTarget::absent:
    case OutputTarget::regular:
      break;
    case OutputTarget::stream:
      if (document) refuse_target(path, t, true);
      write_through(path, data);
      return;
    case OutputTarget::folder:
    case OutputTarget::other:
      refuse_target(path, t, document);
  }
  if (!write_unnamed(path, data)) write_named(path, data);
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

void write_file_atomic(const std::string& path, std::string_view data) { write_whole(path, data, true); }

void write_text_file_atomic(const std::string& path, std::string_view text) {
#ifdef _WIN32
  std::string crlf;
  crlf.reserve(text.size());
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  write_whole(path, crlf, false);
#else
  write_whole(path, text, false);
#endif
}

OutputTarget output_target(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    struct stat ls {};
    // A link to nothing: writing through it would create a file wherever it points.
    if (errno == ENOENT && ::lstat(path.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode)) return OutputTarget::other;
    return OutputTarget::absent;
  }
  if (S_ISDIR(st.st_mode)) return OutputTarget::folder;
  if (own_stream(st) >= 0) return OutputTarget::stream;
  if (S_ISREG(st.st_mode)) return OutputTarget::regular;
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return OutputTarget::stream;
  return OutputTarget::other;
}

void check_output_target(const std::string& path, bool document) {
  const OutputTarget t = output_target(path);
  if (t == OutputTarget::other || (document && t == OutputTarget::stream))
    refuse_target(path, t, document);
}

bool same_place(const std::string& a, const std::string& b) {
  if (a == b || same_file(a, b)) return true;
  std::error_code ec1, ec2;
  const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec1), ec1);
  const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec2), ec2);
  return !ec1 && !ec2 && ca == cb;
}

std::string reason_text(int err) {
  switch (err) {
    case ENOENT: return "没有那个文件或目录";
    case ENOSPC: return "磁盘已满";
    case EDQUOT: return "超出磁盘配额";
    case EACCES: return "权限不够";
    case EPERM: return "不允许的操作";
    case EROFS: return "只读文件系统";
    case ENOTDIR: return "路径中有一段不是目录";
    case EISDIR: return "是一个目录";
    case ENAMETOOLONG: return "文件名过长";
    case EEXIST: return "文件已存在";
    case EFBIG: return "文件过大";
    case EIO: return "输入/输出错误";
    case EBUSY: return "设备或资源忙";
    case ETXTBSY: return "文件正被使用";
    case EMFILE:
    case ENFILE: return "打开的文件过多";
    case ELOOP: return "符号链接的层数过多";
    case EPIPE: return "读取的一方已经关闭（断开的管道）";
    case ENXIO: return "没有那个设备或地址";
    case ENOMEM: return "内存不足";
    default: return std::strerror(err);
  }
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
