// Steps two and three and the export: the check and its saved report, the fix into a work
// folder of its own, and the copy of the three results to where the student wants them.
#include <filesystem>
#include <system_error>

#include "app/engine.h"
#include "app/md_to_docx.h"
#include "base/files.h"
#include "base/text.h"
#include "gui/app.h"
#include "gui/look.h"
#include "gui/profile_values.h"
#include "gui/settings.h"
#include "platform/user_temp.h"

namespace fs = std::filesystem;

namespace velmora::gui {

namespace {

std::string last_component(const std::string& path) { return fs::path(path).filename().string(); }
std::string folder_of(const std::string& path) { return fs::path(path).parent_path().string(); }

// An empty path answers false without a look at the disk, and an error while looking lands in ec
// and also counts as no file, so callers need no try block for it.
bool exists_file(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// Tk's save dialog: "" when cancelled.
std::string ask_save_docx(tk::Interp& tk, const std::string& parent, const std::string& title,
                          const std::string& proposal) {
  tk::Words words{"tk_getSaveFile", "-parent", parent, "-title", title, "-initialfile",
                  last_component(proposal), "-defaultextension", ".docx", "-filetypes",
                  tk.list({tk.list({"Word 文档", "*.docx"})})};
  // A bare file name has no parent folder; -initialdir is then left out and the dialog chooses
  // where it opens.
  std::string dir = folder_of(proposal);
  if (!dir.empty()) words.insert(words.end(), {"-initialdir", dir});
  return tk.call(words);
}

// A new, uniquely named folder "vlm_fix_*" in the temp folder, private to the user.
std::string make_fix_work_folder() {
  std::string pattern = (fs::path(platform::system_temp_dir()) / "vlm_fix_XXXXXX").string();
  // make_temp_dir works on dir in place, so pattern stays untouched for the error message.
  std::string dir = pattern;
  if (!files::make_temp_dir(dir)) throw Error("FileError", "无法创建临时工作文件夹：" + pattern);
  return dir;
}

// Content and permission bits, not times; an existing target is replaced whole or not at all.
void copy_result(const std::string& from, const std::string& to) {
  files::write_file_atomic(to, files::read_file(from));
  // The content is already in place here, so a failure to set the permission bits goes into ec and
  // does not fail the copy.
  std::error_code ec;
  fs::permissions(to, fs::status(from).permissions(), ec);
}

}  // namespace

// --- check ---

std::string App::_do_check(const std::string& /*src*/, const std::string& docx_path) {
  auto profile = _ensure_profile_ready();
  std::string report = engine::run_check(docx_path, profile.value_or(""));
  _debug(report);
  return report;
}

// The step ends through _on_step_done on each path: saved, cancelled, overwriting declined or
// writing failed. Only a written report also brings up the closing dialog.
void App::_save_check_report(const std::string& report, int idx) {
  std::string thesis = text::strip(thesis_path.get());
  std::string proposal = _base_no_ext(thesis.empty() ? "report" : thesis) + "_格式检查报告.docx";
  std::string out = ask_save_docx(tk, root, "选择检查报告保存位置", proposal);
  bool saved = false;
  if (out.empty()) {
    _debug("客户未选择保存位置，检查报告未落盘");
  } else {
    bool go = true;
    if (_check_report_saved) {
      std::string answer = tk.call(
          {"tk_messageBox", "-parent", root, "-icon", "question", "-type", "yesno", "-title",
           "已保存过", "-message",
           "检查报告之前已保存过：\n" + last_component(*_check_report_saved) +
               "\n\n确定要再次保存（覆盖）吗？"});
      go = answer == "yes";
    }
    if (go) {
      try {
        engine::md_to_docx(report, out);
        // Set only once md_to_docx has returned, so a failed attempt does not bring up the
        // question about an earlier saved report next time.
        _check_report_saved = out;
        saved = true;
      } catch (const std::exception& e) {
        _message("error", "保存失败", e.what());
      }
    }
  }
  _on_step_done(idx, "check");
  if (saved) _show_check_done(out);
}

// Despite its name, out_md is the path of the .docx that _save_check_report has just written.
void App::_show_check_done(const std::string& out_md) {
  auto r = _modal("格式检查完成",
                  "检查报告已保存至：\n" + out_md + "\n\n如需按学校要求修正论文，请继续第③步。",
                  {{"open", "打开所在文件夹"}, {"ok", "完成"}});
  if (r && *r == "open") _open_folder(out_md);
}

// --- fix ---

bool App::_do_fix(const std::string& src, const std::string& docx_path) {
  // Each run gets a new folder, so its files cannot overwrite those of an earlier run. The paper
  // and both reports lie directly in it, which lets _export_fix find the folder as the parent of
  // the paper.
  const std::string work = make_fix_work_folder();
  // The names follow src, not docx_path, which may be another file: a src of "a.md" gives
  // "a_已修正.docx".
  const std::string stem = fs::path(src).stem().string();
  const std::string fixed = (fs::path(work) / (stem + "_已修正.docx")).string();
  std::optional<std::string> change = (fs::path(work) / (stem + "_修改报告.docx")).string();
  std::optional<std::string> check = (fs::path(work) / (stem + "_检查报告.docx")).string();

  auto profile = _ensure_profile_ready();
  const bool three_line = three_line_var.get_bool_sync();
  // This call stands outside the try blocks below: if it throws, the whole step fails and _fix_out
  // keeps its former value. The reference list and the check report are extras whose failure is
  // only logged.
  std::string fix_report =
      engine::run_fix_headings(docx_path, fixed, profile.value_or(""), *change, true, three_line);

  // The reordered references go to a second file, which then replaces the paper by a rename. If no
  // such file appears or the rename fails, the paper stays under its name as the fix left it, and
  // the report does not get the line about references.
  try {
    const std::string ref_copy = _base_no_ext(fixed) + "_ref.docx";
    engine::run_reformat_refs(fixed, ref_copy);
    if (exists_file(ref_copy)) {
      std::error_code ec;
      fs::rename(ref_copy, fixed, ec);
      if (ec) {
        fs::remove(ref_copy, ec);
      } else {
        fix_report += "\n\n> 参考文献已按 GB/T 7714 自动重排。";
      }
    }
  } catch (const std::exception& e) {
    _debug(std::string("[参考文献重排跳过] ") + e.what());
  }
  _debug(fix_report);
  // The engine was given this path but may have written nothing there; an empty optional tells the
  // export to skip the report and the closing dialog to show it as missing.
  if (!exists_file(*change)) change.reset();

  try {
    // The check reads the corrected paper, not docx_path, so its report describes the state after
    // the fix.
    std::string md = engine::run_check(fixed, profile.value_or(""));
    engine::md_to_docx(md, *check);
    _debug(md);
  } catch (const std::exception& e) {
    _debug(std::string("[检查报告生成失败，已跳过] ") + e.what());
    check.reset();
  }
  // The check report comes before the change report here, the reverse of the order in which the
  // closing dialog lists them. Both may be empty; the paper's path is always set.
  _fix_out = FixOut{fixed, check, change};
  return true;
}

// chk comes before rep in the parameters, while the text lists the change report as ② and the
// check report as ③; both are plain optional strings, so a swap would compile unnoticed.
void App::_show_fix_done(const std::string& dst, const std::optional<std::string>& chk,
                         const std::optional<std::string>& rep) {
  const std::string missing = "（本次未生成，可点“再处理一篇”重试）";
  auto shown = [&](const std::optional<std::string>& p) {
    return p && !p->empty() ? *p : missing;
  };
  std::string text = "已为您保存以下文件：\n\n① 修正后论文：" + dst + "\n② 修改报告：" + shown(rep) +
                     "\n③ 检查报告：" + shown(chk) + "\n\n全程在本机完成，原文件未改动。";
  auto r = _modal("修正完成", text, {{"open", "打开所在文件夹"}, {"ok", "完成"}});
  if (r && *r == "open") _open_folder(dst);
}

// --- export ---

void App::_export_fix() {
  if (!_fix_out) return;
  const FixOut out = *_fix_out;
  std::string thesis = text::strip(thesis_path.get());
  std::string s = _base_no_ext(thesis.empty() ? "论文" : thesis);
  std::string p = ask_save_docx(tk, root, "选择修正后论文的保存位置", s + "_已修正.docx");
  // Cancelling leaves _fix_out, the phase and the work folder as they are.
  if (p.empty()) {
    _message("info", "未导出",
             "未选择保存位置，本次修正结果未导出。\n如需导出，请点“上一步”回到第③步重新执行。");
    return;
  }
  // The dialog asks for the paper only; both reports go beside it, under names built from the name
  // chosen there.
  const std::string b = _base_no_ext(p);
  std::optional<std::string> rep_to, chk_to;
  // The first copy that throws ends the export. Files copied before it stay at the target, and the
  // work folder is kept because its removal comes only after this block.
  try {
    copy_result(out.paper, p);
    if (out.change_report) {
      copy_result(*out.change_report, b + "_修改报告.docx");
      rep_to = b + "_修改报告.docx";
    }
    if (out.check_report) {
      copy_result(*out.check_report, b + "_检查报告.docx");
      chk_to = b + "_检查报告.docx";
    }
  } catch (const std::exception& e) {
    _message("error", "导出失败", std::string(e.what()) + HELP_HINT);
    return;
  }
  std::error_code ec;
  // Removes the whole work folder, reports included, so it has to wait until the last copy is
  // done.
  fs::remove_all(folder_of(out.paper), ec);
  _fix_phase = "saved";
  _set_status("已保存，可再处理一篇", OKC);
  _refresh_wizard();
  _show_fix_done(p, chk_to, rep_to);
}

}  // namespace velmora::gui
