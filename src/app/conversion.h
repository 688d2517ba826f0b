// Input normalisation: the engines read only .docx packages. An old Word (.doc) or WPS (.wps)
// document, known by its extension or by the compound-file signature at its start, is
// converted into a fresh folder "vlm_conv_*" in the temp folder, by LibreOffice when it is
// installed, else by Word/WPS automation (Windows only). The user's file is never changed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::engine {

inline constexpr std::array<unsigned char, 8> OLE2_MAGIC = {0xD0, 0xCF, 0x11, 0xE0,
                                                            0xA1, 0xB1, 0x1A, 0xE1};
inline constexpr int SOFFICE_TIMEOUT_S = 240;

inline constexpr std::string_view NOTE_LIBREOFFICE =
    "已自动将旧格式转换为 .docx 后处理（LibreOffice，原文件未改动）";
inline constexpr std::string_view NOTE_INPROC =
    "已自动将旧格式转换为 .docx 后处理（软件内置转换，原文件未改动）";
inline constexpr std::string_view NOTE_SCRIPT_HOST =
    "已自动将旧格式转换为 .docx 后处理（备用通道转换，原文件未改动）";
extern const std::string_view NO_CONVERTER_MESSAGE;

struct NormalizedInput {
  std::string docx_path;
  std::optional<std::string> note;
};

// Fails with "FileNotFound" when `path` is no regular file; with the conversion's errors.
NormalizedInput normalize_input(const std::string& path);
// Removes every conversion folder made since the last call, newest first; never fails.
void cleanup_conv_dirs();

// LibreOffice: "soffice", then "libreoffice", on the absolute entries of PATH only (then the
// Windows install paths there).
std::optional<std::string> find_soffice();
bool _looks_like_ole2(const std::string& path);
std::string _convert_doc_to_docx(const std::string& path, const std::string& soffice);
std::pair<std::optional<std::string>, std::optional<std::string>> _convert_doc_via_ms_app(
    const std::string& path);
void _track_conv_dir(const std::string& out_dir);
// "file://" and the percent-encoded UTF-8 bytes of an absolute path ("/tmp/a b" ->
// "file:///tmp/a%20b"), as LibreOffice reads a URL.
std::string _file_url(const std::string& absolute_path);
// The folders not yet cleaned up, oldest first (for tests and diagnostics).
const std::vector<std::string>& _conv_dirs();

}  // namespace velmora::engine
