// POSIX; the Windows forms are in process_win.cpp.
#ifndef _WIN32
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/error.h"
#include "base/text.h"

extern char** environ;

namespace velmora::platform {

namespace {

// The regular-file test matters because directories usually carry the execute bit as well.
bool executable_file(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Both ends of a pipe, closed by the destructor. An end closed earlier by hand must be set to -1,
// or its number would be closed twice.
struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    // Close-on-exec keeps these ends out of other programs started meanwhile; a stray copy of the
    // write end would hold back end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw Error("ProcessError", std::strerror(errno));
    r = fds[0];
    w = fds[1];
  }
  ~Pipe() {
    if (r >= 0) ::close(r);
    if (w >= 0) ::close(w);
  }
};

// The pointers lead into the strings of args, so args must outlive the result and stay unchanged.
// The closing null is what posix_spawn requires.
std::vector<char*> c_argv(std::vector<std::string>& args) {
  std::vector<char*> v;
  for (auto& a : args) v.push_back(a.data());
  v.push_back(nullptr);
  return v;
}

// A negative pid addresses the whole process group, which works because run_process makes the
// child its group's leader. The wait then collects the child, so no zombie remains; an interrupted
// wait is repeated.
void kill_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::optional<std::string> find_executable(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (name.front() == '/' && executable_file(name)) return name;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  for (const std::string& dir : text::split(path, ":")) {
    if (dir.empty() || dir.front() != '/') continue;
    // An entry that ends in a slash gets no second one: "/bin/" and "/bin" both give "/bin/sh" for
    // sh.
    std::string cand = dir.back() == '/' ? dir + name : dir + "/" + name;
    if (executable_file(cand)) return cand;
  }
  return std::nullopt;
}

namespace {

// The arguments with a bare program name looked up on the search path.
std::vector<std::string> resolved_args(const std::vector<std::string>& argv) {
  if (argv.empty()) throw Error("ProcessError", "没有要运行的程序");
  std::vector<std::string> args = argv;
  // Only a bare name is searched for; one with a slash goes to posix_spawn as it stands.
  if (args[0].find('/') == std::string::npos) {
    auto found = find_executable(args[0]);
    if (!found) throw Error("ProcessError", "找不到程序：" + args[0]);
    args[0] = *found;
  }
  return args;
}

}  // namespace

// Starts the child, drains both of its streams under one deadline, then collects its status under
// the same deadline. Reading both together matters: a child blocked on a full error pipe would
// never finish its output.
ProcessResult run_process(const std::vector<std::string>& argv_in, int timeout_s) {
  std::vector<std::string> args = resolved_args(argv_in);
  Pipe out_pipe, err_pipe;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // The copies made on 1 and 2 stay open across exec, while the close-on-exec originals vanish
  // from the child.
  posix_spawn_file_actions_adddup2(&fa, out_pipe.w, 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe.w, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so that a deadline kill reaches every helper it starts.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's pid, which is what the kill calls with -pid
  // rely on.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  auto cargv = c_argv(args);
  int rc = ::posix_spawn(&pid, args[0].c_str(), &fa, &attr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error code directly, so rc is used here and not errno.
  if (rc != 0) throw Error("ProcessError", "无法启动 " + args[0] + "：" + std::strerror(rc));
  ::close(out_pipe.w);
  // The parent gives up its write ends because reading reaches end of file only when every copy is
  // closed. The -1 stops the destructor from closing a number that may by then belong to something
  // else.
  out_pipe.w = -1;
  ::close(err_pipe.w);
  err_pipe.w = -1;

  ProcessResult res;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  struct pollfd fds[2] = {{out_pipe.r, POLLIN, 0}, {err_pipe.r, POLLIN, 0}};
  std::string* sinks[2] = {&res.out, &res.err};
  int open_fds = 2;
  char buf[8192];
  // Runs until both streams reach end of file. A helper that inherited a stream keeps it open even
  // after the child has exited, so the deadline can strike here as well.
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      kill_group(pid);
      throw Error("TimeoutError", args[0] + " 超过 " + std::to_string(timeout_s) + " 秒未结束，已终止");
    }
    int n = ::poll(fds, 2, static_cast<int>(left));
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP without POLLIN; the read that follows then returns 0 and
      // marks the end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll skips negative descriptors. The real one stays in its Pipe, whose destructor closes
        // it.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  // Output closed: the child is ending; still bound the wait by the deadline.
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      // A child killed by SIGKILL (9) gives 137.
      res.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // Helpers the child left running in its group end with it.
      ::kill(-pid, SIGKILL);
      return res;
    }
    if (r < 0 && errno != EINTR) throw Error("ProcessError", std::strerror(errno));
    // Reached by a child that closed both streams but keeps running; it is killed as in the read
    // loop.
    if (std::chrono::steady_clock::now() >= deadline) {
      kill_group(pid);
      throw Error("TimeoutError", args[0] + " 超过 " + std::to_string(timeout_s) + " 秒未结束，已终止");
    }
    ::usleep(20000);
  }
}

namespace {

// The child is collected by a thread of its own, so neither the caller nor the Tk thread
// ever waits for it and it never lingers as a zombie. waitpid on this one pid takes no
// other child's status from run_process.
void reap_in_background(pid_t pid) {
  // The pid is captured by value, since the detached thread outlives this call.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Returns the pid, or -1 on failure instead of throwing. On success the caller has to collect the
// child, through reap_in_background or waitpid.
pid_t start_detached(const std::vector<std::string>& argv_in) {
  std::vector<std::string> args;
  try {
    args = resolved_args(argv_in);
  } catch (const Error&) {
    return -1;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  auto cargv = c_argv(args);
  int rc = ::posix_spawn(&pid, args[0].c_str(), &fa, &attr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

}  // namespace

bool spawn_detached(const std::vector<std::string>& argv) {
  pid_t pid = start_detached(argv);
  // True tells only that the program started; its exit status is dropped by the reaping thread.
  if (pid <= 0) return false;
  reap_in_background(pid);
  return true;
}

// Watches the new program for up to wait_ms, looking every 20 ms. Ending with status 0 in that
// time gives true; another status or death by a signal gives false.
bool spawn_detached_checked(const std::vector<std::string>& argv, int wait_ms) {
  pid_t pid = start_detached(argv);
  if (pid <= 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The status cannot be read, for instance when SIGCHLD is ignored and the system has already
    // collected the child; the start then counts as a success.
    if (r < 0 && errno != EINTR) return true;
    if (std::chrono::steady_clock::now() >= deadline) break;
    ::usleep(20000);
  }
  // Still running: it got past the point where it would have refused.
  reap_in_background(pid);
  return true;
}

int run_attached(const std::vector<std::string>& argv_in) {
  std::vector<std::string> args = resolved_args(argv_in);
  pid_t pid = 0;
  auto cargv = c_argv(args);
  // With no file actions or attributes the child shares our streams and process group, so Ctrl-C
  // in the terminal reaches it too.
  int rc = ::posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, cargv.data(), environ);
  if (rc != 0) throw Error("ProcessError", "无法启动 " + args[0] + "：" + std::strerror(rc));
  int status = 0;
  // No deadline here; only a wait interrupted by a signal is repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace velmora::platform

#endif  // _WIN32
