// Child processes without a shell: an argument vector, captured output and a deadline after
// which the whole process group of the child is killed (a converter that forks helpers must
// not leave them behind).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {

struct ProcessResult {
  int exit_status = -1;  // the child's exit status; 128 + signal number when it was killed
  std::string out;       // captured standard output, raw bytes
  std::string err;       // captured standard error, raw bytes
};

// Runs argv[0] (an absolute path, or a name looked up with find_executable) with the given
// arguments, standard input from /dev/null, both output streams captured. Throws
// velmora::Error ("ProcessError") when the child cannot be started, and ("TimeoutError")
// when it runs longer than `timeout_s` seconds: its process group is killed and reaped first.
ProcessResult run_process(const std::vector<std::string>& argv, int timeout_s);

// Starts a program without waiting for it (its own process group, output to /dev/null).
// True when the child could be started.
bool spawn_detached(const std::vector<std::string>& argv);

// Runs a program until it ends, however long that takes, with our standard streams; returns
// its exit status. Throws velmora::Error ("ProcessError") when it cannot be started.
int run_attached(const std::vector<std::string>& argv);

// Looks `name` up in the absolute entries of PATH only: an empty or relative entry (which
// would mean the current folder) is skipped, so a file planted in the working folder is
// never run. A name holding "/" is taken when it is absolute and executable. Returns the
// absolute path of the first executable regular file, or none.
std::optional<std::string> find_executable(const std::string& name);

}  // namespace velmora::platform
