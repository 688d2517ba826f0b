/*
 * Holds the parts of the Word/WPS conversion that need no Windows call: the check of a finished
 * .docx, the conversion script and its encoding for the script host. The script-host route writes
 * vbs_file_bytes(VBS_CONVERT) to a file and runs it, and both Windows routes accept an output only
 * after _is_valid_docx. On other systems the two conversion functions here return no result.
 */
#include "platform/office.h"

#include <zip.h>

#include "base/text.h"

namespace velmora::platform {

bool _is_valid_docx(const std::string& path) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) return false;
  // Exact comparison: a member that differs only in letter case is no document part.
  bool found = zip_name_locate(z, "word/document.xml", 0) >= 0;
  // Closes the archive without writing anything; z is invalid afterwards, so the lookup has to
  // come first.
  zip_discard(z);
  return found;
}

// Arguments are source, destination and an optional format number. The caller searches the output
// for "OK", so the failure words NO_APP and FAIL must not contain it.
const std::string_view VBS_CONVERT = R"(
Option Explicit
Dim app, doc, ok, dst, ff
ok = False
dst = WScript.Arguments(1)
ff = ""
If WScript.Arguments.Count > 2 Then ff = WScript.Arguments(2)
On Error Resume Next
Set app = CreateObject("Word.Application")
If Err.Number <> 0 Then
  Err.Clear
  Set app = CreateObject("KWPS.Application")
End If
If Err.Number <> 0 Then
  Err.Clear
  Set app = CreateObject("WPS.Application")
End If
If Err.Number <> 0 Then
  WScript.Echo "NO_APP"
  WScript.Quit 1
End If
app.Visible = False
app.DisplayAlerts = 0
Set doc = app.Documents.Open(WScript.Arguments(0), False, True)
If Err.Number = 0 Then
  If ff = "" Then
    doc.SaveAs2 dst
    If Err.Number <> 0 Then
      Err.Clear
      doc.SaveAs dst
    End If
  Else
    doc.SaveAs2 dst, CInt(ff)
    If Err.Number <> 0 Then
      Err.Clear
      doc.SaveAs dst, CInt(ff)
    End If
  End If
  If Err.Number = 0 Then ok = True
  doc.Close False
End If
app.Quit
If ok Then
  WScript.Echo "OK"
Else
  WScript.Echo "FAIL"
End If
)";

std::string vbs_file_bytes(std::string_view script) {
  std::string out = "\xFF\xFE";
  for (char32_t cp : text::to_u32(text::replace_all(script, "\n", "\r\n"))) {
    auto unit = [&](unsigned u) {
      out.push_back(static_cast<char>(u & 0xFF));
      out.push_back(static_cast<char>((u >> 8) & 0xFF));
    };
    // Above U+FFFF a surrogate pair is needed: U+1F600 gives v = 0xF600, units D83D and DE00,
    // bytes 3D D8 00 DE.
    if (cp >= 0x10000) {
      unsigned v = static_cast<unsigned>(cp) - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(static_cast<unsigned>(cp));
    }
  }
  return out;
}

#ifndef _WIN32
// No Word, WPS, COM or Windows Script Host here: both routes give no result. The Windows
// routes are in office_win.cpp.
bool office_automation_available() { return false; }

std::optional<std::string> _convert_doc_via_com_inproc(const std::string&, const std::string&) {
  return std::nullopt;
}

std::optional<std::string> _convert_doc_via_script_host(const std::string&, const std::string&) {
  return std::nullopt;
}
#endif

}  // namespace velmora::platform
