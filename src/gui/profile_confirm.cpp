// The profile confirmation before check and fix: the dialog that shows what was extracted from
// the school template and takes corrections, and the hand-over that lets the worker thread wait
// for it while the Tk thread shows it.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/text.h"
#include "gui/app.h"
#include "gui/dialog_parts.h"
#include "gui/look.h"
#include "gui/profile_review.h"
#include "gui/profile_values.h"

namespace velmora::gui {

using Json = nlohmann::ordered_json;

namespace {

// The summary box grows with its lines up to this many, then scrolls.
constexpr int SUMMARY_MAX_LINES = 16;

// The one wait between the threads: the worker blocks until the Tk thread has an answer.
struct Answer {
  // Guards the three members below, which the Tk thread writes and the worker reads.
  std::mutex m;
  std::condition_variable cv;
  // The condition the worker waits for. It also covers a spurious wake-up and an answer that
  // arrives before the wait begins.
  bool done = false;
  bool ok = false;
  ProfileEdits edits;
};

}  // namespace

// Meant for the worker thread. On the Tk thread the wait would block the very thread that has to
// run the posted dialog.
std::pair<bool, ProfileEdits> App::_ask_profile_confirm(const Json& profile) {
  // Shared by both threads: once `done` is set the worker may wake and return before notify_all is
  // reached, and the callback's own pointer keeps the condition variable alive until then.
  auto box = std::make_shared<Answer>();
  tk.post([this, box, profile] {
    bool ok = false;
    ProfileEdits edits;
    try {
      std::tie(ok, edits) = _profile_confirm_dialog(profile);
    } catch (...) {
      // Any exception counts as not confirmed. If it left the callback instead, `done` would stay
      // false and the worker would wait forever.
      ok = false;
      edits.clear();
    }
    {
      // The inner block releases the lock before the notification, so the woken worker can take it
      // at once.
      std::lock_guard<std::mutex> lock(box->m);
      box->ok = ok;
      box->edits = std::move(edits);
      box->done = true;
    }
    box->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(box->m);
  box->cv.wait(lock, [&] { return box->done; });
  return {box->ok, box->edits};
}

// Builds the window, then stays in tkwait until it is destroyed. The button commands leave their
// outcome in `result`, which is read after the wait.
std::pair<bool, ProfileEdits> App::_profile_confirm_dialog(const Json& profile) {
  struct Result {
    // Starts as false, so a window that goes away without the confirm button counts as cancelled.
    bool ok = false;
    ProfileEdits edits;
  } result;
  struct Row {
    const EditField* field;
    std::string var;
    // The text the control showed at first, to be compared with its text on confirming.
    std::string initial;
  };
  std::vector<Row> rows;

  DialogScope scope(tk);
  std::string top = tk.widget("toplevel", root, {"-bg", PAPER});
  tk.call({"wm", "title", top, "学校模板要求 · 请确认"});
  tk.call({"wm", "transient", top, root});
  _place_dialog(tk, top, root, 620, 620, 90, 30);

  tk.call({"pack",
           tk.widget("label", top, {"-text", "已提取出学校模板的格式要求", "-font", F_DIALOG_TITLE, "-fg", INK,
                                    "-bg", PAPER}),
           "-pady", "14 2"});
  tk.call({"pack",
           tk.widget("label", top, {"-text", "请核对是否与学校规定一致；如有不准，可直接修改后确认。", "-font",
                                    F_SMALL, "-fg", MUTED, "-bg", PAPER}),
           "-pady", "0 6"});

  long long n = 0;
  if (profile.is_object())
    if (auto it = profile.find("comment_count"); it != profile.end()) {
      // The count may be a number or a numeric text. Anything else, or a text that does not parse,
      // leaves 0 and so selects the banner for a template without comments.
      if (it->is_number()) n = static_cast<long long>(it->get<double>());
      else if (it->is_string()) n = text::parse_int(it->get_ref<const std::string&>()).value_or(0);
    }
  const bool has_comments = n > 0;
  const char* bg = has_comments ? "#eef4ea" : "#fbeae8";
  const char* edge = has_comments ? "#b9cdaa" : "#e0b4ae";
  std::string banner = tk.widget("frame", top, {"-bg", bg, "-highlightthickness", "1", "-highlightbackground", edge,
                                                "-highlightcolor", edge});
  tk.call({"pack", banner, "-fill", "x", "-padx", "16", "-pady", "0 6"});
  std::string banner_text =
      has_comments ? "已读取学校模板批注 " + std::to_string(n) + " 条 —— 以下要求以【批注】为准（最权威）。"
                   : "该模板【未检测到批注】。学校批注是最权威的格式要求；无批注时以下要求来自模板样式定义 / "
                     "通用规范，可能与学校规定有出入，请仔细核对后再确认。";
  std::string banner_label =
      tk.widget("label", banner, {"-text", banner_text, "-bg", bg, "-fg", has_comments ? "#3f6b35" : "#9e3b30",
                                  "-font", F_SMALL, "-justify", "left", "-anchor", "w", "-wraplength", "560"});
  tk.call({"pack", banner_label, "-fill", "x", "-padx", "10", "-pady", "6"});
  // A dialog narrower than the text wraps it at its own width rather than cutting it off.
  std::string rewrap = scope.command([&tk = tk, banner, banner_label](const tk::Words&) {
    std::string w;
    // The event can arrive while the window is going away; then the call fails and nothing is
    // done.
    if (!tk.try_call({"winfo", "width", banner}, &w)) return;
    // The 22 pixels are the label's padding of 10 and the frame's border of 1 on both sides. A
    // banner 588 wide would allow 566 and is held to 560, one of 400 wraps at 378, and the lower
    // limit is 100.
    int width = std::min(560, std::max(100, std::stoi(w) - 22));
    tk.try_call({banner_label, "configure", "-wraplength", std::to_string(width)});
  });
  tk.call({"bind", banner, "<Configure>", rewrap});

  std::string summary_box = tk.widget("frame", top, {"-bg", PANEL, "-highlightthickness", "1",
                                                     "-highlightbackground", LINE, "-highlightcolor", LINE});
  tk.call({"pack", summary_box, "-fill", "x", "-padx", "16", "-pady", "3"});
  std::string summary = tk.widget("text", summary_box,
                                  {"-height", "6", "-wrap", "word", "-bg", "#fbf8f1", "-fg", INK, "-font", F_SMALL,
                                   "-relief", "flat", "-padx", "10", "-pady", "6"});
  // The text goes in before the widget is disabled, since a disabled text widget ignores
  // insertions.
  tk.call({summary, "insert", "1.0", text::join(_profile_summary(profile), "\n")});
  tk.call({summary, "configure", "-state", "disabled"});
  std::string summary_bar =
      tk.widget("ttk::scrollbar", summary_box, {"-orient", "vertical", "-command", tk.list({summary, "yview"})});
  tk.call({summary, "configure", "-yscrollcommand", tk.list({summary_bar, "set"})});
  tk.call({"pack", summary, "-side", "left", "-fill", "x", "-expand", "1"});
  // The box is as tall as the summary's lines at the dialog's width, so none is hidden; the
  // first time it grows the dialog grows with it (as far as the screen allows), so the form
  // keeps its room. A summary longer than that scrolls rather than squeeze the form away.
  bool grown = false;
  std::string fit_summary = scope.command([&tk = tk, &grown, top, summary, summary_bar](const tk::Words&) {
    std::string count;
    // Counts lines as wrapped at the present width, not the lines of the summary text, so the
    // result changes as the dialog is resized.
    if (!tk.try_call({summary, "count", "-displaylines", "1.0", "end"}, &count)) return;
    int lines = 1;
    try {
      lines = std::max(1, std::stoi(count));
    } catch (const std::exception&) {
      return;
    }
    const int shown = std::min(lines, SUMMARY_MAX_LINES);
    std::string height = std::to_string(shown);
    std::string current;
    // Setting the height can raise another <Configure> and run this command again; comparing first
    // lets that end once the height fits.
    if (tk.try_call({summary, "cget", "-height"}, &current) && current != height) {
      int before = text::parse_int(current).value_or(shown);
      if (!grown && shown > before) {
        // Set before measuring, so the dialog is enlarged once at most and a size the user chooses
        // later is not overruled by this step.
        grown = true;
        std::string linespace, h, w, x, y;
        if (tk.try_call({"font", "metrics", F_SMALL, "-linespace"}, &linespace) &&
            tk.try_call({"winfo", "height", top}, &h) && tk.try_call({"winfo", "width", top}, &w) &&
            tk.try_call({"winfo", "rootx", top}, &x) && tk.try_call({"winfo", "rooty", top}, &y)) {
          // Going from 6 lines to 9 at a line height of 16 adds 48 pixels.
          int more = static_cast<int>((shown - before) * text::parse_int(linespace).value_or(16));
          _place_on_screen(tk, top, static_cast<int>(text::parse_int(w).value_or(620)),
                           static_cast<int>(text::parse_int(h).value_or(620)) + more,
                           static_cast<int>(text::parse_int(x).value_or(0)),
                           static_cast<int>(text::parse_int(y).value_or(0)));
        }
      }
      tk.try_call({summary, "configure", "-height", height});
    }
    std::string manager;
    tk.try_call({"winfo", "manager", summary_bar}, &manager);
    // An empty manager means the bar is not packed, so it is packed or removed just when that has
    // to change. Packing it before the text gives it its width first, where the expanding text
    // would otherwise take the room.
    if (lines > SUMMARY_MAX_LINES && manager.empty())
      tk.try_call({"pack", summary_bar, "-side", "right", "-fill", "y", "-before", summary});
    else if (lines <= SUMMARY_MAX_LINES && !manager.empty())
      tk.try_call({"pack", "forget", summary_bar});
  });
  tk.call({"bind", summary, "<Configure>", fit_summary});

  tk.call({"pack",
           tk.widget("label", top, {"-text", "如需修正，直接修改下列项目（留空表示保持提取结果）", "-font", F_SMALL,
                                    "-fg", ACCENT, "-bg", PAPER}),
           "-anchor", "w", "-padx", "18 0", "-pady", "8 2"});

  std::string area = tk.widget("frame", top, {"-bg", PAPER});
  const tk::Words area_pack{"-fill", "both", "-expand", "1", "-padx", "18 0", "-pady", "3"};
  // Kept as a list because the same pack call is made a second time further down.
  tk::Words pack_area{"pack", area};
  pack_area.insert(pack_area.end(), area_pack.begin(), area_pack.end());
  tk.call(pack_area);
  ScrolledForm sf = make_scrolled_form(tk, scope, area, PAPER);

  std::vector<std::string> align_names;
  for (const auto& [code, name] : ALIGN_DISPLAY) align_names.emplace_back(name);
  const auto& fields = EDIT_FIELDS();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const EditField& f = fields[i];
    const std::string rs = std::to_string(i);
    tk.call({"grid",
             tk.widget("label", sf.form, {"-text", f.label, "-font", F_SMALL, "-fg", INK, "-bg", PAPER}),
             "-row", rs, "-column", "0", "-sticky", "e", "-padx", "0 10", "-pady", "3"});
    const std::string cur = _field_value(profile, f.paths);
    std::string var;
    std::string control;
    if (f.kind == "align") {
      // Shows the display name of the code; a value without one is shown as it is.
      var = scope.variable(align_display(cur).value_or(cur));
      control = tk.widget("ttk::combobox", sf.form,
                          {"-textvariable", var, "-state", "readonly", "-width", "20", "-font", F_SMALL, "-values",
                           tk.list(align_names)});
    } else if (f.kind == "ref") {
      // This row just tells whether something was extracted. Its entry is disabled, so its text
      // stays what it was at the start.
      const bool extracted = !cur.empty();
      var = scope.variable(extracted ? "已提取" : "未提取（按通用规范检查）");
      control = tk.widget("entry", sf.form,
                          {"-textvariable", var, "-state", "disabled", "-width", "28", "-font", F_SMALL, "-relief",
                           "flat", "-bd", "0", "-disabledbackground", PAPER, "-disabledforeground",
                           extracted ? OKC : MUTED});
    } else {
      var = scope.variable(cur);
      control = tk.widget("entry", sf.form,
                          {"-textvariable", var, "-width", "22", "-font", F_SMALL, "-relief", "solid", "-bd", "1"});
    }
    tk.call({"grid", control, "-row", rs, "-column", "1", "-sticky", "w", "-pady", "3"});
    // The starting text is read back from the variable, not taken from `cur`: alignment and
    // reference rows show other words than the profile holds, and comparing with `cur` would make
    // untouched rows look edited.
    rows.push_back({&f, var, tk.get_var(var)});
  }

  // Captures locals by reference, which relies on the tkwait below keeping this function's frame
  // alive while the button can be pressed.
  std::string on_confirm = scope.command([&](const tk::Words&) {
    std::vector<FieldState> states;
    // Passes the first and the present text of each row, so edits_from_fields can tell changed
    // rows from untouched ones.
    for (const Row& r : rows) states.push_back({r.field, r.initial, tk.get_var(r.var)});
    result.edits = edits_from_fields(states);
    // Set before the window is destroyed, because that is what ends the wait.
    result.ok = true;
    tk.try_call({"destroy", top});
  });
  std::string on_cancel = scope.command([&](const tk::Words&) {
    result.ok = false;
    tk.try_call({"destroy", top});
  });

  std::string bar = tk.widget("frame", top, {"-bg", PAPER});
  tk.call({"pack", bar, "-side", "bottom", "-fill", "x", "-pady", "10"});
  // Packed again after the bar, the form gives way first when the window is small.
  tk.call({"pack", "forget", area});
  tk.call(pack_area);
  tk.call({"pack",
           tk.widget("ttk::button", bar, {"-text", "确认，使用此要求", "-style", "Primary.TButton", "-command",
                                          on_confirm}),
           "-side", "left", "-padx", "6"});
  tk.call({"pack", tk.widget("ttk::button", bar, {"-text", "放弃（不使用画像）", "-command", on_cancel}), "-side",
           "left", "-padx", "6"});

  wheel_over_form(tk, sf);
  // Runs from the event loop, once the window has had time to be laid out. It copies the canvas
  // name, and try_call puts up with a canvas that is already gone.
  tk.after(10, [interp = &tk, canvas = sf.canvas] { interp->try_call({canvas, "yview", "moveto", "0"}); });
  grab_when_viewable(tk, scope, top);
  // Keeps handling events while it waits, which is what lets the buttons, bindings and timer above
  // run.
  tk.call({"tkwait", "window", top});
  // The flag tells a confirmation from a cancel; on a cancel the edits are empty whatever was
  // typed.
  if (!result.ok) return {false, {}};
  return {true, result.edits};
}

}  // namespace velmora::gui
