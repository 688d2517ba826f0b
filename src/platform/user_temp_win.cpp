// The temp folders and the program's own location on Windows. There the temp folder
// (%TEMP%) already belongs to the user alone: it is the per-user folder itself, so the files
// with fixed names stand where the messages name them (%TEMP%\vlm_fix_error.log).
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

}  // namespace

std::string system_temp_dir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  std::wstring w = n > 0 && n <= MAX_PATH + 1 ? std::wstring(buf, n) : std::wstring(L"C:\\Windows\\Temp");
  while (w.size() > 3 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
  return narrow(w);
}

std::string user_temp_dir() {
  const std::string dir = system_temp_dir();
  const DWORD attrs = GetFileAttributesW(wide(dir).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY))
    throw Error("FileError", "无法访问临时目录：" + dir);
  return dir;
}

std::string user_temp_file(const std::string& name) { return user_temp_dir() + "\\" + name; }

int open_user_temp_append(const std::string& name) {
  const std::string path = user_temp_file(name);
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
