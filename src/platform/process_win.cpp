// Child processes on Windows: CreateProcessW with an argument line quoted so that each
// argument arrives whole, no shell, and a job object that stands in for the process group of
// POSIX: a deadline ends the child together with every helper it started.
#ifdef _WIN32

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <thread>

#include "base/error.h"
#include "base/text.h"
#include "platform/process.h"
#include "platform/win_text.h"

namespace velmora::platform {

namespace {

bool is_absolute(const std::string& p) {
  // "C:\..." or "C:/...", or a UNC path "\\server\share\...".
  return (p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
          (p[2] == '\\' || p[2] == '/')) ||
         (p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/'));
}

bool regular_file(const std::string& p) {
  const DWORD a = GetFileAttributesW(wide(p).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The quoting that CommandLineToArgvW and the C runtime undo: no character of an argument
// can split it or end its quoted stretch early.
std::wstring quote_arg(const std::wstring& a) {
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return a;
  std::wstring q = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < a.size() && a[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == a.size()) {
      q.append(backslashes * 2, L'\\');
      break;
    }
    if (a[i] == L'"') {
      q.append(backslashes * 2 + 1, L'\\');
    } else {
      q.append(backslashes, L'\\');
    }
    q.push_back(a[i]);
  }
  q.push_back(L'"');
  return q;
}

std::wstring command_line(const std::vector<std::string>& args) {
  std::wstring cmd;
  for (const auto& a : args) {
    if (!cmd.empty()) cmd.push_back(L' ');
    cmd += quote_arg(wide(a));
  }
  return cmd;
}

std::string resolved_program(const std::vector<std::string>& argv) {
  if (argv.empty()) throw Error("ProcessError", "没有要运行的程序");
  if (argv[0].find_first_of("\\/") != std::string::npos) return argv[0];
  auto found = find_executable(argv[0]);
  if (!found) throw Error("ProcessError", "找不到程序：" + argv[0]);
  return *found;
}

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v) {}
  ~Handle() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  void reset(HANDLE v = nullptr) {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = v;
  }
};

// Reads a pipe to its end on a thread of its own, so that neither stream can fill up and
// stall the child while we wait on the other.
void drain(HANDLE pipe, std::string* sink) {
  char buf[8192];
  DWORD got = 0;
  while (ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0) sink->append(buf, got);
}

}  // namespace

std::optional<std::string> find_executable(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find_first_of("\\/") != std::string::npos) {
    if (is_absolute(name) && regular_file(name)) return name;
    return std::nullopt;
  }
  // Only programs CreateProcess runs itself: a batch file would need the command shell.
  std::vector<std::string> names;
  const std::string lower = text::lower(name);
  if (text::ends_with(lower, ".exe") || text::ends_with(lower, ".com")) {
    names = {name};
  } else {
    names = {name + ".exe", name + ".com"};
  }
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  for (std::string dir : text::split(path, ";")) {
    dir = text::strip(dir);
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
    if (!is_absolute(dir)) continue;
    if (dir.back() != '\\' && dir.back() != '/') dir.push_back('\\');
    for (const auto& n : names)
      if (regular_file(dir + n)) return dir + n;
  }
  return std::nullopt;
}

ProcessResult run_process(const std::vector<std::string>& argv, int timeout_s) {
  const std::string program = resolved_program(argv);
  std::vector<std::string> args = argv;
  args[0] = program;

  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out_r = nullptr, out_w = nullptr, err_r = nullptr, err_w = nullptr;
  if (!CreatePipe(&out_r, &out_w, &sa, 0)) throw Error("ProcessError", error_text(GetLastError()));
  Handle out_read(out_r), out_write(out_w);
  if (!CreatePipe(&err_r, &err_w, &sa, 0)) throw Error("ProcessError", error_text(GetLastError()));
  Handle err_read(err_r), err_write(err_w);
  SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_r, HANDLE_FLAG_INHERIT, 0);
  Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                         0, nullptr));

  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.h) throw Error("ProcessError", error_text(GetLastError()));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul.h;
  si.hStdOutput = out_w;
  si.hStdError = err_w;
  std::wstring cmd = command_line(args);
  const std::wstring exe = wide(program);
  PROCESS_INFORMATION pi{};
  // Suspended until it is in the job, so that no helper it starts can escape the deadline;
  // no console window flashes up over the desktop program.
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nullptr,
                      nullptr, &si, &pi))
    throw Error("ProcessError", "无法启动 " + program + "：" + error_text(GetLastError()));
  Handle process(pi.hProcess), thread(pi.hThread);
  AssignProcessToJobObject(job.h, pi.hProcess);
  ResumeThread(pi.hThread);
  out_write.reset();
  err_write.reset();

  ProcessResult res;
  std::thread out_reader(drain, out_r, &res.out);
  std::thread err_reader(drain, err_r, &res.err);
  const DWORD waited = WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeout_s) * 1000u);
  // The child's end or the deadline: the job ends whatever is left, which closes the pipes.
  TerminateJobObject(job.h, 1);
  out_reader.join();
  err_reader.join();
  if (waited != WAIT_OBJECT_0)
    throw Error("TimeoutError", program + " 超过 " + std::to_string(timeout_s) + " 秒未结束，已终止");
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  res.exit_status = static_cast<int>(code);
  return res;
}

namespace {

// Starts `program` with the arguments of `argv` after its first, as CreateProcessW with `flags`
// (a Unicode environment always) starts it.
bool start_process(const std::string& program, const std::vector<std::string>& argv, DWORD flags,
                   PROCESS_INFORMATION& pi) {
  std::vector<std::string> args = argv;
  args[0] = program;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  std::wstring cmd = command_line(args);
  const std::wstring exe = wide(program);
  return CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, flags | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &si, &pi) != 0;
}

}  // namespace

bool spawn_detached(const std::vector<std::string>& argv) {
  std::string program;
  try {
    program = resolved_program(argv);
  } catch (const std::exception&) {
    return false;
  }
  PROCESS_INFORMATION pi{};
  if (!start_process(program, argv, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, pi)) return false;
  // Windows keeps no zombie: the handles are all that is left to let go of.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

int run_attached(const std::vector<std::string>& argv) {
  const std::string program = resolved_program(argv);
  PROCESS_INFORMATION pi{};
  if (!start_process(program, argv, 0, pi))
    throw Error("ProcessError", "无法启动 " + program + "：" + error_text(GetLastError()));
  Handle process(pi.hProcess), thread(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  return static_cast<int>(code);
}

}  // namespace velmora::platform

#endif  // _WIN32
