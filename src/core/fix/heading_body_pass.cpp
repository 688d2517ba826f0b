// The heading and body pass: every paragraph once, in document order. Contents material is
// counted and left alone; chapter and section headings of the body get their level's style
// (and the level's format where the profile asks for more); body paragraphs get the body
// requirement, a heading-styled paragraph that reads as body text first losing its heading
// style; short small-type lines next to tables and figures are left for the user to check.
#include <iterator>
#include <vector>

#include "base/parallel.h"
#include "base/text.h"
#include "core/docx/headings.h"
#include "core/docx/package.h"
#include "core/docx/styles.h"
#include "core/fix/fix_run.h"
#include "core/fix/para_tests.h"
#include "core/fix/primitives.h"

namespace velmora::headings_fix {

namespace {

const std::string DEMOTED_NOTE = "原套标题样式，文本特征为正文，已降级";

int pt_of(std::optional<double> half_points) {
  return half_points ? static_cast<int>(*half_points / 2) : 0;
}

// What the pass finds over a stretch of paragraphs: stretches run side by side and are joined
// in document order.
struct PassOut {
  ChangeList changes;
  int skipped_residue = 0;
  int already_ok = 0;
};

void heading_steps(const FixRun& run, PassOut& out, xml::Element* p, const std::string& txt, int lvl, double conf) {
  // H1: a level-4 heading takes the level-3 style.
  std::string target_raw;
  if (auto it = run.style_for.find(lvl); it != run.style_for.end() && !it->second.empty())
    target_raw = it->second;
  else if (auto it3 = run.style_for.find(3); it3 != run.style_for.end())
    target_raw = it3->second;
  if (target_raw.empty()) return;
  // H2: the id written, the one the paper (or the injected definitions) really defines.
  const int style_lvl = run.style_for.count(lvl) && !run.style_for.at(lvl).empty() ? lvl : 3;
  const std::string target = run.targets.count(style_lvl)
                                 ? run.targets.at(style_lvl)
                                 : _resolve_heading_style(target_raw, run.styles_map, lvl);
  const docxutils::OptStr cur = _cur_style_id(p);
  // H4-H5
  Json hspec = run._lvl_spec(std::to_string(lvl), "h" + std::to_string(lvl));
  if (hspec.empty() && !run.template_exact) {
    hspec = GENERIC_HEADING();
  } else if (hspec.empty()) {
    const std::string* def = run.need_defs.get(target);
    if (def == nullptr) def = run.need_defs.get(target_raw);
    if (def != nullptr && !def->empty() && !run.generic_defs.count(target))
      hspec = _style_xml_to_hspec(*def).value_or(Json::object());
  }

  auto record = [&](const ShownFormat& before) {
    ChangeRecord r;
    r.kind = "heading";
    r.text = text::left(txt, 60);
    r.level = lvl;
    auto d = run.disp.find(lvl);
    r.new_name = run.shown_src.has_style(target) ? run.shown_src.style_name(target)
                 : d != run.disp.end() && !d->second.second.empty() ? d->second.second
                                                                     : target;
    record_shown(r, before, *p, run.shown_src, hspec.empty() ? nullptr : &hspec);
    r.conf = conf;
    r._para = p;
    out.changes.push_back(std::move(r));
  };

  if (!hspec.empty()) {  // H6
    if (_heading_needs_fix(p, hspec, target)) {
      const ShownFormat before = shown_format(*p, run.shown_src);
      _format_runs(p, hspec);
      _set_para_format(p, hspec, target);
      record(before);
    } else {
      ++out.already_ok;
    }
    return;
  }
  // H7
  if (cur != target) {
    const ShownFormat before = shown_format(*p, run.shown_src);
    _set_style(p, target);
    _set_para_format(p, Json::object(), target);
    record(before);
  } else {
    ++out.already_ok;
  }
}

void body_steps(const FixRun& run, PassOut& out, std::size_t idx, xml::Element* p, const std::string& txt) {
  const bool in_body = run.in_body(idx);  // B1
  // B2-B3: a heading-styled paragraph that reads as body text loses its heading style.
  const bool misstyled = _is_heading_para(*p, run.styles_map, run.heading_sids) &&
                         docxutils::_looks_like_body_despite_heading_style(txt);
  bool demoted = false;
  std::optional<ShownFormat> before_demotion;
  if (misstyled && in_body) {
    before_demotion = shown_format(*p, run.shown_src);
    _set_style(p, "Normal");
    demoted = true;
  }
  // B4
  // A paragraph that keeps a real heading style is a heading whose number the text test cannot
  // see (numbered by the style's list, as many templates do, or a title naming two chapters):
  // body format would flatten it to an indented body line.
  const docxutils::OptStr sid = _cur_style_id(p);
  const bool keeps_heading_style =
      !misstyled && sid && !sid->empty() &&
      (run.heading_sids.count(*sid) || docxutils::heading_style_level(sid, &run.styles_map));
  const bool eligible = !run.body_spec.empty() && in_body && !docxutils::is_structural_title(txt) &&
                        !run.cap_targets.count(p) && !run.struct_owned.count(p) &&
                        !_is_toc_style(sid, run.styles_map) && !keeps_heading_style &&
                        !run.index.image(idx);
  if (!eligible) {
    // The style change alone is still a change: it gets its record and so its comment.
    if (demoted) {
      ChangeRecord r;
      r.kind = "body";
      r.text = text::left(txt, 50);
      r.level = 0;
      record_shown(r, *before_demotion, *p, run.shown_src);
      r.conf = 1.0;
      r._para = p;
      r.note = DEMOTED_NOTE;
      out.changes.push_back(std::move(r));
    }
    return;
  }
  // B5
  if (run.suspected_small.count(p)) {
    const std::optional<int> psz = _para_font_size_half_pt(*p);
    const int small_pt = psz ? *psz / 2 : 0;
    const int body_pt = pt_of(run.body_sz);
    ChangeRecord r;
    r.kind = "suspected_caption";
    r.text = text::left(txt, 50);
    r.level = 0;
    r.old = psz ? "原格式保留（字号" + std::to_string(small_pt) + "pt）" : "原格式保留";
    const std::string old_name = before_demotion ? before_demotion->style : std::string();
    const std::string new_name = run.shown_src.style_name(_cur_style_id(p));
    const bool restyled = demoted && old_name != new_name;
    r.new_ = restyled ? "样式 " + old_name + " → " + new_name + "，其余未修改（疑似题注/来源说明）"
                      : "未修改（疑似题注/来源说明）";
    r.new_name = "疑似题注/来源说明，已保留原格式";
    r.conf = 0.6;
    r._para = p;
    std::string note = "此段字号（" + std::to_string(small_pt) + "pt）小于正文（" +
                       std::to_string(body_pt) +
                       "pt），且紧邻表格或图片，可能是题注或数据来源说明。已保留原格式，请确认是否需要按题注/来源说明格式调整。";
    if (restyled) note = "此段原套标题样式（" + old_name + "），文本特征为正文，已改为" + new_name + "样式。" + note;
    r.note = note;
    out.changes.push_back(std::move(r));
    return;
  }
  // B6
  if (misstyled || _para_needs_fix(p, run.body_spec)) {
    ChangeRecord r;
    r.kind = "body";
    r.text = text::left(txt, 50);
    r.level = 0;
    const ShownFormat before = before_demotion ? *before_demotion : shown_format(*p, run.shown_src);
    _format_runs(p, run.body_spec);
    _set_para_format(p, run.body_spec);
    record_shown(r, before, *p, run.shown_src, &run.body_spec);
    r.conf = 1.0;
    r._para = p;
    if (misstyled && demoted) r.note = DEMOTED_NOTE;
    out.changes.push_back(std::move(r));
  }
}

void heading_body_one(const FixRun& run, PassOut& out, std::size_t idx) {
  xml::Element* p = run.paras_list[idx];
  if (run.tbl_ps.count(p) || run.textbox_ps.count(p)) return;  // 1
  const std::string& txt = run.texts[idx];                         // 2
  if (docxutils::is_toc_residue(txt) ||                             // 3
      _is_toc_style(_cur_style_id(p), run.styles_map, run.heading_sids) || run.index.toc_field(idx)) {
    ++out.skipped_residue;
    return;
  }
  const docxutils::HeadingGuess g = docxutils::detect_heading(txt);  // 4
  const bool in_body_for_heading =                                  // 5
      run.first_chap && idx >= *run.first_chap && (!run.ref_start || idx < *run.ref_start);
  const bool heading = g.level && *g.level >= 1 && *g.level <= 4 &&  // 6
                       !run.demote_chapter.count(idx) && in_body_for_heading &&
                       !docxutils::_looks_like_body_despite_heading_style(txt);
  if (heading)
    heading_steps(run, out, p, txt, *g.level, g.confidence);
  else
    body_steps(run, out, idx, p, txt);
}

}  // namespace

void heading_body_pass(FixRun& run) {
  // Each paragraph is judged on its own text and formatted within its own subtree, and the
  // paragraphs of a text box anchored in it are passed over, so stretches of the paper are
  // done side by side.
  constexpr std::size_t kStretch = 128;
  const std::size_t n = run.paras_list.size();
  std::vector<PassOut> outs((n + kStretch - 1) / kStretch);
  const FixRun& seen = run;
  for_chunks(n, kStretch, usable_cores(), [&](std::size_t c, std::size_t from, std::size_t to) {
    for (std::size_t idx = from; idx < to; ++idx) heading_body_one(seen, outs[c], idx);
  });
  for (PassOut& o : outs) {
    run.changes.insert(run.changes.end(), std::make_move_iterator(o.changes.begin()),
                       std::make_move_iterator(o.changes.end()));
    run.skipped_residue += o.skipped_residue;
    run.already_ok += o.already_ok;
  }
}

}  // namespace velmora::headings_fix
