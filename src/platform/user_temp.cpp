// POSIX; the Windows forms are in user_temp_win.cpp.
#ifndef _WIN32
#include "platform/user_temp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/error.h"

namespace velmora::platform {

std::string system_temp_dir() {
  const char* t = std::getenv("TMPDIR");
  if (t && t[0] == '/') {
    std::string s = t;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  }
  return "/tmp";
}

namespace {

// A folder only this user can enter: no link, owned by us, nothing for group or others.
bool private_folder(const std::string& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

bool make_private(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return private_folder(dir);
}

// The session's runtime folder, when the session has a sound one.
std::optional<std::string> runtime_dir() {
  const char* x = std::getenv("XDG_RUNTIME_DIR");
  if (!x || x[0] != '/') return std::nullopt;
  std::string s = x;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  if (!private_folder(s)) return std::nullopt;
  return s;
}

// The fresh folders made so far, by temp folder: once the fixed name was found unusable, the
// rest of the run stays in its fresh folder, so every file of the run (the fix error log a
// message names included) lands in one place.
std::mutex fresh_lock;
std::map<std::string, std::string> fresh_made;

std::optional<std::string> fresh_already(const std::string& base) {
  std::lock_guard<std::mutex> guard(fresh_lock);
  auto it = fresh_made.find(base);
  if (it != fresh_made.end() && private_folder(it->second)) return it->second;
  return std::nullopt;
}

std::string make_fresh(const std::string& base) {
  std::lock_guard<std::mutex> guard(fresh_lock);
  auto it = fresh_made.find(base);
  if (it != fresh_made.end() && private_folder(it->second)) return it->second;
  std::string pattern = base + "/vlm-" + std::to_string(::getuid()) + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data()))
    throw Error("FileError", "无法创建临时目录：" + pattern + "（" + std::strerror(errno) + "）");
  std::string dir(buf.data());
  if (!private_folder(dir)) throw Error("FileError", "临时目录不安全（不是本用户独占的文件夹）：" + dir);
  fresh_made[base] = dir;
  return dir;
}

}  // namespace

std::string user_temp_dir() {
  if (auto run = runtime_dir()) {
    std::string dir = *run + "/vlm";
    if (make_private(dir)) return dir;
  }
  const std::string base = system_temp_dir();
  if (auto fresh = fresh_already(base)) return *fresh;
  const std::string fixed = base + "/vlm-" + std::to_string(::getuid());
  if (make_private(fixed)) return fixed;
  return make_fresh(base);
}

std::string user_temp_file(const std::string& name) { return user_temp_dir() + "/" + name; }

int open_user_temp_append(const std::string& name) {
  const std::string path = user_temp_dir() + "/" + name;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw Error("FileError", "无法打开文件：" + path + "（" + std::strerror(errno) + "）");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error("FileError", "不是普通文件：" + path);
  }
  return fd;
}

std::string executable_path() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string executable_dir() {
  std::string exe = executable_path();
  auto slash = exe.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : exe.substr(0, slash);
}

}  // namespace velmora::platform

#endif  // _WIN32
