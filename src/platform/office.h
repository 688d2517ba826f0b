// Converting an old .doc/.wps by automating Microsoft Word or WPS Office. The routes exist
// on Windows only; elsewhere both report that the automation is not available (no result),
// so the caller gives its "conversion failed" message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

inline constexpr std::string_view CONVERTED_NAME = "_converted.docx";
inline constexpr std::string_view CONVERT_SCRIPT_NAME = "_convert.vbs";

// True when `path` is a ZIP archive with a member named exactly "word/document.xml". Reads
// only the member list; never throws.
bool _is_valid_docx(const std::string& path);

// True where COM automation of Word/WPS can be attempted at all.
bool office_automation_available();

// In-process automation (COM) into out_dir/_converted.docx; none when it gave no valid
// .docx or the automation is not available.
std::optional<std::string> _convert_doc_via_com_inproc(const std::string& path,
                                                       const std::string& out_dir);

// The script-host route (cscript with a small VBScript); none when it gave no valid .docx or
// is not available. Throws velmora::Error when the script host cannot be run or overruns.
std::optional<std::string> _convert_doc_via_script_host(const std::string& path,
                                                        const std::string& out_dir);

// The conversion script, and its file form: UTF-16 little-endian with a byte-order mark and
// CR LF line ends, as the script host reads it.
extern const std::string_view VBS_CONVERT;
std::string vbs_file_bytes(std::string_view script);

}  // namespace velmora::platform
