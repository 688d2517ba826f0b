// Files: whole reads, atomic writes, identity of two paths.
#pragma once

#include <string>
#include <string_view>

namespace velmora::files {

// Reads a whole file; throws velmora::Error ("FileError") in Chinese when it cannot.
std::string read_file(const std::string& path);
// Writes `data` to a temporary file beside `path` and renames it over `path`, so a failure
// leaves either the old file or none, never half a file.
void write_file_atomic(const std::string& path, std::string_view data);
// True when both paths name the same existing file (also through links or other spellings).
bool same_file(const std::string& a, const std::string& b);
bool exists(const std::string& path);
// A path for a temporary sibling of `path` (same folder, so a rename is atomic).
std::string temp_sibling(const std::string& path);

}  // namespace velmora::files
