// Files with fixed names (the fix error log, remembered profiles) must not sit in a temp
// folder shared between users, where another user could plant a link under that name and
// have us append to a file of our choosing. On POSIX, where /tmp is shared, they live in a
// folder of the user's own, mode 0700, owned by the user and no link: "vlm" in the session's
// runtime folder ($XDG_RUNTIME_DIR) when there is one, else "vlm-<uid>" in the temp folder.
// On Windows the temp folder (%TEMP%) belongs to the user alone already, and the files stand
// in it directly: the fix error log is %TEMP%\vlm_fix_error.log, as the fix step's message
// names it.
#pragma once

#include <string>

namespace velmora::platform {

// The system temp folder ($TMPDIR when it is an absolute path, else /tmp).
std::string system_temp_dir();

// The per-user folder, created when missing (on Windows: the temp folder itself). What
// already stands under the fixed name and is a link, not a folder, owned by someone else or
// open to others is not used (never repaired): another local user can make "vlm-<uid>"
// before us. The process then works in a fresh private folder "vlm-<uid>-XXXXXX" of its own,
// the same one for the rest of the run. Throws velmora::Error ("FileError") only when no
// private folder can be made at all.
std::string user_temp_dir();
// `name` inside user_temp_dir(), joined with the platform's separator.
std::string user_temp_file(const std::string& name);

// Opens `name` inside user_temp_dir() for appending (created with mode 0600 when missing),
// never following a link at the last step. Returns the descriptor; throws velmora::Error.
int open_user_temp_append(const std::string& name);

// The executable of the running process, links resolved ("" when the system gives none).
std::string executable_path();
// Its folder ("" when unknown).
std::string executable_dir();

}  // namespace velmora::platform
