// The fix run: set-up, the fixed order of passes, and the write-out.
#include <algorithm>
#include <iostream>
#include <new>
#include <utility>

#include "base/error.h"
#include "base/files.h"
#include "base/parallel.h"
#include "base/regex.h"
#include "base/text.h"
#include "core/docx/comments.h"
#include "core/docx/heading_styles.h"
#include "core/docx/headings.h"
#include "core/docx/list_numbers.h"
#include "core/docx/paragraphs.h"
#include "core/docx/styles.h"
#include "core/docx/values.h"
#include "core/fix/change_comments.h"
#include "core/fix/fix_run.h"
#include "core/fix/headings_fix.h"
#include "core/fix/heading_plan.h"
#include "core/fix/captions.h"
#include "core/fix/images.h"
#include "core/fix/numbering.h"
#include "core/fix/primitives.h"
#include "core/fix/punct_pass.h"
#include "core/fix/small_text.h"
#include "core/profile/format_profile.h"
#include "core/profile/structural_specs.h"
#include "core/structure/structure.h"
#include "core/profile/profile_validate.h"
#include "core/tables/three_line_table.h"
#include "xml/serialize.h"

namespace velmora::headings_fix {

using docxutils::w;

const Json& GENERIC_BODY() {
  static const Json v = {{"zh_font", "宋体"},      {"sz", 24},         {"size", "小四"},
                         {"indent_chars", 2},     {"indent_type", "first"},
                         {"line_rule", "auto"},   {"line_val", 360}};
  return v;
}

const Json& GENERIC_HEADING() {
  static const Json v = {{"zh_font", "黑体"}};
  return v;
}

Json FixRun::_lvl_spec(const std::string& key, const std::string& cat_key) const {
  const Json& a = format_profile::member(levels, key);
  if (a.is_object() && !a.empty()) return a;
  const Json& b = format_profile::member(spec_cats, cat_key);
  if (b.is_object() && !b.empty()) return b;
  return Json::object();
}

bool FixRun::in_body(std::size_t idx) const {
  return first_chap && idx > *first_chap && reading.in_body(idx);
}

namespace {

// --- profile shape ---------------------------------------------------------------------

// A profile of the wrong shape, or with a value no document can hold, is refused before any
// work, with the message every command gives for it.
void validate_profile(const Json& profile) { format_profile::validate_profile(profile); }

// --- soft steps ------------------------------------------------------------------------

std::string describe(const std::exception& e) {
  if (const auto* ve = dynamic_cast<const Error*>(&e)) return ve->kind() + ": " + ve->message();
  return std::string("std::exception: ") + e.what();
}

// Runs an optional step: a failure goes to standard error under the step's tag, and the run
// goes on. Exit requests and memory exhaustion are not the step's to swallow.
template <typename F>
void soft_step(const char* tag, const char* what, F&& step) {
  try {
    step();
  } catch (const ExitRequest&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    std::cerr << tag << describe(e) << "\n"
              << "  于步骤：" << what << "（headings_fix::fix）" << "\n";
  }
}

// --- set-up ----------------------------------------------------------------------------

std::string file_name_part(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A heading definition for a paper that lacks the generic heading style it gets: named as
// Word names its built-in headings, based on the paper's default paragraph style, with the
// level's outline level so the headings can feed a table of contents.
std::string minimal_heading_def(const std::string& id, int level, const std::string& base) {
  const std::string refs = base.empty() ? std::string()
                                        : "<w:basedOn w:val=\"" + base + "\"/><w:next w:val=\"" + base + "\"/>";
  return "<w:style xmlns:w=\"" + docxutils::W + "\" w:type=\"paragraph\" w:styleId=\"" + id +
         "\"><w:name w:val=\"heading " + std::to_string(level) + "\"/>" + refs +
         "<w:qFormat/><w:pPr><w:keepNext/><w:outlineLvl w:val=\"" + std::to_string(level - 1) +
         "\"/></w:pPr></w:style>";
}

// The outline level (0-based; 9 body text) the headings of a level get: the one the
// template's comment states for it, else the level's own.
int outline_for_level(const Json& entry, int level) {
  const Json& ol = format_profile::member(entry, "outline_level");
  if (ol.is_number()) {
    // Template comments count outline levels from 1; 0 asks for body text, which
    // WordprocessingML writes as level 9.
    const long long n = ol.get<long long>();
    return n >= 1 && n <= 9 ? static_cast<int>(n - 1) : 9;
  }
  return level - 1;
}

void setup_style_mode(FixRun& run) {
  const Json& hs = format_profile::member(run.profile, "headingStyles");
  if (hs.is_object())
    for (const auto& [k, e] : hs.items()) {
      const Json& sid = format_profile::member(e, "styleId");
      if (sid.is_string() && !sid.get_ref<const std::string&>().empty())
        run.heading_sids.insert(sid.get<std::string>());
    }

  const bool template_mode = run.profile.is_object() && hs.is_object() && !hs.empty();
  if (template_mode) {
    run.style_for = _style_map_from_profile(run.profile);
    run.template_exact = true;
    for (const auto& [k, e] : hs.items()) {
      auto lvl = text::parse_int(k);
      if (!lvl) continue;
      const Json& sid = format_profile::member(e, "styleId");
      const Json& nm = format_profile::member(e, "name");
      const std::string id = sid.is_string() ? sid.get<std::string>() : "";
      const std::string name = nm.is_string() && !nm.get_ref<const std::string&>().empty()
                                   ? nm.get<std::string>()
                                   : id;
      run.disp[static_cast<int>(*lvl)] = {id, name};
    }
    const Json& source = format_profile::member(run.profile, "source");
    run.tmpl_name = source.is_string() ? file_name_part(source.get<std::string>()) : "学校模板";
    for (int l : {1, 2, 3}) {
      if (!run.style_for.count(l)) run.style_for[l] = STYLE_FOR.at(l);
      if (!run.disp.count(l)) run.disp[l] = DISP_GENERIC.at(l);
    }

    // The template's definitions, without an indent its requirement refuses (what else they
    // need to stand in the paper follows once the ids they go under are settled).
    const Json& levels_for_indent = format_profile::object_member(run.profile, "levels");
    for (const auto& [k, e] : hs.items()) {
      const Json& sid = format_profile::member(e, "styleId");
      const Json& x = format_profile::member(e, "xml");
      if (!sid.is_string() || sid.get_ref<const std::string&>().empty() || !x.is_string() ||
          x.get_ref<const std::string&>().empty())
        continue;
      std::string def = x.get<std::string>();
      const Json& lvl_key = format_profile::member(e, "level");
      std::string key = lvl_key.is_string() ? lvl_key.get<std::string>()
                        : lvl_key.is_number() ? std::to_string(lvl_key.get<long long>())
                                              : "";
      const Json& lvl_spec = format_profile::member(levels_for_indent, key);
      const Json& it = format_profile::member(lvl_spec, "indent_type");
      const Json& ic = format_profile::member(lvl_spec, "indent_chars");
      if ((it.is_string() && it.get<std::string>() == "none") || (ic.is_number() && ic.get<double>() == 0))
        def = _remove_indent_from_style_xml(def);
      run.need_defs.set(sid.get<std::string>(), std::move(def));
    }
  } else {
    run.style_for = STYLE_FOR;
    run.template_exact = false;
    run.disp = DISP_GENERIC;
    run.tmpl_name = GENERIC_TMPL_NAME;
  }

  run.targets = _heading_targets(run.style_for, run.styles_map, run.need_defs);
  for (int l : {1, 2, 3}) {
    const Json& entry = format_profile::member(hs, std::to_string(l));
    run.outline_for[l] = outline_for_level(entry, l);
  }
  // The template's definitions, rewritten for the paper: every id in them means another style
  // (or none) here, and their headings must stand in Word's outline.
  const std::string default_style = format_profile::default_paragraph_style(run.styles_root.get());
  if (run.template_exact) {
    std::vector<DefPlan> plans;
    std::map<std::string, std::string> template_ids;
    for (const auto& [lvl, id] : run.targets) {
      if (auto it = run.style_for.find(lvl); it != run.style_for.end() && !it->second.empty())
        template_ids.emplace(it->second, id);
      // Two levels sharing one style: the higher level's outline level is the style's.
      bool planned = false;
      for (const DefPlan& d : plans) planned = planned || d.id == id;
      if (!planned && run.need_defs.contains(id)) plans.push_back({id, run.outline_for.at(lvl)});
    }
    _adapt_template_defs(run.need_defs, plans, template_ids, run.styles_map, default_style);
  }
  // A generic heading style the paper does not define gets a minimal definition, so the
  // headings never point at a style the output lacks.
  for (const auto& [lvl, id] : run.targets) {
    if (id.empty() || run.styles_map.contains(id) || run.need_defs.contains(id)) continue;
    if (!STYLE_FOR.count(lvl) || STYLE_FOR.at(lvl) != id) continue;
    run.need_defs.set(id, minimal_heading_def(id, lvl, run.styles_map.contains(default_style) ? default_style : ""));
    run.generic_defs.insert(id);
  }
  // The styles as the output will have them: what a paragraph's style numbers, and at which
  // outline level it stands, is judged on these.
  run.styles_after = run.styles_map;
  if (run.styles_root && !run.need_defs.empty()) {
    try {
      run.styles_after = docxutils::styles_from_root(_injected_styles(*run.styles_root, run.need_defs).get());
    } catch (const Error&) {
      // The injection refuses such definitions with its own message, and the paper keeps
      // its styles.
    }
  }
}

// What the passes need to know of the paragraphs that no structure reading says: the
// paragraph index, the stripped texts, the tables' and text boxes' paragraphs, and the
// requirements. `aligned`: the records line up with the paragraph list.
void read_paragraphs(FixRun& run, bool aligned) {
  xml::Element& root = *run.doc.root;
  run.index = ParaIndex(run.paras_list);
  const std::size_t n = run.paras_list.size();
  constexpr std::size_t kStretch = 512;
  run.texts.resize(n);
  if (aligned) {
    for_chunks(n, kStretch, usable_cores(), [&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) run.texts[i] = text::strip(run.records[i].text);
    });
    for (const auto& r : run.records) {
      if (r.in_table) run.tbl_ps.insert(r.elem);
      if (r.in_text_box) run.textbox_ps.insert(r.elem);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) run.texts[i] = text::strip(_text_of(run.paras_list[i]));
    for (const xml::Element* tbl : root.descendants(w("tbl")))
      for (const xml::Element* p : tbl->descendants(w("p"))) run.tbl_ps.insert(p);
    for (const xml::Element* box : root.descendants(w("txbxContent")))
      for (const xml::Element* p : box->descendants(w("p"))) run.textbox_ps.insert(p);
  }

  // Requirements.
  run.spec_cats = format_profile::object_member(format_profile::member(run.profile, "spec"), "cats");
  run.levels = format_profile::object_member(run.profile, "levels");
  run.body_spec = run._lvl_spec("body", "body");
  if (run.body_spec.empty()) run.body_spec = GENERIC_BODY();
}

// The places the reading found, in the forms the passes ask for them.
void take_reading(FixRun& run) {
  const structure::Reading& rd = run.reading;
  run.first_chap = rd.first_chapter;
  run.ref_start = rd.refs.heading;
  if (rd.first_chapter) run.body_end = rd.body_end;
  run.cap_targets = caption_targets(rd, run.paras_list);
  for (std::size_t i = 0; i < rd.size() && i < run.paras_list.size(); ++i)
    if (!rd.body_text(i)) run.not_body_text.insert(run.paras_list[i]);
}

void setup_structure(FixRun& run) {
  xml::Element& root = *run.doc.root;
  std::vector<docxutils::ParagraphRecord> recs = docxutils::paragraphs(root);
  // The records are the paragraphs below the root in document order, as a walk finds them;
  // only a root that is a paragraph itself (never Word's) needs the walk.
  if (root.tag == w("p")) {
    run.paras_list = root.iter(w("p"));
  } else {
    run.paras_list.reserve(recs.size());
    for (const auto& r : recs) run.paras_list.push_back(r.elem);
  }
  // The records hold each paragraph's own text and whether it stands in a table or a text
  // box, in document order: when they line up with the paragraph list they serve as the
  // paragraph index, and no walk of the tree is repeated for it.
  bool aligned = recs.size() == run.paras_list.size();
  for (std::size_t i = 0; aligned && i < recs.size(); ++i) aligned = recs[i].elem == run.paras_list[i];
  if (aligned) {
    run.records = std::move(recs);
  } else {
    // The paragraph records, indexed like paras_list.
    std::unordered_map<const xml::Element*, std::size_t> pos;
    for (std::size_t i = 0; i < run.paras_list.size(); ++i) pos[run.paras_list[i]] = i;
    run.records.resize(run.paras_list.size());
    for (auto& r : recs)
      if (auto it = pos.find(r.elem); it != pos.end()) run.records[it->second] = std::move(r);
    for (std::size_t i = 0; i < run.paras_list.size(); ++i) run.records[i].elem = run.paras_list[i];
  }

  // The structure is read from the records and the styles alone, so it is read while the
  // paragraphs' other facts are gathered.
  const std::function<void()> parts[] = {
      [&] { read_paragraphs(run, aligned); },
      [&] { run.reading = structure::read(run.records, &run.styles_map, run.numbering_root.get()); }};
  const std::size_t hands = run.paras_list.size() >= 2048 ? 2 : 1;
  side_by_side(parts, hands);
  take_reading(run);
  plan_structural_pages(run);

  for (std::size_t i = 0; i < run.paras_list.size(); ++i)
    if (run.reading.keeps_pictures(i)) run.cover_paras.insert(run.paras_list[i]);

  run.body_sz = spec_num(run.body_spec, "sz");
  run.numbering_before = docxutils::numbering_refs(run.paras_list, run.numbering_root.get(), run.styles_map);
}


// --- closing -----------------------------------------------------------------------------

void margins_step(FixRun& run) {
  if (!run.profile.is_object() || run.profile.empty()) return;
  soft_step("[页边距处理跳过] ", "页边距", [&] {
    const MarginFix mf = _fix_sect_margins(*run.doc.root, run.profile);
    for (const MarginRow& row : mf.rows) {
      ChangeRecord r;
      r.kind = "margin";
      r.text = row.side + "边距";
      r.level = 0;
      r.old = row.old_value;
      r.new_ = row.new_value;
      r.new_name = row.new_value;
      r.conf = 1.0;
      run.changes.push_back(std::move(r));
    }
  });
}

// Tables that stand at or before the first chapter heading (cover forms, declaration
// boxes) are page layout, not data: they are taken out of the tree while the conversion
// runs and put back in their places afterwards, whatever happens.
class CoverTablesAside {
 public:
  explicit CoverTablesAside(FixRun& run) {
    const xml::Element* stop = run.first_chap ? run.paras_list[*run.first_chap] : nullptr;
    const xml::Name tbl = w("tbl");
    std::vector<xml::Element*> before;
    bool reached = false;
    run.doc.root->walk([&](xml::Element& e) {
      if (reached) return false;
      if (&e == stop) {
        reached = true;
        return false;
      }
      if (e.tag == tbl) {
        before.push_back(&e);
        return false;  // nested tables go with their outer table
      }
      return true;
    });
    // A table that holds the first chapter heading counts as before it as well; without a
    // first chapter every table is taken for layout.
    for (xml::Element* t : before) {
      xml::Element* parent = t->parent();
      if (parent == nullptr) continue;
      const std::size_t at = static_cast<std::size_t>(parent->index_of(t));
      std::unique_ptr<xml::Element> owned = parent->take(t);
      xml::Element* hole = parent->insert(at, std::make_unique<xml::Element>("vlm-placeholder"));
      aside_.push_back({hole, std::move(owned)});
    }
  }
  ~CoverTablesAside() {
    for (auto& [hole, table] : aside_) {
      xml::Element* parent = hole->parent();
      const std::size_t at = static_cast<std::size_t>(parent->index_of(hole));
      parent->remove(hole);
      parent->insert(at, std::move(table));
    }
  }
  CoverTablesAside(const CoverTablesAside&) = delete;
  CoverTablesAside& operator=(const CoverTablesAside&) = delete;

 private:
  std::vector<std::pair<xml::Element*, std::unique_ptr<xml::Element>>> aside_;
};

// The tables of the tree in document order, an outer table before those nested in it, the
// ones set aside left out. Every cell holds a paragraph, so they are the tables around the
// paragraphs, and no walk of the whole tree is needed to find them.
std::vector<xml::Element*> tables_in_tree(const FixRun& run) {
  static const xml::Name tbl{w("tbl")};
  std::vector<xml::Element*> out;
  std::unordered_set<const xml::Element*> seen;
  std::vector<xml::Element*> around;
  for (xml::Element* p : run.paras_list) {
    around.clear();
    const xml::Element* top = p;
    for (xml::Element* a = p->parent(); a != nullptr; a = a->parent()) {
      if (a->tag == tbl) around.push_back(a);
      top = a;
    }
    if (top != run.doc.root.get()) continue;  // inside a table set aside
    for (auto it = around.rbegin(); it != around.rend(); ++it)
      if (seen.insert(*it).second) out.push_back(*it);
  }
  return out;
}

void three_line_step(FixRun& run) {
  // The template's verdict; a tables entry of the wrong kind was refused with the profile.
  const bool verdict = format_profile::three_line_verdict(run.profile).value_or(false);
  const bool convert = run.three_line ? *run.three_line : verdict;
  if (!convert) return;
  soft_step("[三线表转换跳过] ", "三线表转换", [&] {
    std::pair<int, std::vector<three_line_table::ConvertedTableInfo>> done;
    {
      CoverTablesAside aside(run);
      done = three_line_table::apply_three_line_tables(*run.doc.root, run.styles_root.get(),
                                                       tables_in_tree(run));
    }
    auto& [count, infos] = done;
    run.tl_count = count;
    ChangeList tl_changes;
    for (const auto& info : infos) {
      std::vector<int> rows = info.header_rows.empty() ? std::vector<int>{1} : info.header_rows;
      std::vector<std::string> nums;
      for (int n : rows) nums.push_back(std::to_string(n));
      ChangeRecord r;
      r.kind = "table";
      r.conf = 1.0;
      r.level = 0;
      r._para = info.anchor;
      r.old = "含框线/竖线（非标准三线表）";
      r.new_ = "三线表（顶/底线+表头栏目线）";
      r.new_name = r.new_;
      r.header_rows = rows;
      r.text = "表" + std::to_string(info.index) + "（" + std::to_string(info.rows) + "行×" +
               std::to_string(info.cols) + "列），栏目线加在第" + text::join(nums, "、") + "行下方";
      tl_changes.push_back(std::move(r));
    }
    run.changes.insert(run.changes.end(), tl_changes.begin(), tl_changes.end());
  });
}

void inject_styles_step(FixRun& run) {
  if (run.need_defs.empty()) return;
  bool ok = false;
  soft_step("[样式定义注入跳过] ", "样式定义注入", [&] {
    if (!run.styles_root)
      throw Error("StyleError", "论文缺少样式部件（word/styles.xml），无法写入标题样式定义");
    run.replacements.set("word/styles.xml", _inject_style_defs(*run.styles_root, run.need_defs));
    ok = true;
  });
  run.style_inject_failed = !ok;
}

void comment_check_step(const FixRun& run, const std::string& part_name) {
  if (!run.add_comments || run.comment_count <= 0) return;
  try {
    docxutils::Package out(run.dst);
    if (!out.has(part_name))
      std::cerr << "[警告] 批注(" << run.comment_count << "条)未写入输出文件！" << "\n";
  } catch (const std::exception&) {
    // The check only warns; an output that cannot be reopened is not this step's failure.
  }
}

}  // namespace

namespace {

// The paper opened with its styles, and the profile checked and taken, up to the style mode.
void open_run(FixRun& run, const std::string& src, Json profile) {
  validate_profile(profile);
  run.src = src;
  run.profile = std::move(profile);
  docxutils::normalize_heading_styles(run.profile);
  run.doc = docxutils::load(src);
  run.styles_root = docxutils::_read_zip_xml(*run.doc.pkg, "word/styles.xml");
  run.styles_map = docxutils::styles_from_root(run.styles_root.get());
  run.numbering_root = docxutils::load_numbering_root(*run.doc.pkg);
  run.has_numbering_part = docxutils::has_related_part(*run.doc.pkg, "/relationships/numbering", "word/numbering.xml");
  setup_style_mode(run);
}

}  // namespace

HeadingPlan plan_heading_styles(const Json& profile, const docxutils::StyleTable& styles) {
  FixRun run;
  run.profile = profile;
  docxutils::normalize_heading_styles(run.profile);
  run.styles_map = styles;
  setup_style_mode(run);
  HeadingPlan plan;
  plan.style_for = std::move(run.style_for);
  plan.targets = std::move(run.targets);
  plan.template_exact = run.template_exact;
  plan.need_defs = std::move(run.need_defs);
  plan.generic_defs = std::move(run.generic_defs);
  return plan;
}

std::string HeadingPlan::target_for(const docxutils::OptStr& cur, int lvl,
                                    const docxutils::StyleTable& styles) const {
  // As the heading pass chooses (heading_body_pass.cpp): a level-4 heading takes the level-3
  // style; under the general rules a heading already in the paper's own heading style of its
  // level keeps it.
  std::string target_raw;
  if (auto it = style_for.find(lvl); it != style_for.end() && !it->second.empty())
    target_raw = it->second;
  else if (auto it3 = style_for.find(3); it3 != style_for.end())
    target_raw = it3->second;
  if (target_raw.empty()) return "";
  const int style_lvl = style_for.count(lvl) && !style_for.at(lvl).empty() ? lvl : 3;
  if (!template_exact && docxutils::non_empty(cur) && docxutils::heading_style_level(cur, &styles) == style_lvl)
    return *cur;
  if (auto t = targets.find(style_lvl); t != targets.end()) return t->second;
  return _resolve_heading_style(target_raw, styles, lvl);
}

FixStructure _fix_structure(const std::string& src, Json profile) {
  FixRun run;
  open_run(run, src, std::move(profile));
  setup_structure(run);
  return {run.first_chap, run.ref_start, run.body_end, run.reading.refs.entries.size()};
}

FixResult fix(const std::string& src, const std::string& dst, Json profile, bool add_comments,
              std::optional<std::string> author, std::optional<bool> three_line) {
  // The write reads the source while it creates the output, and the source must never change.
  if (src == dst || files::same_file(src, dst))
    throw Error("FixError", "输出文件不能与输入文件相同（" + dst + "）：输入文件从不改写，请另选输出路径。");

  FixRun run;
  run.dst = dst;
  run.add_comments = add_comments;
  run.author = std::move(author);
  run.three_line = three_line;
  open_run(run, src, std::move(profile));
  run.shown_src = FormatSource(run.styles_root.get(), run.doc.pkg.get(), &run.need_defs);
  setup_structure(run);

  // Passes, in their fixed order.
  soft_step("[图片归一化跳过] ", "图片归一化", [&] {
    ChangeList img = _normalize_images(*run.doc.root, run.index, run.profile, run.cover_paras, &run.shown_src);
    run.changes.insert(run.changes.end(), img.begin(), img.end());
  });
  run.suspected_small =
      _find_small_text_near_objects(*run.doc.root, run.body_sz, run.cap_targets, run.first_chap,
                                    run.body_end, run.tbl_ps, run.styles_map, run.heading_sids, &run.index);
  heading_body_pass(run);
  caption_pass(run);
  soft_step("[脚注格式跳过] ", "脚注格式", [&] { footnote_pass(run); });
  structural_pass(run);
  reference_pass(run);
  margins_step(run);
  {
    // Both edit body text only: the body's headings, titles, captions, equations and blank
    // lines, like its tables and text boxes, are passed over.
    const structure::Reading& rd = run.reading;
    ChangeList punct = _punctuation_pass(run.index, [&](std::size_t i) { return i < rd.size() && rd.body_text(i); });
    run.changes.insert(run.changes.end(), punct.begin(), punct.end());
    // What each paragraph's new style numbers is settled before the body's list numbers are
    // typed: the numbers typed are the ones the paragraphs showed.
    keep_numbers_and_outline(run);
    ChangeList numbering = _remove_numbering_pass(run.index, run.first_chap, run.body_end, run.not_body_text,
                                                  run.cap_targets, run.styles_after, run.heading_sids,
                                                  run.numbering_root.get());
    run.changes.insert(run.changes.end(), numbering.begin(), numbering.end());
  }
  three_line_step(run);

  if (run.add_comments) {
    _strip_our_comments(*run.doc.pkg, *run.doc.root, run.replacements, run.author);
    run.comment_count = _apply_comments(*run.doc.pkg, *run.doc.root, run.changes, run.replacements,
                                        run.author, &run.comments_written);
  }
  // The records are the result's from here on.
  FixResult result;
  split_changes(std::move(run.changes), result.applied, result.low_conf);
  run.replacements.set("word/document.xml", docxutils::to_doc_xml(*run.doc.root));
  inject_styles_step(run);

  // Only definitions that reached the output can make the headings feed a contents table;
  // outline levels the run set on headings themselves do so as well.
  for (const auto& [id, def] : run.need_defs.items()) {
    if (run.template_exact && run.generic_defs.count(id)) continue;
    if (text::contains(def, "outlineLvl")) run.has_outline = true;
  }
  if (run.style_inject_failed) run.has_outline = false;
  if (run.outlined_paras > 0) run.has_outline = true;

  docxutils::write_docx_files(src, dst, run.replacements);
  // The tree is what the written document part holds: a later step of the same command
  // that reads the output takes it rather than parsing the part again.
  docxutils::offer_document(dst, std::move(run.doc.root));
  if (run.comments_written.root)
    docxutils::offer_part(dst, run.comments_written.part_name, std::move(run.comments_written.root));
  comment_check_step(run, docxutils::comments_part_name(*run.doc.pkg));

  StyleInfo& si = result.style_info;
  if (run.template_exact && !run.style_inject_failed)
    for (const auto& [id, def] : run.need_defs.items())
      if (!run.generic_defs.count(id)) si.used_styles.push_back(id);
  std::sort(si.used_styles.begin(), si.used_styles.end());
  si.template_exact = run.template_exact;
  si.has_outline = run.has_outline;
  si.outline_headings = run.outline_headings && !run.style_inject_failed;
  si.tmpl_name = run.tmpl_name;
  si.already_ok = run.already_ok;
  si.comment_count = run.comment_count;
  si.style_inject_failed = run.style_inject_failed;
  result.skipped_residue = run.skipped_residue;
  result.tl_count = run.tl_count;
  // What the run gathered (the paragraph records and index, the text of the written part)
  // takes milliseconds to take apart, which the next step need not wait for.
  let_go(std::move(run));
  return result;
}

}  // namespace velmora::headings_fix
