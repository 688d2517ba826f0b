// The temp folders and the program's own location on Windows. There the temp folder
// (%TEMP%) already belongs to the user alone, so the per-user folder needs only to be a real
// folder, no link planted in its place.
#ifdef _WIN32

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "platform/user_temp.h"
#include "platform/win_text.h"

namespace velmora::platform {

namespace {

bool is_link(DWORD attrs) { return (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

std::string user_name() {
  wchar_t buf[257];
  DWORD n = sizeof buf / sizeof buf[0];
  if (GetUserNameW(buf, &n) && n > 1) return narrow(std::wstring(buf, n - 1));
  return "user";
}

}  // namespace

std::string system_temp_dir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  std::wstring w = n > 0 && n <= MAX_PATH + 1 ? std::wstring(buf, n) : std::wstring(L"C:\\Windows\\Temp");
  while (w.size() > 3 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
  return narrow(w);
}

std::string user_temp_dir() {
  const std::string dir = system_temp_dir() + "\\vlm-" + user_name();
  const std::wstring wdir = wide(dir);
  if (!CreateDirectoryW(wdir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    throw Error("FileError", "无法创建临时目录：" + dir + "（" + error_text(GetLastError()) + "）");
  const DWORD attrs = GetFileAttributesW(wdir.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) throw Error("FileError", "无法访问临时目录：" + dir);
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) || is_link(attrs))
    throw Error("FileError", "临时目录不安全（不是本用户独占的文件夹）：" + dir);
  return dir;
}

int open_user_temp_append(const std::string& name) {
  const std::string path = user_temp_dir() + "\\" + name;
  const std::wstring wpath = wide(path);
  // Windows opens no file "without following": a link at the last step is refused first.
  const DWORD attrs = GetFileAttributesW(wpath.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (is_link(attrs) || (attrs & FILE_ATTRIBUTE_DIRECTORY)))
    throw Error("FileError", "不是普通文件：" + path);
  int fd = ::_wopen(wpath.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
  if (fd < 0) throw Error("FileError", "无法打开文件：" + path + "（" + std::strerror(errno) + "）");
  struct _stat64 st {};
  if (::_fstat64(fd, &st) != 0 || !(st.st_mode & _S_IFREG)) {
    ::_close(fd);
    throw Error("FileError", "不是普通文件：" + path);
  }
  return fd;
}

std::string executable_path() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) return narrow(buf.substr(0, n));
    buf.resize(buf.size() * 2);  // truncated: a long path
    if (buf.size() > 32768) return "";
  }
}

std::string executable_dir() {
  std::string exe = executable_path();
  auto sep = exe.find_last_of("\\/");
  if (sep == std::string::npos) return "";
  // "C:\velmora.exe" lies in the drive's root, "C:\".
  return sep <= 2 ? exe.substr(0, sep + 1) : exe.substr(0, sep);
}

}  // namespace velmora::platform

#endif  // _WIN32
