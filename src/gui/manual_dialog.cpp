// The manual format entry: the form dialog, and what confirming it does to the wizard (keep
// and maybe remember the values, build the profile, write it, make it the current profile).
#include <algorithm>
#include <map>
#include <optional>

#include "base/text.h"
#include "gui/app.h"
#include "gui/dialog_parts.h"
#include "gui/look.h"
#include "gui/manual_form.h"
#include "gui/profile_review.h"
#include "platform/user_temp.h"

namespace velmora::gui {

using Json = nlohmann::ordered_json;

namespace {

// The grey of the hints beside the form's fields.
constexpr const char* HINT_FG = "#9a9486";

}  // namespace

Json App::_build_manual_profile(const Json& values) { return build_manual_profile(values); }

std::pair<bool, Json> App::_manual_profile_dialog(const Json& init_in) {
  Json init = init_in.is_object() ? init_in : Json::object();
  {
    auto it = init.find("global_en_font");
    bool has = it != init.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
    if (!has) init["global_en_font"] = "Times New Roman";
  }
  struct Result {
    bool ok = false;
    Json values = Json::object();
  } result;
  struct Control {
    std::string var;
    std::string tag;  // "bool", "combo_edit", "combo" or "text"
  };
  std::vector<std::pair<std::string, Control>> widgets;  // form order
  std::vector<std::string> ref_detail_widgets;
  // Each field's hint label with its own text: a value the profile check would refuse is
  // said there instead, in red, until the field is confirmed again.
  struct Hint {
    std::string label, text;
  };
  std::map<std::string, Hint> hints;

  DialogScope scope(tk);
  std::string top = tk.widget("toplevel", root, {"-bg", PAPER});
  tk.call({"wm", "title", top, "手动填写格式要求"});
  tk.call({"wm", "transient", top, root});
  // 960 x 780 is taller than many laptop screens: the dialog is kept on the screen, and its
  // form scrolls in whatever height is left.
  _place_dialog(tk, top, root, 960, 780, 40, 20);

  tk.call({"pack",
           tk.widget("label", top, {"-text", "没有学校模板？手动录入格式要求", "-font", F_DIALOG_TITLE,
                                    "-fg", INK, "-bg", PAPER}),
           "-pady", "12 2"});
  tk.call({"pack",
           tk.widget("label", top, {"-text", "留空的项按通用规范处理；字体可下拉选择，也可直接输入特殊字体。",
                                    "-font", F_SMALL, "-fg", MUTED, "-bg", PAPER}),
           "-pady", "0 4"});

  // The bottom bar is packed before the scroll area so that a small window shrinks the form,
  // never the buttons.
  std::string bar = tk.widget("frame", top, {"-bg", PAPER});
  tk.call({"pack", bar, "-side", "bottom", "-fill", "x", "-padx", "16", "-pady", "10"});
  std::string area = tk.widget("frame", top, {"-bg", PAPER});
  tk.call({"pack", area, "-fill", "both", "-expand", "1", "-padx", "16", "-pady", "2"});
  ScrolledForm sf = make_scrolled_form(tk, scope, area, PAPER);
  const std::string& form = sf.form;
  // The hint column shrinks with the fonts, so the form still fits the smallest dialog.
  const std::string hint_w = std::to_string(static_cast<int>(200 * CUR_SCALE));
  tk.call({"grid", "columnconfigure", form, "2", "-minsize", hint_w});

  auto list = [&](const std::vector<std::string>& items) { return tk.list(items); };
  bool in_ref_detail = false;
  int r = 0;
  for (const FormRow& row : _MANUAL_FORM()) {
    const std::string rs = std::to_string(r++);
    if (!row.key) {
      if (text::contains(row.label, "参考文献·标题")) in_ref_detail = true;
      if (text::contains(row.label, "页面边距")) in_ref_detail = false;
      std::string h = tk.widget("label", form, {"-text", row.label, "-anchor", "w", "-bg", "#eef1ea",
                                                "-fg", "#3f5a35", "-font", F_SMALL_B});
      tk.call({"grid", h, "-row", rs, "-column", "0", "-columnspan", "3", "-sticky", "ew", "-padx", "4",
               "-pady", "8 3"});
      if (in_ref_detail) ref_detail_widgets.push_back(h);
      continue;
    }
    const std::string& key = *row.key;
    const std::string kind = row.kind.value_or("");
    std::vector<std::string> row_widgets;
    std::string lbl = tk.widget("label", form, {"-text", row.label, "-font", F_SMALL, "-fg", INK, "-bg", PAPER});
    tk.call({"grid", lbl, "-row", rs, "-column", "0", "-sticky", "e", "-padx", "0 8", "-pady", "3"});
    row_widgets.push_back(lbl);

    const Json* v = nullptr;
    if (auto it = init.find(key); it != init.end()) v = &*it;
    std::string initial;
    if (v && v->is_string()) initial = v->get<std::string>();
    else if (v && !v->is_null()) initial = v->dump();
    bool ticked = v && ((v->is_boolean() && v->get<bool>()) || (v->is_string() && !initial.empty()));

    std::string control;
    Control c;
    if (kind == "ref_default" || kind == "bold") {
      c = {scope.variable(ticked ? "1" : "0"), "bool"};
      tk::Words opts{"-variable", c.var, "-bg", PAPER, "-activebackground", PAPER, "-highlightthickness",
                     "0"};
      if (kind == "ref_default")
        opts.insert(opts.end(), {"-text", "使用 GB/T 7714 默认格式（下方参考文献项无需填写）", "-font", F_SMALL});
      control = tk.widget("checkbutton", form, opts);
    } else if (kind == "zh_font" || kind == "en_font") {
      c = {scope.variable(initial), "combo_edit"};
      control = tk.widget("ttk::combobox", form,
                          {"-textvariable", c.var, "-width", "20", "-font", F_SMALL, "-values",
                           list(kind == "zh_font" ? _MANUAL_ZH_FONTS : _MANUAL_EN_FONTS)});
    } else if (kind == "size" || kind == "align" || kind == "line_type") {
      c = {scope.variable(initial), "combo"};
      const auto& choices = kind == "size" ? _MANUAL_SIZES : kind == "align" ? _MANUAL_ALIGNS : _MANUAL_LINE_TYPES;
      control = tk.widget("ttk::combobox", form,
                          {"-textvariable", c.var, "-width", "12", "-font", F_SMALL, "-state", "readonly",
                           "-values", list(choices)});
    } else {
      c = {scope.variable(initial), "text"};
      control = tk.widget("entry", form,
                          {"-textvariable", c.var, "-width", "12", "-font", F_SMALL, "-relief", "solid",
                           "-bd", "1"});
    }
    tk.call({"grid", control, "-row", rs, "-column", "1", "-sticky", "w", "-pady", "3"});
    row_widgets.push_back(control);
    if (kind != "ref_default" && row.hint && !row.hint->empty()) {
      std::string hint = tk.widget("label", form,
                                   {"-text", *row.hint, "-fg", HINT_FG, "-bg", PAPER, "-font", F_FOOT,
                                    "-wraplength", hint_w, "-justify", "left"});
      tk.call({"grid", hint, "-row", rs, "-column", "2", "-sticky", "w", "-padx", "6 0", "-pady", "3"});
      row_widgets.push_back(hint);
      hints[key] = {hint, *row.hint};
    }
    if (in_ref_detail) ref_detail_widgets.insert(ref_detail_widgets.end(), row_widgets.begin(), row_widgets.end());
    widgets.emplace_back(key, c);
  }

  std::optional<std::string> switch_var;
  for (const auto& [key, c] : widgets)
    if (key == "ref_use_default") switch_var = c.var;
  auto switch_on = [&] {
    if (!switch_var) return false;
    std::string v = tk.get_var(*switch_var);
    return v == "1" || v == "true";
  };
  if (switch_var && !ref_detail_widgets.empty()) {
    std::string apply = scope.command([&](const tk::Words&) {
      bool on = switch_on();
      for (const auto& w : ref_detail_widgets) tk.try_call(on ? tk::Words{"grid", "remove", w} : tk::Words{"grid", w});
      tk.try_call({"event", "generate", form, "<Configure>"});
    });
    tk.call({"trace", "add", "variable", *switch_var, "write", apply});
    tk.call({apply});
  }
  wheel_over_form(tk, sf);
  tk.after(10, [interp = &tk, canvas = sf.canvas] { interp->try_call({canvas, "yview", "moveto", "0"}); });

  std::string remember = scope.variable(_manual_remember ? "1" : "0");
  // Says each refused value next to its field and brings the first into view; the other
  // hints get their own texts back. True when nothing was refused.
  auto show_faults = [&](const std::vector<std::pair<std::string, std::string>>& faults) {
    for (const auto& [key, h] : hints) tk.try_call({h.label, "configure", "-text", h.text, "-fg", HINT_FG});
    std::optional<std::string> first;
    for (const auto& [key, message] : faults) {
      auto it = hints.find(key);
      if (it == hints.end()) continue;
      tk.try_call({it->second.label, "configure", "-text", message, "-fg", ERRC});
      if (!first) first = it->second.label;
    }
    if (first) {
      tk.try_call({"update", "idletasks"});
      std::string y, h;
      if (tk.try_call({"winfo", "y", *first}, &y) && tk.try_call({"winfo", "reqheight", form}, &h) && std::stod(h) > 0)
        tk.try_call({sf.canvas, "yview", "moveto", std::to_string(std::max(0.0, (std::stod(y) - 40) / std::stod(h)))});
    }
    return faults.empty();
  };
  std::string on_confirm = scope.command([&](const tk::Words&) {
    bool skip_ref = switch_on();
    Json values = Json::object();
    for (const auto& [key, c] : widgets) {
      if (skip_ref && (text::starts_with(key, "ref_t_") || text::starts_with(key, "ref_i_"))) continue;
      std::string v = tk.get_var(c.var);
      if (c.tag == "bool") {
        if (v == "1" || v == "true") values[key] = true;
        continue;
      }
      std::string t = text::strip(v);
      if (!t.empty()) values[key] = t;
    }
    // A value the profile check would refuse would stop the check later in terms of the
    // profile file, and one the builder cannot use (a number written with its unit, a fixed
    // spacing without its value) would be dropped without a word; either is refused here,
    // beside its field, and the dialog stays open with every value as typed.
    if (!show_faults(manual_value_faults(values))) return;
    result.values = values;
    result.ok = true;
    tk.try_call({"destroy", top});
    // The remember switch is read after the dialog is gone: its variable outlives the window.
    std::string rv = tk.get_var(remember);
    result.values["_remember"] = rv == "1" || rv == "true";
  });
  std::string on_cancel = scope.command([&](const tk::Words&) {
    result.ok = false;
    tk.try_call({"destroy", top});
  });

  tk.call({"pack",
           tk.widget("checkbutton", bar, {"-text", "记住此手动配置", "-variable", remember, "-font", F_SMALL,
                                          "-bg", PAPER, "-activebackground", PAPER, "-highlightthickness", "0"}),
           "-side", "left", "-padx", "4"});
  tk.call({"pack",
           tk.widget("ttk::button", bar, {"-text", "确定，使用此格式", "-style", "Primary.TButton", "-command",
                                          on_confirm}),
           "-side", "right", "-padx", "6"});
  tk.call({"pack", tk.widget("ttk::button", bar, {"-text", "取消", "-command", on_cancel}), "-side", "right",
           "-padx", "6"});

  grab_when_viewable(tk, scope, top);
  tk.call({"tkwait", "window", top});
  if (!result.ok) return {false, Json::object()};
  return {true, result.values};
}

void App::_open_manual_dialog() {
  auto [ok, values] = _manual_profile_dialog(_manual_form_values);
  if (!ok) return;
  bool remember = false;
  if (auto it = values.find("_remember"); it != values.end()) {
    remember = it->is_boolean() && it->get<bool>();
    values.erase(it);
  }
  _manual_form_values = values;
  _manual_remember = remember;
  if (remember) _save_manual_config(values);
  else _delete_manual_config();

  Json profile = _build_manual_profile(values);
  try {
    // A fixed, guessable name: it lives in the user's own temp folder, never in the shared one.
    std::string path = platform::user_temp_dir() + "/" + manual_profile_file_name(values);
    write_profile_file(path, profile);
    manual_profile_path = path;
    _manual_filled = true;
    tk::Interp* interp = &tk;
    tk.post([interp, var = profile_path.name(), path] { interp->set_var(var, path); });
    _profile_confirmed = true;
    // The student now has rules of their own: an earlier "give up" of a template profile must
    // not send the check back to the general rules.
    _profile_abandoned = false;
    tk.post([this] { _update_profile_box(); });
    tk.post([this] { _refresh_wizard(); });
    tk.post([this] { _refresh_manual_status(); });
  } catch (const std::exception& e) {
    _debug(std::string("[手动画像构建失败] ") + e.what());
    tk.call({"tk_messageBox", "-parent", root, "-icon", "error", "-type", "ok", "-title", "构建失败",
             "-message", std::string("手动格式画像生成失败：") + e.what()});
  }
}

}  // namespace velmora::gui
