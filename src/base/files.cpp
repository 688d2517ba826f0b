#include "base/files.h"

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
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

#ifdef _WIN32
// Paths are UTF-8 everywhere in the program; Windows takes them as UTF-16.
std::wstring wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

DWORD attributes(const std::string& path) { return GetFileAttributesW(wide(path).c_str()); }

bool is_folder(const std::string& path) {
  const DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
#else
bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
#endif

}  // namespace

std::filesystem::path native_path(const std::string& utf8) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8_path(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::string read_file(const std::string& path) {
  if (is_folder(path)) throw Error("FileError", "输入路径是一个文件夹，不是文件：" + path);
  std::ifstream in(native_path(path), std::ios::binary);
  if (!in) throw Error("FileError", "无法读取文件：" + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw Error("FileError", "读取文件失败：" + path);
  return ss.str();
}

#ifdef _WIN32
std::optional<std::string> read_file_no_link(const std::string& path) {
  // The link itself is opened, not what it points to, and then refused.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  bool ok = GetFileInformationByHandle(h, &info) &&
            !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
  std::string data;
  char buf[65536];
  DWORD got = 0;
  while (ok) {
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) ok = false;
    if (!ok || got == 0) break;
    data.append(buf, got);
  }
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return data;
}
#else
std::optional<std::string> read_file_no_link(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string data;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buf[65536];
  while (ok) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) ok = false;
    if (r <= 0) break;
    data.append(buf, static_cast<std::size_t>(r));
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return data;
}
#endif

namespace {

constexpr std::string_view TEMP_MARK = ".vlm_tmp_";

#ifdef _WIN32
constexpr const char* SEPARATORS = "/\\";
#else
constexpr const char* SEPARATORS = "/";
#endif

std::string dir_of(const std::string& path) {
  auto slash = path.find_last_of(SEPARATORS);
  if (slash == std::string::npos) return ".";
#ifdef _WIN32
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);  // "C:\" itself; "C:" is elsewhere
#endif
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  auto slash = path.find_last_of(SEPARATORS);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The failure of a write, with the system's reason taken at once (errno is the next call's).
[[noreturn]] void write_failed(const std::string& path, int err) {
  throw Error("FileError", "写入文件失败（" + reason_text(err) + "）：" + path);
}

[[noreturn]] void open_failed(const std::string& path, int err) {
  throw Error("FileError", "无法写入文件（" + reason_text(err) + "）：" + path);
}

#ifdef _WIN32
// The errno that stands for a Windows error, so that both systems' reasons read alike.
int errno_of(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    default: return EIO;
  }
}
#endif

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
#ifdef _WIN32
// The C runtime's signals (Ctrl+C arrives as SIGINT on a thread of its own): no sigaction.
using Handler = void (*)(int);
Handler previous_int = SIG_DFL, previous_term = SIG_DFL;

extern "C" void remove_temps_then_reraise(int sig) {
  for (Slot& s : slots) {
    if (!s.used.load(std::memory_order_acquire)) continue;
    wchar_t w[kPathMax];
    if (MultiByteToWideChar(CP_UTF8, 0, s.path, -1, w, static_cast<int>(kPathMax)) > 0)
      DeleteFileW(w);
  }
  std::signal(sig, sig == SIGINT ? previous_int : previous_term);
  std::raise(sig);
}
#else
struct sigaction previous_int, previous_term;

extern "C" void remove_temps_then_reraise(int sig) {
  for (Slot& s : slots)
    if (s.used.load(std::memory_order_acquire)) ::unlink(s.path);
  // What was there before us decides how the signal ends the process (or does not).
  ::sigaction(sig, sig == SIGINT ? &previous_int : &previous_term, nullptr);
  ::raise(sig);
}
#endif

#ifndef _WIN32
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

bool dangling_link(const std::string& path) {
  struct stat ls {}, st {};
  return ::lstat(path.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode) && ::stat(path.c_str(), &st) != 0;
}
#else
// Windows has no unnamed files: every write takes the named way.
bool write_unnamed(const std::string&, std::string_view) { return false; }

// WriteFile takes at most a DWORD at a time.
bool write_all(HANDLE h, std::string_view data) {
  std::size_t off = 0;
  while (off < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - off, 1u << 30));
    DWORD done = 0;
    if (!WriteFile(h, data.data() + off, chunk, &done, nullptr) || done == 0) return false;
    off += done;
  }
  return true;
}

void write_named(const std::string& path, std::string_view data) {
  remove_stale_temp_siblings(path);
  const std::string tmp = temp_sibling(path);
  const std::wstring wtmp = wide(tmp);
  TempFileGuard guard(tmp);
  HANDLE h = CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (h == INVALID_HANDLE_VALUE) open_failed(path, errno_of(GetLastError()));
  bool ok = write_all(h, data);
  ok = ok && FlushFileBuffers(h);
  if (!CloseHandle(h)) ok = false;
  // The temporary's hidden flag must not pass to the final file.
  ok = ok && SetFileAttributesW(wtmp.c_str(), FILE_ATTRIBUTE_NORMAL);
  ok = ok && MoveFileExW(wtmp.c_str(), wide(path).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    const int err = errno_of(GetLastError());
    DeleteFileW(wtmp.c_str());
    write_failed(path, err);
  }
}

// Windows' devices ("NUL", "CON") are no files a rename could replace; they are written through.
void write_through(const std::string& path, std::string_view data) {
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) open_failed(path, errno_of(GetLastError()));
  bool ok = write_all(h, data);
  const int err = ok ? 0 : errno_of(GetLastError());
  CloseHandle(h);
  if (!ok) write_failed(path, err);
}

bool dangling_link(const std::string&) { return false; }
#endif

[[noreturn]] void refuse_target(const std::string& path, OutputTarget t, bool document) {
  if (t == OutputTarget::folder) throw Error("FileError", "输出路径是一个文件夹，请给出文件名：" + path);
  if (dangling_link(path))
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
#ifdef _WIN32
  auto install = [](int sig) {
    Handler before = std::signal(sig, remove_temps_then_reraise);
    return before == SIG_ERR ? SIG_DFL : before;
  };
  previous_int = install(SIGINT);
  previous_term = install(SIGTERM);
#else
  struct sigaction sa {};
  sa.sa_handler = remove_temps_then_reraise;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, &previous_int);
  ::sigaction(SIGTERM, &sa, &previous_term);
#endif
}

TempFileGuard::~TempFileGuard() {
  if (slot_ < 0) return;
  std::lock_guard<std::mutex> lock(guard_mutex);
  slots[slot_].used.store(false, std::memory_order_release);
  if (--guards > 0) return;
#ifdef _WIN32
  std::signal(SIGINT, previous_int);
  std::signal(SIGTERM, previous_term);
#else
  ::sigaction(SIGINT, &previous_int, nullptr);
  ::sigaction(SIGTERM, &previous_term, nullptr);
#endif
}

std::string temp_sibling(const std::string& path) {
  static std::mt19937_64 rng{std::random_device{}()};
  char buf[64];
#ifdef _WIN32
  const long pid = static_cast<long>(GetCurrentProcessId());
#else
  const long pid = static_cast<long>(::getpid());
#endif
  std::snprintf(buf, sizeof buf, "%ld_%08llx", pid,
                static_cast<unsigned long long>(rng() & 0xffffffffull));
  auto slash = path.find_last_of(SEPARATORS);
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return dir + "." + base_of(path) + std::string(TEMP_MARK) + buf;
}

namespace {

// The process id that a temporary sibling's name carries after `prefix`, or 0.
long sibling_pid(std::string_view name, const std::string& prefix) {
  if (name.substr(0, prefix.size()) != prefix) return 0;
  const std::string rest(name.substr(prefix.size()));
  char* end = nullptr;
  const long pid = std::strtol(rest.c_str(), &end, 10);
  return pid > 0 && end != rest.c_str() && *end == '_' ? pid : 0;
}

}  // namespace

#ifdef _WIN32
void remove_stale_temp_siblings(const std::string& path) {
  const std::string prefix = "." + base_of(path) + std::string(TEMP_MARK);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(native_path(dir_of(path)), ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::u8string name8 = it->path().filename().u8string();
    const std::string name(name8.begin(), name8.end());
    const long pid = sibling_pid(name, prefix);
    if (pid == 0) continue;
    // A live process (or one we may not look at) may still be writing it.
    HANDLE proc = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (proc != nullptr) {
      const bool ended = WaitForSingleObject(proc, 0) == WAIT_OBJECT_0;
      CloseHandle(proc);
      if (!ended) continue;
    } else if (GetLastError() != ERROR_INVALID_PARAMETER) {
      continue;
    }
    DeleteFileW(it->path().c_str());
  }
}
#else
void remove_stale_temp_siblings(const std::string& path) {
  const std::string dir = dir_of(path);
  const std::string prefix = "." + base_of(path) + std::string(TEMP_MARK);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    const long pid = sibling_pid(name, prefix);
    if (pid == 0) continue;
    // A live process (or one we may not signal) may still be writing it.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlink((dir + "/" + std::string(name)).c_str());
  }
  ::closedir(d);
}
#endif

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
#ifdef _WIN32
  const DWORD a = attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return OutputTarget::absent;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return OutputTarget::folder;
  HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return OutputTarget::regular;
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  return type == FILE_TYPE_DISK ? OutputTarget::regular : OutputTarget::stream;
#else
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
#endif
}

void check_output_target(const std::string& path, bool document) {
  const OutputTarget t = output_target(path);
  if (t == OutputTarget::other || (document && t == OutputTarget::stream))
    refuse_target(path, t, document);
}

bool same_place(const std::string& a, const std::string& b) {
  if (a == b || same_file(a, b)) return true;
  std::error_code ec1, ec2;
  const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(native_path(a), ec1), ec1);
  const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(native_path(b), ec2), ec2);
  return !ec1 && !ec2 && ca == cb;
}

std::string reason_text(int err) {
  switch (err) {
    case ENOENT: return "没有那个文件或目录";
    case ENOSPC: return "磁盘已满";
#ifdef EDQUOT
    case EDQUOT: return "超出磁盘配额";
#endif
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
#ifdef ETXTBSY
    case ETXTBSY: return "文件正被使用";
#endif
    case EMFILE:
    case ENFILE: return "打开的文件过多";
#ifdef ELOOP
    case ELOOP: return "符号链接的层数过多";
#endif
    case EPIPE: return "读取的一方已经关闭（断开的管道）";
    case ENXIO: return "没有那个设备或地址";
    case ENOMEM: return "内存不足";
    default: return std::strerror(err);
  }
}

#ifdef _WIN32
namespace {

// The volume and file index (Windows' device and inode), size and times of an open file.
struct HandleFacts {
  BY_HANDLE_FILE_INFORMATION info{};
  bool ok = false;
};
HandleFacts facts_of(const std::string& path) {
  HandleFacts f;
  // Backup semantics: folders open too; no access rights are needed to read the facts.
  HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return f;
  f.ok = GetFileInformationByHandle(h, &f.info) != 0;
  CloseHandle(h);
  return f;
}

unsigned long long join(DWORD high, DWORD low) {
  return (static_cast<unsigned long long>(high) << 32) | low;
}

// FILETIME counts 100 ns steps since 1601; the stamps count nanoseconds since 1970.
long long unix_ns(const FILETIME& t) {
  constexpr long long EPOCH_DIFF_100NS = 116444736000000000LL;
  return (static_cast<long long>(join(t.dwHighDateTime, t.dwLowDateTime)) - EPOCH_DIFF_100NS) * 100;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  const HandleFacts fa = facts_of(a), fb = facts_of(b);
  if (!fa.ok || !fb.ok) return false;
  return fa.info.dwVolumeSerialNumber == fb.info.dwVolumeSerialNumber &&
         fa.info.nFileIndexHigh == fb.info.nFileIndexHigh &&
         fa.info.nFileIndexLow == fb.info.nFileIndexLow;
}

bool exists(const std::string& path) { return attributes(path) != INVALID_FILE_ATTRIBUTES; }

std::optional<FileIdentity> identify(const std::string& path) {
  const HandleFacts f = facts_of(path);
  if (!f.ok || (f.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  FileIdentity id;
  id.dev = f.info.dwVolumeSerialNumber;
  id.ino = join(f.info.nFileIndexHigh, f.info.nFileIndexLow);
  id.size = static_cast<long long>(join(f.info.nFileSizeHigh, f.info.nFileSizeLow));
  id.mtime_ns = unix_ns(f.info.ftLastWriteTime);
  // Windows keeps no change time; the creation time changes when a file is replaced.
  id.ctime_ns = unix_ns(f.info.ftCreationTime);
  return id;
}

bool make_temp_dir(std::string& pattern) {
  static const char ALNUM[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  if (pattern.size() < 6 || pattern.compare(pattern.size() - 6, 6, "XXXXXX") != 0) return false;
  static std::mt19937_64 rng{std::random_device{}()};
  static std::mutex rng_mutex;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string cand = pattern;
    {
      std::lock_guard<std::mutex> lock(rng_mutex);
      for (std::size_t i = cand.size() - 6; i < cand.size(); ++i) cand[i] = ALNUM[rng() % 62];
    }
    // The folder inherits the access list of its parent: the user's own temp folder.
    if (CreateDirectoryW(wide(cand).c_str(), nullptr)) {
      pattern = cand;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}
#else
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<FileIdentity> identify(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FileIdentity id;
  id.dev = static_cast<unsigned long long>(st.st_dev);
  id.ino = static_cast<unsigned long long>(st.st_ino);
  id.size = static_cast<long long>(st.st_size);
  id.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  id.ctime_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  return id;
}

bool make_temp_dir(std::string& pattern) {
  if (pattern.size() < 6 || pattern.compare(pattern.size() - 6, 6, "XXXXXX") != 0) return false;
  return ::mkdtemp(pattern.data()) != nullptr;
}
#endif

}  // namespace velmora::files
