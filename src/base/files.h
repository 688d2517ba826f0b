// Files: whole reads, atomic writes, identity of two paths.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::files {

// A UTF-8 path as the system's file functions take it (UTF-16 on Windows, where a narrow
// path would be read in the ANSI code page).
std::filesystem::path native_path(const std::string& utf8);
// And back: the path as UTF-8 (its u8string(), which C++20 makes no std::string).
std::string utf8_path(const std::filesystem::path& p);

// The system's reason for a failed call as a user reads it: in Chinese for the failures a
// file operation meets ("没有那个文件或目录", "磁盘已满", "权限不够" ...), else the system's
// own text. Messages never depend on the locale the program was started in.
std::string reason_text(int err);

// What stands at an output path, as the writers below treat it.
enum class OutputTarget {
  absent,   // nothing: the file is created
  regular,  // a file, or a link to one: replaced whole (a link by the new file: what it
            // pointed to stays as it was)
  folder,   // never written
  stream,   // a FIFO, a character device (/dev/null, a terminal) or this process's own
            // standard output or error (/dev/stdout): text is written through it, a document
            // is refused
  other,    // a block device, a socket, a dangling link: never written
};
OutputTarget output_target(const std::string& path);
// Throws the FileError the writers below would throw for what is no file at `path` (a
// device or a FIFO under a document, a socket, a dangling link), so a command can refuse it
// before any work. A folder is left to the writer, which names it as one.
void check_output_target(const std::string& path, bool document);

// Reads a whole file; throws velmora::Error ("FileError") in Chinese when it cannot.
std::string read_file(const std::string& path);
// The content of `path` when it is a regular file reached without a link at its last step
// (a file another user planted as a link under an expected name is not read); none when it
// is a link, no regular file or cannot be read.
std::optional<std::string> read_file_no_link(const std::string& path);
// Writes `data` (a document) to `path` whole or not at all: a failure (a full disk, say)
// leaves the old file or none, never half a file. The data goes to an unnamed file in the
// destination's folder that is linked in only when complete, so a run killed even by
// SIGKILL leaves nothing behind. Where the file system has no unnamed files, a hidden
// temporary sibling is used instead: removed on SIGINT/SIGTERM, and by a later write of the
// same path when its process has died. Only a regular file (or a link to one, which the new
// file replaces) is ever replaced: any other target (a device, a FIFO, a dangling link) is
// refused. Throws FileError, whose message keeps the system's reason.
void write_file_atomic(const std::string& path, std::string_view data);
// write_file_atomic for a text file (a report, a profile, a JSON result): on Windows its line
// feeds become CR LF, which Windows readers expect and every reader takes. A stream target
// (a FIFO, /dev/null, /dev/stdout, a terminal) is written through, never replaced.
void write_text_file_atomic(const std::string& path, std::string_view text);
// True when both paths name the same existing file (also through links or other spellings).
bool same_file(const std::string& a, const std::string& b);
// True when both paths name one file: the same existing file through any path (links
// included), or the same place once made absolute and normalised (files not yet there).
bool same_place(const std::string& a, const std::string& b);
bool exists(const std::string& path);

// What tells one regular file from another (device and file number) and one state of it
// from the next (size, modification and change times in nanoseconds).
struct FileIdentity {
  unsigned long long dev = 0, ino = 0;
  long long size = 0, mtime_ns = 0, ctime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};
// None when `path` is no existing regular file.
std::optional<FileIdentity> identify(const std::string& path);

// Creates a new folder, private to the user, named by `pattern` with its trailing "XXXXXX"
// replaced by random characters (as mkdtemp does), and stores the name in `pattern`. False
// when no folder could be made (`pattern` is then left as it was on Windows, unspecified
// elsewhere).
bool make_temp_dir(std::string& pattern);
// A path for a temporary sibling of `path` (same folder, so a rename is atomic): hidden,
// and naming the process that made it (".out.docx.vlm_tmp_<pid>_<random>").
std::string temp_sibling(const std::string& path);

// Removes the temporary siblings of `path` whose process no longer runs (a run killed while
// it wrote). Quietly does nothing where the folder cannot be read.
void remove_stale_temp_siblings(const std::string& path);

// While it lives, the file `path` is removed when the process is stopped by SIGINT or
// SIGTERM; the signal then takes its course (any earlier handler, else the default).
// Holds at most a few paths at once; a path beyond that is simply not guarded.
class TempFileGuard {
 public:
  explicit TempFileGuard(const std::string& path);
  ~TempFileGuard();
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;

 private:
  int slot_ = -1;
};

}  // namespace velmora::files
