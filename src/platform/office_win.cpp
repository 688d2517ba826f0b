// The Windows routes of the Word/WPS conversion: COM automation in process, then the script
// host. Built on Windows only.
#ifdef _WIN32

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "platform/office.h"
#include "platform/process.h"
#include "platform/win_text.h"

namespace velmora::platform {

namespace {

namespace fs = std::filesystem;

// Order of preference for obtain_application; VBS_CONVERT tries the same names in the same order.
const wchar_t* const PROG_IDS[] = {L"Word.Application", L"KWPS.Application", L"WPS.Application"};
const int SAVE_FORMATS[] = {-1, 12, 16};  // -1: no file-format argument
constexpr int SCRIPT_TIMEOUT_S = 240;

void remove_quietly(const std::string& p) {
  std::error_code ec;
  fs::remove(files::native_path(p), ec);
}

// `dir` joined with `name`, as UTF-8.
std::string joined(const std::string& dir, std::string_view name) {
  return files::utf8_path(files::native_path(dir) / files::native_path(std::string(name)));
}

// --- COM: late-bound calls on IDispatch ---

struct Variant {
  // Owned by this object: the destructor frees a string or releases an interface held here.
  // Copying is deleted because two owners would release the same value twice, and a pdispVal taken
  // from v must not outlive it.
  VARIANT v;
  Variant() { VariantInit(&v); }
  ~Variant() { VariantClear(&v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
};

// Calls a member by name: GetIDsOfNames turns the name into an id, then Invoke runs it. Callers
// pass args in reading order and still own them afterwards, since rev below holds only shallow
// copies and is never cleared.
HRESULT invoke(IDispatch* d, const wchar_t* name, WORD flags, std::vector<VARIANT>& args,
               VARIANT* result) {
  DISPID id = 0;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // IDispatch takes its arguments last first.
  std::vector<VARIANT> rev(args.rbegin(), args.rend());
  DISPPARAMS params{rev.empty() ? nullptr : rev.data(), nullptr, static_cast<UINT>(rev.size()), 0};
  // A property put must mark its new value as the named argument DISPID_PROPERTYPUT, otherwise the
  // server rejects the call.
  DISPID named = DISPID_PROPERTYPUT;
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

VARIANT bool_arg(bool b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

VARIANT int_arg(int i) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = i;
  return v;
}

// The caller frees the string with VariantClear.
VARIANT str_arg(const std::string& s) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(wide(s).c_str());
  return v;
}

void clear_all(std::vector<VARIANT>& args) {
  for (auto& a : args) VariantClear(&a);
}

// Three ways to the application object, in order; the first that gives one wins.
IDispatch* obtain_application() {
  for (const wchar_t* prog : PROG_IDS) {
    CLSID clsid;
    // A name that is not registered on this machine moves on to the next one.
    if (FAILED(CLSIDFromProgID(prog, &clsid))) continue;
    IDispatch* d = nullptr;
    // 1. A dispatch interface that carries the application's type information.
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&d)))) {
      // The type information serves only as a test and is released at once. An object without it
      // is released too, before the next way is tried.
      ITypeInfo* ti = nullptr;
      if (SUCCEEDED(d->GetTypeInfo(0, LOCALE_USER_DEFAULT, &ti)) && ti) {
        ti->Release();
        // The reference passes to the caller, who must Release it.
        return d;
      }
      d->Release();
      d = nullptr;
    }
    // 2. A new, separate instance of the application.
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&d))))
      return d;
    // 3. Plain late-bound dispatch, any server kind.
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                                   reinterpret_cast<void**>(&d))))
      return d;
  }
  return nullptr;
}

// Opens path in app, saves it once as out and closes it. A negative format leaves the format
// argument out. The result says only that a save call succeeded; the caller ignores it and
// examines the file instead.
bool save_once(IDispatch* app, const std::string& path, const std::string& out, int format) {
  Variant docs;
  std::vector<VARIANT> none;
  if (FAILED(invoke(app, L"Documents", DISPATCH_PROPERTYGET, none, &docs.v)) || docs.v.vt != VT_DISPATCH)
    return false;
  Variant doc;
  // After the path come Word's ConfirmConversions (false, no dialog) and ReadOnly (true, the
  // source stays untouched).
  std::vector<VARIANT> open_args = {str_arg(path), bool_arg(false), bool_arg(true)};
  HRESULT hr = invoke(docs.v.pdispVal, L"Open", DISPATCH_METHOD, open_args, &doc.v);
  clear_all(open_args);
  if (FAILED(hr) || doc.v.vt != VT_DISPATCH) return false;
  // Borrowed from doc, which releases it on return, so there is no Release here.
  IDispatch* d = doc.v.pdispVal;
  std::vector<VARIANT> save_args = {str_arg(out)};
  if (format >= 0) save_args.push_back(int_arg(format));
  hr = invoke(d, L"SaveAs2", DISPATCH_METHOD, save_args, nullptr);
  // A server that lacks SaveAs2 fails in the name lookup, and the older SaveAs gets the same
  // arguments, so they are cleared only after both calls.
  if (FAILED(hr)) hr = invoke(d, L"SaveAs", DISPATCH_METHOD, save_args, nullptr);
  clear_all(save_args);
  // False closes without saving changes. The outcome of Close is not stored, so hr still tells how
  // the save went.
  std::vector<VARIANT> close_args = {bool_arg(false)};
  invoke(d, L"Close", DISPATCH_METHOD, close_args, nullptr);
  return SUCCEEDED(hr);
}

// cscript.exe from the system folder, never from the working folder.
std::string cscript_path() {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  // On success n is the length without the terminator; when the buffer is too small it is the size
  // needed, hence the upper check.
  if (n == 0 || n >= MAX_PATH) throw Error("ProcessError", "找不到系统目录");
  return narrow(std::wstring(dir, n) + L"\\cscript.exe");
}

}  // namespace

bool office_automation_available() { return true; }

// Makes up to three attempts, each with a fresh application object and up to three save formats,
// so at most nine saves. The first output that passes _is_valid_docx ends the search.
std::optional<std::string> _convert_doc_via_com_inproc(const std::string& path,
                                                       const std::string& out_dir) {
  const std::string out = joined(out_dir, CONVERTED_NAME);
  for (int attempt = 0; attempt < 3; ++attempt) {
    IDispatch* app = nullptr;
    std::optional<std::string> result;
    CoInitialize(nullptr);
    app = obtain_application();
    if (!app) return std::nullopt;  // no application under any name: no further attempt
    std::vector<VARIANT> off = {bool_arg(false)};
    invoke(app, L"Visible", DISPATCH_PROPERTYPUT, off, nullptr);
    std::vector<VARIANT> alerts = {int_arg(0)};
    invoke(app, L"DisplayAlerts", DISPATCH_PROPERTYPUT, alerts, nullptr);
    for (int format : SAVE_FORMATS) {
      // An output left by an earlier format or attempt would otherwise pass the check below as
      // this one's result.
      remove_quietly(out);
      save_once(app, path, out, format);
      if (_is_valid_docx(out)) {
        result = out;
        break;
      }
    }
    std::vector<VARIANT> none;
    // Quit asks the application to end; Release alone only gives up our reference. Both run
    // whether or not a format succeeded.
    invoke(app, L"Quit", DISPATCH_METHOD, none, nullptr);
    app->Release();
    if (result) return result;
    // Pauses after the first and second attempts only, as nothing follows the third.
    if (attempt < 2) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return std::nullopt;
}

// Writes the script once, then runs it for each format until one gives a valid file. Each run has
// its own limit of 240 seconds, and a run that cannot start or overruns throws at once, without
// trying the remaining formats.
std::optional<std::string> _convert_doc_via_script_host(const std::string& path,
                                                        const std::string& out_dir) {
  const std::string out = joined(out_dir, CONVERTED_NAME);
  const std::string script = joined(out_dir, CONVERT_SCRIPT_NAME);
  {
    // Binary mode, because the bytes are already UTF-16 with CR LF; text mode would put an extra
    // 0D before each 0A byte and shift every unit after it. The stream closes at the end of this
    // block, before cscript opens the file.
    std::ofstream f(files::native_path(script), std::ios::binary | std::ios::trunc);
    const std::string bytes = vbs_file_bytes(VBS_CONVERT);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw Error("FileError", "无法写入转换脚本：" + script);
  }
  for (const char* format : {"", "12", "16"}) {
    remove_quietly(out);
    std::string printed;
    try {
      // The script reads path, out and format as its arguments 0, 1 and 2. For the empty format
      // nothing is added, and the script then saves without a format number.
      std::vector<std::string> args = {cscript_path(), "//nologo", script, path, out};
      if (*format) args.push_back(format);
      printed = run_process(args, SCRIPT_TIMEOUT_S).out;
    } catch (const std::exception& e) {
      throw Error("ConversionError", std::string("调用本机 Word/WPS 转换失败：") + e.what());
    }
    const std::string decoded = text::from_u32(text::to_u32(printed));
    std::error_code ec;
    // The printed word alone is not enough: the output must also exist and hold a document part.
    // Otherwise the next format is tried.
    if (text::contains(decoded, "OK") && fs::is_regular_file(files::native_path(out), ec) && _is_valid_docx(out))
      return out;
  }
  return std::nullopt;
}

}  // namespace velmora::platform

#endif  // _WIN32
