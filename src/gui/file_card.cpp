// The file card of the left column: the paper and the template, the format source (template or
// manual form), the priority note, what has been chosen, the profile box and the three-line
// option. Nothing here touches a document; it only keeps paths and switches on `App`.
#include <filesystem>

#include "base/text.h"
#include "gui/app.h"
#include "gui/look.h"

namespace velmora::gui {

namespace {

// Stands under the paper's title until _pick_input writes the chosen file name over it. The three
// endings named here match the first filter in ask_open_file, so a change to one belongs in the
// other as well.
constexpr const char* THESIS_DESC = "Word 文档 .docx / .doc / .wps";
constexpr const char* TEMPLATE_DESC = "用于按学校要求检查 / 修正，更贴合要求";

// The last component alone is shown, because the rows of the card have no room for a folder path;
// the full path stays in thesis_path or template_path.
std::string file_name(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string num(double v) {
  return text::format_real(v);
}

}  // namespace

// Gives twelve points, clockwise from the top edge: each corner itself and a point r before and
// after it. The polygon is drawn with -smooth, where Tk treats the points as controls of a curve
// joined at the middle of the segments, so a corner is approached but not reached. For the box 1,1
// to 298,38 with r = 10, the top right corner bends from 293,1 to 298,6. Sides shorter than 2r
// would make neighbouring points cross.
std::vector<double> _round_pts(double x1, double y1, double x2, double y2, double r) {
  return {x1 + r, y1,     x2 - r, y1,     x2,     y1,     x2,     y1 + r,
          x2,     y2 - r, x2,     y2,     x2 - r, y2,     x1 + r, y2,
          x1,     y2,     x1,     y2 - r, x1,     y1 + r, x1,     y1};
}

// Builds one bordered row with the icon at the left, title, mark and description in the middle and
// the button at the right. It returns the outer box, which _set_input_mode needs to hide and show
// the row, and the description label, which the pickers overwrite with the file name. The command
// is a Tcl script run by the button.
std::pair<std::string, std::string> App::_file_row(const std::string& parent,
                                                   const std::string& icon,
                                                   const std::string& title,
                                                   const std::string& mark,
                                                   const std::string& mark_color,
                                                   const std::string& desc,
                                                   const std::string& btn_text,
                                                   const std::string& command) {
  // The thin border is the frame's focus highlight. Both highlight colours are equal so that it
  // looks the same with and without the focus.
  std::string box = tk.widget("frame", parent,
                              {"-bg", "#ffffff", "-highlightthickness", "1",
                               "-highlightbackground", "#e3dccb", "-highlightcolor", "#e3dccb"});
  tk.call({"pack", box, "-fill", "x", "-padx", "14", "-pady", "4"});
  std::string row = tk.widget("frame", box, {"-bg", "#ffffff"});
  tk.call({"pack", row, "-fill", "x", "-padx", "10", "-pady", "6"});
  std::string ic = tk.widget("label", row,
                             {"-text", icon, "-fg", CINNABAR, "-bg", "#ffffff", "-font", F_ICON,
                              "-padx", "7", "-pady", "4", "-highlightthickness", "1",
                              "-highlightbackground", CINNABAR, "-highlightcolor", CINNABAR});
  tk.call({"pack", ic, "-side", "left", "-padx", "0 8"});
  std::string txt = tk.widget("frame", row, {"-bg", "#ffffff"});
  // The text column takes the spare width, which pushes the button packed after it to the right
  // edge.
  tk.call({"pack", txt, "-side", "left", "-fill", "x", "-expand", "1"});
  std::string tl = tk.widget("frame", txt, {"-bg", "#ffffff"});
  tk.call({"pack", tl, "-fill", "x"});
  tk.call({"pack",
           tk.widget("label", tl, {"-text", title, "-fg", INK, "-bg", "#ffffff", "-font", F_SUBTITLE}),
           "-side", "left"});
  tk.call({"pack",
           tk.widget("label", tl,
                     {"-text", " " + mark, "-fg", mark_color, "-bg", "#ffffff", "-font", F_FOOT}),
           "-side", "left"});
  std::string name_lbl =
      tk.widget("label", txt, {"-text", desc, "-fg", MUTED, "-bg", "#ffffff", "-font", F_FOOT});
  tk.call({"pack", name_lbl, "-anchor", "w"});
  std::string btn = tk.widget("ttk::button", row,
                              {"-text", btn_text, "-style", "Ghost.TButton", "-command", command});
  tk.call({"pack", btn, "-side", "right"});
  return {box, name_lbl};
}

// Creates the card from top to bottom. Packing order is screen order here, so moving a block moves
// it in the window. Widgets that later change are kept in members, and the pickers,
// _set_input_mode and _resize_tpl work on those, so they need this method to have run first.
void App::_build_left(const std::string& parent) {
  auto label = [&](const std::string& in, const tk::Words& opts) {
    return tk.widget("label", in, opts);
  };
  auto accent_bar = [&](const std::string& in) {
    tk.call({"pack", tk.widget("frame", in, {"-bg", ACCENT, "-width", "4", "-height", "15"}),
             "-side", "left", "-padx", "0 7"});
  };

  // 1.
  std::string card = tk.widget("frame", parent,
                               {"-bg", PANEL, "-highlightthickness", "1", "-highlightbackground",
                                LINE, "-highlightcolor", LINE});
  tk.call({"pack", card, "-fill", "both", "-expand", "1"});

  // 2. Header.
  std::string hdr = tk.widget("frame", card, {"-bg", PANEL});
  tk.call({"pack", hdr, "-fill", "x", "-padx", "14", "-pady", "10 4"});
  accent_bar(hdr);
  tk.call({"pack", label(hdr, {"-text", "文件选择", "-fg", INK, "-bg", PANEL, "-font", F_CARD_HDR}),
           "-side", "left"});
  tk.call({"pack",
           label(hdr, {"-text", "本机离线", "-fg", ACCENT, "-bg", "#e8f0f6", "-font", F_FOOT,
                       "-padx", "8", "-pady", "2"}),
           "-side", "right"});

  // 3. The paper.
  std::tie(_thesis_box, _thesis_name) = _file_row(card, "论", "待处理论文", "必选", CINNABAR,
                                                   THESIS_DESC, "选择…", cmd("_pick_input"));

  // 4. Format source.
  _mode_frame = tk.widget("frame", card, {"-bg", PANEL});
  tk.call({"pack", _mode_frame, "-fill", "x", "-padx", "14", "-pady", "6 0"});
  accent_bar(_mode_frame);
  tk.call({"pack", label(_mode_frame, {"-text", "格式来源", "-fg", INK, "-bg", PANEL, "-font", F_SMALL}),
           "-side", "left"});
  // Both buttons share the variable input_mode. Tk stores the button's value before it runs the
  // command, so _set_input_mode can read the new mode from the variable.
  auto radio = [&](const std::string& text, const std::string& value, const std::string& padx) {
    std::string rb = tk.widget("radiobutton", _mode_frame,
                               {"-text", text, "-variable", input_mode.name(), "-value", value,
                                "-fg", ACCENT, "-bg", PANEL, "-font", F_SMALL_B,
                                "-activebackground", PANEL, "-highlightbackground", PANEL,
                                "-command", cmd("_set_input_mode")});
    tk.call({"pack", rb, "-side", "left", "-padx", padx});
  };
  radio("使用学校模板", "template", "10 4");
  radio("手动填写格式", "manual", "4 0");

  // 5. The template.
  std::tie(_template_box, _template_name) =
      _file_row(card, "模", "学校模板", "可选", MUTED, TEMPLATE_DESC, "选择…", cmd("_pick_template"));

  // 6. Manual format entry, hidden until manual mode.
  _manual_frame = tk.widget("frame", card,
                            {"-bg", "#fdf3e7", "-highlightthickness", "1", "-highlightbackground",
                             "#e6c794", "-highlightcolor", "#e6c794"});
  _manual_btn = tk.widget("button", _manual_frame,
                          {"-text", "手动填写格式要求 ›", "-bg", "#e3a93b", "-fg", "#5a3d12",
                           "-relief", "flat", "-activebackground", "#f0bf5e", "-activeforeground",
                           "#5a3d12", "-font", F_SMALL, "-padx", "10", "-pady", "4", "-cursor",
                           "hand2", "-command", cmd("_open_manual_dialog")});
  // Without a registered dialog command a click would raise a Tcl error, so the button stays
  // visible but is disabled and loses its hand cursor.
  if (!_has(cmd("_open_manual_dialog")))
    tk.call({_manual_btn, "configure", "-state", "disabled", "-cursor", ""});
  tk.call({"pack", _manual_btn, "-side", "left", "-padx", "10", "-pady", "8"});
  _manual_status =
      label(_manual_frame, {"-text", "", "-fg", "#7a4e0e", "-bg", "#fdf3e7", "-font", F_SMALL});
  tk.call({"pack", _manual_status, "-side", "left", "-padx", "0 10", "-pady", "8"});
  tk.call({"pack", "forget", _manual_frame});

  // 7. The priority note in a box with curved corners.
  // A canvas asks for 10 x 7 cm unless told otherwise, which at a high dpi is wider than the
  // column: it fills the width it is given and takes its height from the note.
  _tpl_info = tk.widget("canvas", card, {"-bg", PANEL, "-highlightthickness", "0", "-width", "1",
                                         "-height", "1"});
  tk.call({"pack", _tpl_info, "-fill", "x", "-padx", "14", "-pady", "4 2"});
  _tpl_body = tk.widget("frame", _tpl_info, {"-bg", "#fdf3e7"});
  tk.call({"pack",
           label(_tpl_body, {"-text", "格式优先级：模板批注 ＞ 样式 ＞ 通用规范；无模板时手动填写",
                             "-fg", "#7a4e0e", "-bg", "#fdf3e7", "-font", F_SMALL_B, "-justify",
                             "left", "-anchor", "w"}),
           "-fill", "x", "-padx", "14", "-pady", "6 6"});
  // The two points are placeholders: _resize_tpl replaces them with the full outline once the
  // canvas has a width.
  _tpl_rect = tk.call({_tpl_info, "create", "polygon", "0", "0", "20", "20", "-smooth", "1",
                       "-fill", "#fdf3e7", "-outline", "#e6c794"});
  // The note's frame is held by a canvas item, not by the packer, so its width has to be set
  // through this item; _resize_tpl does that.
  _tpl_win = tk.call({_tpl_info, "create", "window", "1", "1", "-anchor", "nw", "-window", _tpl_body});
  // The canvas reports a new column width and the frame a new height of the note. Setting the
  // canvas height in _resize_tpl raises this event again, but the width comes from the column and
  // the height from the label's request, so the next pass computes the same numbers and the chain
  // ends.
  tk.call({"bind", _tpl_info, "<Configure>", cmd("_resize_tpl")});
  tk.call({"bind", _tpl_body, "<Configure>", cmd("_resize_tpl")});
  _tpl_after = tk.call({"after", "20", cmd("_resize_tpl")});

  // 8, 9. What has been chosen.
  auto status_row = [&](const std::string& pady, const std::string& text, std::string& row,
                        std::string& dot, std::string& lbl) {
    // The three widget paths go out through the reference parameters into members, so that a
    // picker can later turn the hollow grey mark into a green tick and change the text beside it.
    row = tk.widget("frame", card, {"-bg", PANEL});
    tk.call({"pack", row, "-fill", "x", "-padx", "14", "-pady", pady});
    dot = label(row, {"-text", "○", "-fg", MUTED, "-bg", PANEL, "-font", F_FOOT});
    tk.call({"pack", dot, "-side", "left", "-padx", "0 6"});
    lbl = label(row, {"-text", text, "-fg", MUTED, "-bg", PANEL, "-font", F_FOOT});
    tk.call({"pack", lbl, "-side", "left"});
  };
  status_row("6 0", "未选择论文", _thesis_row, _thesis_dot, _thesis_lbl);
  status_row("0 6", "模板未选（可选）", _tpl_row, _tpl_dot, _tpl_lbl);

  // 10. The profile box, shown only while a profile file is in force.
  profile_box = tk.widget("frame", card,
                          {"-bg", "#f0f3ec", "-highlightthickness", "1", "-highlightbackground",
                           "#b7c6ae", "-highlightcolor", "#b7c6ae"});
  _profile_dot = label(profile_box, {"-text", "●", "-fg", OKC, "-bg", "#f0f3ec", "-font", F_FOOT});
  tk.call({"pack", _profile_dot, "-side", "left", "-padx", "10 4", "-pady", "6"});
  _profile_clear = tk.widget("ttk::button", profile_box,
                             {"-text", "清除", "-width", "6", "-style", "Ghost.TButton", "-command",
                              cmd("_clear_profile")});
  tk.call({"pack", _profile_clear, "-side", "right", "-padx", "8", "-pady", "3"});
  // Packed after the dot and the clear button, so a long profile text gets the width they leave
  // over and does not push the button out.
  tk.call({"pack",
           label(profile_box, {"-textvariable", profile_info_var.name(), "-fg", "#4c5f49", "-bg",
                               "#f0f3ec", "-font", F_FOOT, "-anchor", "w"}),
           "-side", "left", "-fill", "x", "-expand", "1"});
  // The box has not been packed above; whether it appears is left to this call, which therefore
  // comes after its contents exist.
  _update_profile_box();

  // 11. Three-line tables.
  _three_line_chk = tk.widget(
      "checkbutton", card,
      {"-text", "表格转为学术三线表（顶/底线+表头线，去竖线）", "-variable", three_line_var.name(),
       "-command", cmd("_on_three_line_toggle"), "-fg", INK, "-bg", PANEL, "-font", F_FOOT,
       "-activebackground", PANEL, "-selectcolor", PANEL, "-highlightbackground", PANEL, "-anchor",
       "w", "-justify", "left"});
  tk.call({"pack", _three_line_chk, "-fill", "x", "-padx", "14", "-pady", "4 0"});

  // 12. Step mark.
  tk.call({"pack", label(card, {"-text", "壹 · 选择", "-fg", "#b8b0a0", "-bg", PANEL, "-font", F_FOOT}),
           "-side", "bottom", "-pady", "0 4"});
}

// Fits the note's outline to the column. With a canvas 300 wide and a note asking for 36 in
// height, the inner frame becomes 296 wide, the outline runs from 1,1 to 298,38 and the canvas
// becomes 40 high, which leaves a margin for the line at the right and bottom.
void App::_resize_tpl() {
  int w = std::stoi(tk.call({"winfo", "width", _tpl_info}));
  // Tk reports a width of 1 for a window that has not been laid out, which would give the inner
  // frame a width of -3. The <Configure> event brings the method back when the real width is
  // known.
  if (w <= 2) return;  // not laid out yet
  tk.call({_tpl_info, "itemconfigure", _tpl_win, "-width", std::to_string(w - 4)});
  // The requested height is read, not the current one, since the current one may still be that of
  // an earlier layout.
  int h = std::stoi(tk.call({"winfo", "reqheight", _tpl_body}));
  tk::Words coords{_tpl_info, "coords", _tpl_rect};
  for (double v : _round_pts(1, 1, w - 2, h + 2, 10)) coords.push_back(num(v));
  tk.call(coords);
  tk.call({_tpl_info, "configure", "-height", std::to_string(h + 4)});
}

namespace {

// The filter is a list of pairs, and tk.list does the quoting that keeps the label with a space
// and the group of patterns as single elements. A cancelled dialog returns an empty string, which
// both pickers take as "change nothing".
std::string ask_open_file(tk::Interp& tk, const std::string& parent, const std::string& title) {
  std::string types = tk.list({tk.list({"Word 文档", "*.docx *.doc *.wps"}),
                               tk.list({"所有文件", "*.*"})});
  return tk.call({"tk_getOpenFile", "-parent", parent, "-title", title, "-filetypes", types});
}

}  // namespace

void App::_pick_input() {
  // A step running on the old paper would hand its results to the new one.
  if (running) {
    _message("info", "正在处理", "上一步还在处理中，请稍候…");
    return;
  }
  std::string path = ask_open_file(tk, root, "选择待处理论文");
  if (path.empty()) return;
  // Compared before the variable is overwritten. The test is on the text of the path, so the same
  // file reached by another spelling counts as a new paper.
  const bool changed = path != thesis_path.get();
  thesis_path.set(path);
  tk.call({_thesis_name, "configure", "-text", file_name(path), "-fg", INK});
  tk.call({_thesis_dot, "configure", "-text", "✓", "-fg", OKC});
  tk.call({_thesis_lbl, "configure", "-text", "论文已选择", "-fg", INK});
  // Choosing the same paper again refreshes the labels but keeps its results and the current step.
  if (!changed) return;
  // The results held belong to the previous paper: exporting them under the new paper's name
  // would hand the student someone else's corrected copy. They are dropped, and the new paper
  // starts at the check; the profile comes from the template and stays.
  const bool held = _fix_out.has_value() || _fix_phase != "idle";
  // The state was read into held before this call, because the decision below is about what
  // existed before the drop.
  _discard_fix_results();
  _check_report_saved.reset();
  // With nothing held and the wizard at step 0 or 1, it already stands where a new paper begins,
  // so the status line and bar are left alone.
  if (!held && step_index <= 1) return;
  _fix_phase = "idle";
  // Moves back but not forward: from step 3 it goes to 1, while step 0 stays 0 because the
  // template step is still to be done.
  if (step_index > 1) step_index = 1;
  _errored = false;
  _set_status("请按步骤操作", MUTED);
  _set_bar("idle");
  _refresh_wizard();
}

void App::_pick_template() {
  // The profile in force belongs to the template; changing the template under a running step
  // would let that step finish against the old school's rules.
  if (running) {
    tk.call({"tk_messageBox", "-parent", root, "-icon", "info", "-type", "ok", "-title", "正在处理",
             "-message", "上一步还在处理中，请稍候…"});
    return;
  }
  std::string path = ask_open_file(tk, root, "选择学校模板");
  if (path.empty()) return;
  bool changed = path != template_path.get();
  template_path.set(path);
  tk.call({_template_name, "configure", "-text", file_name(path), "-fg", INK});
  tk.call({_tpl_dot, "configure", "-text", "✓", "-fg", OKC});
  tk.call({_tpl_lbl, "configure", "-text", "模板已选择", "-fg", INK});
  // Both flags are cleared even when the same template is chosen again, so an earlier decision
  // about its profile does not carry over.
  _profile_abandoned = false;
  _profile_confirmed = false;
  _update_profile_box();
  if (changed) {
    // A profile extracted from the previous template would check the paper against the wrong
    // school: drop it and start the wizard again at step one.
    profile_path.set("");
    // The call above ran while the old profile path was still set; the box has to follow the path
    // just emptied.
    _update_profile_box();
    _discard_fix_results();
    // Back to 0, not to 1 as for a new paper, because the profile itself has to be made again from
    // the new template.
    step_index = 0;
    _fix_phase = "idle";
    _errored = false;
    _set_status("请按步骤操作", MUTED);
    _set_bar("idle");
  }
  // Needed for an unchanged template too, since the profile flags were reset in either case.
  _refresh_wizard();
}

// An empty profile_path stands for no profile in force. The chosen template and the wizard's step
// are not touched.
void App::_clear_profile() {
  profile_path.set("");
  _update_profile_box();
}

// Swaps the template row and the manual row in the same place under the mode buttons. A value
// other than "manual" is treated as template mode.
void App::_set_input_mode() {
  std::string mode = input_mode.get();
  if (mode == "manual") {
    // Forgetting a widget keeps it and its contents but drops its packing options, which is why
    // they are given in full when it returns. Without -after it would land at the end of the
    // card's packing order; -after in turn requires _mode_frame to be packed.
    if (_is_packed(_template_box)) tk.call({"pack", "forget", _template_box});
    if (!_is_packed(_manual_frame))
      tk.call({"pack", _manual_frame, "-fill", "x", "-padx", "14", "-pady", "2 6", "-after",
               _mode_frame});
  } else {
    if (_is_packed(_manual_frame)) tk.call({"pack", "forget", _manual_frame});
    if (!_is_packed(_template_box))
      tk.call({"pack", _template_box, "-fill", "x", "-padx", "14", "-pady", "2 2", "-after",
               _mode_frame});
    // Leaving manual mode discards the format entered by hand, both the mark that it was filled in
    // and the profile made from it, so it cannot be applied under a template. Going back to manual
    // mode starts from an unfilled form.
    _manual_filled = false;
    manual_profile_path.clear();
    profile_path.set("");
    _update_profile_box();
  }
  // Runs after the branches because it reads _manual_filled, which the template branch may just
  // have cleared.
  _refresh_manual_status();
  _refresh_wizard();
  _refit();
}

// Draws the manual row from _manual_filled alone. Both branches set the same options, so either
// look can replace the other without leftovers. The button's state is not among them, so one
// disabled in _build_left stays disabled.
void App::_refresh_manual_status() {
  if (_manual_filled) {
    tk.call({_manual_btn, "configure", "-text", "重新填写格式 ›", "-bg", "#f0e7d2", "-fg", "#6f5526",
             "-activebackground", "#e3dccb", "-activeforeground", "#6f5526"});
    tk.call({_manual_status, "configure", "-text", "✓ 已填写手动格式（点此修改）"});
  } else {
    // These are the text and colours _build_left gives the button at first; a change to the
    // unfilled look has to be made in both places.
    tk.call({_manual_btn, "configure", "-text", "手动填写格式要求 ›", "-bg", "#e3a93b", "-fg",
             "#5a3d12", "-activebackground", "#f0bf5e", "-activeforeground", "#5a3d12"});
    tk.call({_manual_status, "configure", "-text", ""});
  }
}

}  // namespace velmora::gui
