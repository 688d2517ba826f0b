// Files with fixed names (the fix error log, remembered profiles) must not sit in the shared
// temp folder, where another user could plant a link under that name and have us append to
// a file of our choosing. They live in a folder of the user's own: "vlm-<uid>" in the temp
// folder, mode 0700, owned by the user and no link.
#pragma once

#include <string>

namespace velmora::platform {

// The system temp folder ($TMPDIR when it is an absolute path, else /tmp).
std::string system_temp_dir();

// The per-user folder, created when missing. Throws velmora::Error ("FileError") when it
// cannot be created, or when what stands there is a link, not a folder, owned by someone
// else or open to others (it is then not used, never repaired).
std::string user_temp_dir();

// Opens `name` inside user_temp_dir() for appending (created with mode 0600 when missing),
// never following a link at the last step. Returns the descriptor; throws velmora::Error.
int open_user_temp_append(const std::string& name);

// The executable of the running process, links resolved ("" when the system gives none).
std::string executable_path();
// Its folder ("" when unknown).
std::string executable_dir();

}  // namespace velmora::platform
