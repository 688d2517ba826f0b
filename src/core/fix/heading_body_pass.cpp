// The heading and body pass: every paragraph once, in document order. Contents material is
// counted and left alone; chapter and section headings of the body get their level's style
// (and the level's format where the profile asks for more); body paragraphs get the body
// requirement, a heading-styled paragraph that reads as body text first losing its heading
// style; short small-type lines next to tables and figures are left for the user to check.
// After the passes that restyle paragraphs, what a new style would change of a paragraph's
// list number is undone on the paragraph, and the headings styled get their outline level.
#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

#include "base/parallel.h"
#include "base/text.h"
#include "core/docx/headings.h"
#include "core/docx/package.h"
#include "core/docx/schema_order.h"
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
  const docxutils::OptStr cur = _cur_style_id(p);
  // The general rules ask for a heading style of the level, and the paper's own heading style
  // of that level is one: a heading already in it keeps it.
  const bool own_level_style = !run.template_exact && docxutils::non_empty(cur) &&
                               docxutils::heading_style_level(cur, &run.styles_map) == style_lvl;
  const std::string target = own_level_style            ? *cur
                             : run.targets.count(style_lvl) ? run.targets.at(style_lvl)
                                                            : _resolve_heading_style(target_raw, run.styles_map, lvl);
  // H4-H5
  Json hspec = run._lvl_spec(std::to_string(lvl), "h" + std::to_string(lvl));
  // The school's stated requirement: what its heading style shows otherwise is written on the
  // heading. The general rules and a style's own definition leave a heading's style its say.
  const bool stated = !hspec.empty();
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
    const RunScope scope = title_runs(run.styles_map, target, run.need_defs.get(target));
    if (_heading_needs_fix(p, hspec, target, scope, &run.shown_src.styles(), stated)) {
      const ShownFormat before = shown_format(*p, run.shown_src);
      _format_runs(p, hspec, scope);
      _set_para_format(p, hspec, target, &run.shown_src.styles());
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

// What is no body text and no title: its look is its author's, whatever style gives it.
bool keeps_its_style(structure::Kind k) {
  using structure::Kind;
  return k == Kind::Caption || k == Kind::Note || k == Kind::Code || k == Kind::Equation || k == Kind::Picture;
}

void body_steps(const FixRun& run, PassOut& out, std::size_t idx, xml::Element* p, const std::string& txt) {
  const bool in_body = run.in_body(idx);  // B1
  // B2-B3: a heading-styled paragraph that reads as body text loses its heading style; a
  // caption in a caption style ("图表标题"), a listing, a formula or a picture keeps the style
  // that sets it where it stands.
  const bool misstyled = !keeps_its_style(run.reading.kind(idx)) &&
                         _is_heading_para(*p, run.styles_map, run.heading_sids) &&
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
  // Body text as the reading has it: no heading, title, caption, equation, picture, blank
  // line or contents line, and nothing of the front or back matter.
  const bool eligible = !run.body_spec.empty() && in_body && run.reading.body_text(idx) &&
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
  if (misstyled || _para_needs_fix(p, run.body_spec, body_runs(), &run.shown_src.styles())) {
    ChangeRecord r;
    r.kind = "body";
    r.text = text::left(txt, 50);
    r.level = 0;
    const ShownFormat before = before_demotion ? *before_demotion : shown_format(*p, run.shown_src);
    _format_runs(p, run.body_spec, body_runs());
    _set_para_format(p, run.body_spec, std::nullopt, &run.shown_src.styles());
    record_shown(r, before, *p, run.shown_src, &run.body_spec);
    r.conf = 1.0;
    r._para = p;
    if (misstyled && demoted) r.note = DEMOTED_NOTE;
    out.changes.push_back(std::move(r));
  }
}

void heading_body_one(const FixRun& run, PassOut& out, std::size_t idx) {
  const structure::Para& para = run.reading[idx];
  // Table cells and text boxes are never headings or body text.
  if (para.kind == structure::Kind::TableCell || para.kind == structure::Kind::TextBox) return;
  xml::Element* p = run.paras_list[idx];
  const std::string& txt = run.texts[idx];
  // Contents material, wherever it stands, is counted and left alone.
  if (para.kind == structure::Kind::Contents) {
    ++out.skipped_residue;
    return;
  }
  if (para.region == structure::Region::Body && para.kind == structure::Kind::Heading) {
    // A typed level-4 number takes the level-3 style; a deeper heading Word numbers for its
    // style keeps its own.
    if (para.by_style && para.level > 3) return;
    heading_steps(run, out, p, txt, std::min<int>(para.level, 4), para.conf);
    return;
  }
  body_steps(run, out, idx, p, txt);
}

// The outline level a paragraph stands at: its own w:outlineLvl, else its style chain's
// (9, body text, when none says).
int outline_of(const xml::Element& p, const docxutils::StyleTable& styles) {
  static const xml::Name ppr_tag{docxutils::w("pPr")}, ol_tag{docxutils::w("outlineLvl")},
      ps_tag{docxutils::w("pStyle")}, val{docxutils::w("val")};
  docxutils::OptStr sid;
  if (const xml::Element* ppr = p.find(ppr_tag)) {
    if (const xml::Element* ol = ppr->find(ol_tag))
      if (auto v = text::parse_int(ol->get_or(val))) return static_cast<int>(*v);
    if (const xml::Element* ps = ppr->find(ps_tag)) sid = ps->get(val);
  }
  if (auto v = docxutils::style_chain_outline_level(sid, styles)) return static_cast<int>(*v);
  return 9;
}

void set_own(xml::Element& p, std::unique_ptr<xml::Element> child) {
  xml::Element* ppr = p.find(docxutils::w("pPr"));
  if (ppr == nullptr) ppr = p.insert(0, docxutils::w("pPr"));
  for (xml::Element* old : ppr->findall(child->tag)) ppr->remove(old);
  docxutils::insert_in_order(*ppr, std::move(child), docxutils::PPR_SEQ);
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

void keep_numbers_and_outline(FixRun& run) {
  using docxutils::w;
  // Numbers: a paragraph's list and level decide what Word draws in front of it, so equal
  // references everywhere mean equal numbers everywhere.
  const auto after = docxutils::numbering_refs(run.paras_list, run.numbering_root.get(), run.styles_after);
  for (std::size_t i = 0; i < run.paras_list.size() && i < run.numbering_before.size(); ++i) {
    const auto& was = run.numbering_before[i];
    if (was == after[i]) continue;
    // Without a numbering part no number shows, and a list id would name a part the package
    // lacks.
    if (was && !run.has_numbering_part) continue;
    auto np = std::make_unique<xml::Element>(w("numPr"));
    if (was) np->append(w("ilvl"))->set(w("val"), std::to_string(was->ilvl));
    np->append(w("numId"))->set(w("val"), was ? was->num_id : std::string("0"));
    set_own(*run.paras_list[i], std::move(np));
  }
  // Outline: the headings the run styled are headings of their level in the navigation pane
  // and for a table of contents, whatever the style they got says.
  for (ChangeRecord& r : run.changes) {
    if (r.kind != "heading" || r._para == nullptr) continue;
    const int lvl = std::clamp(r.level, 1, 3);
    const auto want = run.outline_for.find(lvl);
    const int wanted = want != run.outline_for.end() ? want->second : lvl - 1;
    r.off_outline = wanted > 8;
    if (outline_of(*r._para, run.styles_after) == wanted) continue;
    auto ol = std::make_unique<xml::Element>(w("outlineLvl"));
    ol->set(w("val"), std::to_string(wanted));
    set_own(*r._para, std::move(ol));
    if (wanted <= 8) ++run.outlined_paras;
  }
  // A contents table lists what stands in the outline; a text box's paragraphs never do.
  for (const xml::Element* p : run.paras_list) {
    const int level = outline_of(*p, run.styles_after);
    if (run.textbox_ps.count(p) || level < 0 || level > 8) continue;
    run.outline_headings = true;
    break;
  }
}

}  // namespace velmora::headings_fix
