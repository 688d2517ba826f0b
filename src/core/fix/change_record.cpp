#include "core/fix/change_record.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/parallel.h"
#include "base/text.h"

namespace velmora::headings_fix {

namespace {

std::string side_text(const std::vector<ShownChange>& shown, bool after) {
  std::vector<std::string> pieces;
  pieces.reserve(shown.size());
  for (const ShownChange& s : shown) pieces.push_back(s.what + " " + (after ? s.after : s.before));
  return text::join(pieces, "；");
}

// What the record changed, from what to what: its shown properties, else its two display
// values, else nothing.
std::string what_changed(const ChangeRecord& c) {
  if (!c.shown.empty()) return shown_text(c.shown);
  if (!c.written.empty()) return "显示效果未变，已把 " + c.written + " 直接写入段落";
  if (!c.old.empty() && !c.new_.empty()) return c.old + " → " + c.new_;
  return !c.new_.empty() ? c.new_ : c.new_name;
}

std::string with_note(std::string s, const ChangeRecord& c) {
  if (c.note && !c.note->empty()) s += "（" + *c.note + "）";
  return s;
}

}  // namespace

void set_shown(ChangeRecord& r, std::vector<ShownChange> shown, const std::string& written) {
  r.shown = std::move(shown);
  if (r.shown.empty() && !written.empty()) {
    r.written = written;
    r.old = "显示效果未变";
    r.new_ = "直接写入：" + written;
  } else if (r.shown.empty()) {
    // Only settings that showed nothing were touched.
    r.old.clear();
    r.new_ = "显示效果未变";
  } else {
    r.old = side_text(r.shown, false);
    r.new_ = side_text(r.shown, true);
  }
  if (r.new_name.empty()) r.new_name = r.new_;
}

std::string shown_text(const std::vector<ShownChange>& shown) {
  std::vector<std::string> pieces;
  pieces.reserve(shown.size());
  for (const ShownChange& s : shown) pieces.push_back(s.what + " " + s.before + " → " + s.after);
  return text::join(pieces, "；");
}

bool sets_heading_style(const ChangeRecord& c) {
  if (c.kind != "heading") return false;
  for (const ShownChange& s : c.shown)
    if (s.what == STYLE_WHAT) return true;
  return false;
}

std::string change_text(const ChangeRecord& c) {
  const std::string& k = c.kind;
  if (k == "heading") {
    static const char* const LEVELS[] = {"一级", "二级", "三级", "四级"};
    const std::string level = c.level >= 1 && c.level <= 4 ? LEVELS[c.level - 1] : "";
    std::string s = level + "标题：" + what_changed(c);
    if (sets_heading_style(c) && !c.off_outline) s += "（套用标题样式后可生成目录）";
    return s;
  }
  if (k == "body") return with_note("正文格式：" + what_changed(c), c);
  if (k == "table_caption" || k == "figure_caption") return "题注格式：" + what_changed(c);
  if (k == "table_note") return "表注格式：" + what_changed(c);
  if (k == "figure_note") return "图注格式：" + what_changed(c);
  if (k == "structural_title") return "结构页标题格式：" + what_changed(c);
  if (k == "structural") return "结构页正文格式：" + what_changed(c);
  if (k == "reference_heading") return "参考文献标题：" + what_changed(c);
  if (k == "reference")
    return (c.note && !c.note->empty() ? *c.note : std::string("参考文献条目")) + "：" + what_changed(c);
  if (k == "image") return "图片：" + what_changed(c);
  if (k == "numbering") return "自动编号：" + what_changed(c);
  if (k == "margin") return "页边距：" + c.text + " " + what_changed(c);
  if (k == "punctuation") {
    const int n = c.count.value_or(0);
    const std::string detail = !c.new_.empty() ? c.new_ : std::string("半角 → 全角");
    return "标点修正（" + std::to_string(n) + " 处）：" + detail;
  }
  if (k == "table") {
    std::string rows = "第1行";
    if (c.header_rows && !c.header_rows->empty()) {
      std::vector<std::string> pieces;
      for (int r : *c.header_rows) pieces.push_back("第" + std::to_string(r) + "行");
      rows = text::join(pieces, "、");
    }
    return "表格三线化：" + (c.old.empty() ? std::string("含框线/竖线的表格") : c.old) +
           " → 学术三线表（顶线/底线 1.5 磅、表头栏目线 0.75 磅，取消竖线与内部横线）。栏目线加在" + rows +
           "下方；如与学校模板不符请核对此处。";
  }
  if (k == "suspected_caption")
    return c.note && !c.note->empty()
               ? *c.note
               : "此段紧邻表格/图片且字号较小，可能是题注或来源说明，已保留原格式，请确认";
  if (k == "appendix_note")
    return "附录：附录正文格式各异（数据表/图片/问卷等），软件不自动修改，请对照学校要求自行处理。";
  if (k == "keywords_note")
    return "关键词：此行格式未自动修改。请对照学校模板核对\"关键词：\"标签的加粗设置（一般标签加粗、"
           "具体关键词内容不加粗）。";
  const std::string what = what_changed(c);
  return "格式修正：" + (what.empty() ? std::string("按模板调整") : what);
}

void split_changes(const ChangeList& changes, ChangeList& applied, ChangeList& low_conf) {
  for (const ChangeRecord& c : changes) (c.conf >= LOW_CONF_BELOW ? applied : low_conf).push_back(c);
}

void split_changes(ChangeList&& changes, ChangeList& applied, ChangeList& low_conf) {
  for (ChangeRecord& c : changes) (c.conf >= LOW_CONF_BELOW ? applied : low_conf).push_back(std::move(c));
  changes.clear();
}

ChangeList records_in_stretches(std::size_t n, std::size_t stretch,
                                const std::function<void(std::size_t, ChangeList&)>& one) {
  std::vector<ChangeList> parts((n + stretch - 1) / std::max<std::size_t>(stretch, 1));
  for_chunks(n, stretch, usable_cores(), [&](std::size_t c, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) one(i, parts[c]);
  });
  ChangeList out;
  for (ChangeList& part : parts)
    out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  return out;
}

}  // namespace velmora::headings_fix
