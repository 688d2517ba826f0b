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

std::string user_temp_dir() {
  const std::string dir = system_temp_dir() + "/vlm-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw Error("FileError", "无法创建临时目录：" + dir + "（" + std::strerror(errno) + "）");
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0)
    throw Error("FileError", "无法访问临时目录：" + dir);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    throw Error("FileError", "临时目录不安全（不是本用户独占的文件夹）：" + dir);
  return dir;
}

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
