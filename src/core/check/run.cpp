// The check run: one read of the paper, its statistics, the checks in their fixed order, and
// the merge of repeated findings.
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <iterator>

#include "base/parallel.h"
#include "base/regex.h"
#include "base/text.h"
#include "core/docx/paper_numbers.h"
#include "core/docx/values.h"
#include "core/check/format_checker.h"
#include "core/docx/headings.h"
#include "core/docx/list_numbers.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/docx/shown.h"
#include "core/fix/heading_plan.h"
#include "xml/parse.h"
#include "core/docx/styles.h"
#include "core/profile/format_profile.h"
#include "core/structure/structure.h"
#include "core/tables/three_line_table.h"

namespace velmora::format_checker {

int sev_order(std::string_view severity) {
  if (severity == "高") return 0;
  if (severity == "中") return 1;
  if (severity == "低") return 2;
  return 3;
}

std::string_view sev_icon(std::string_view severity) {
  if (severity == "高") return "🔴";
  if (severity == "中") return "🟡";
  if (severity == "低") return "🟢";
  if (severity == "info") return "ℹ️";
  return "";
}

void Counter::add(const std::string& key, int n) {
  auto [it, fresh] = index_.try_emplace(key, items_.size());
  if (fresh)
    items_.emplace_back(key, n);
  else
    items_[it->second].second += n;
}

int Counter::get(const std::string& key) const {
  auto it = index_.find(key);
  return it == index_.end() ? 0 : items_[it->second].second;
}

std::vector<std::pair<std::string, int>> Counter::most_common(std::size_t n) const {
  auto out = items_;
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (out.size() > n) out.resize(n);
  return out;
}

namespace {

// A heading style in Word's sense: the built-in heading styles whatever id the saving Word
// gave them, and any style with an outline level.
bool heading_styled(const ParagraphRecord& rec, const docxutils::StyleTable* styles) {
  if (rec.style && text::starts_with(*rec.style, "Heading")) return true;
  return docxutils::heading_style_level(rec.style, styles).has_value();
}

}  // namespace

std::optional<std::size_t> first_chapter(const std::vector<ParagraphRecord>& paras,
                                         const docxutils::StyleTable* styles) {
  return structure::read(paras, styles).first_chapter;
}

ref_reformat::RefListLocation locate_references(const std::vector<ParagraphRecord>& paras,
                                                const docxutils::StyleTable* styles) {
  return structure::read(paras, styles).refs;
}

std::optional<std::size_t> find_ref_start(const std::vector<ParagraphRecord>& paras,
                                          const docxutils::StyleTable* styles) {
  return locate_references(paras, styles).heading;
}

namespace {

struct StatTags {
  xml::Name r{docxutils::w("r")}, rpr{docxutils::w("rPr")}, fonts{docxutils::w("rFonts")},
      sz{docxutils::w("sz")}, tbl{docxutils::w("tbl")}, ea{docxutils::w("eastAsia")},
      val{docxutils::w("val")};
};

struct RunCounts {
  Counter font_c, sz_c;
  std::vector<xml::Element*> tables;
};

// `e` alone: the font and size it sets when it is a run, itself when it is a table.
void count_one(xml::Element* e, const StatTags& t, RunCounts& out) {
  if (e->tag == t.tbl) {
    out.tables.push_back(e);
  } else if (e->tag == t.r) {
    if (const xml::Element* rpr = e->find(t.rpr)) {
      if (const xml::Element* f = rpr->find(t.fonts)) {
        auto ea = f->get(t.ea);
        if (ea && !ea->empty()) out.font_c.add(*ea);
      }
      // A size no document Word saved holds is not written.
      if (const xml::Element* sz = rpr->find(t.sz))
        if (auto v = docxutils::paper_int(sz, t.val, docxutils::PaperNumber::Size)) out.sz_c.add(std::to_string(*v));
    }
  }
}

// `e` and its subtree, in document order.
void count_element(xml::Element* e, const StatTags& t, RunCounts& out) {
  count_one(e, t, out);
  for (std::size_t i = 0; i < e->child_count(); ++i) count_element(e->child(i), t, out);
}

void join_counts(RunCounts& part, Counter& font_c, Counter& sz_c, std::vector<xml::Element*>& tables) {
  for (const auto& [k, n] : part.font_c.items()) font_c.add(k, n);
  for (const auto& [k, n] : part.sz_c.items()) sz_c.add(k, n);
  tables.insert(tables.end(), part.tables.begin(), part.tables.end());
}

void walk_runs_and_tables(const xml::Element& root, Counter& font_c, Counter& sz_c,
                          std::vector<xml::Element*>& tables) {
  static const StatTags t;
  constexpr std::size_t kStretch = 64;  // children of a wide element per stretch
  for (std::size_t i = 0; i < root.child_count(); ++i) {
    xml::Element* c = root.child(i);
    const std::size_t n = c->child_count();
    if (n < 8 * kStretch) {
      RunCounts part;
      count_element(c, t, part);
      join_counts(part, font_c, sz_c, tables);
      continue;
    }
    RunCounts head;  // the wide element itself, before its children
    count_one(c, t, head);
    join_counts(head, font_c, sz_c, tables);
    std::vector<RunCounts> parts((n + kStretch - 1) / kStretch);
    for_chunks(n, kStretch, usable_cores(), [&](std::size_t k, std::size_t from, std::size_t to) {
      for (std::size_t j = from; j < to; ++j) count_element(c->child(j), t, parts[k]);
    });
    for (RunCounts& part : parts) join_counts(part, font_c, sz_c, tables);
  }
}

}  // namespace

PaperStats collect_stats(const std::vector<std::string>& member_names, const xml::Element& root,
                         const std::vector<ParagraphRecord>& paras,
                         std::optional<std::size_t> ref_start,
                         const docxutils::StyleTable* styles,
                         std::vector<xml::Element*>* tables) {
  // Where the list opens is the reading's to say, as for every other count.
  (void)ref_start;
  return collect_stats(member_names, root, paras, structure::read(paras, styles), styles, tables);
}

PaperStats collect_stats(const std::vector<std::string>& member_names, const xml::Element& root,
                         const std::vector<ParagraphRecord>& paras,
                         const structure::Reading& reading,
                         const docxutils::StyleTable* styles,
                         std::vector<xml::Element*>* tables, const docxutils::ShownStyles* shown) {
  PaperStats st;
  // One walk of the part serves the runs and the tables: on a long paper the walk itself,
  // not the work per element, is what costs, so a wide body is walked in stretches side by
  // side, each stretch counting on its own and the counts joined in document order.
  std::vector<xml::Element*> found;
  walk_runs_and_tables(root, st.font_c, st.sz_c, found);
  for (xml::Element* t : found) {
    st.tables.push_back(docxutils::table_borders(*t));
    if (tables) tables->push_back(t);
  }
  // Paragraphs are counted in stretches side by side (the heading test reads every text);
  // the counts are joined in document order, so the indent counter keeps its first-met order.
  struct ParaCounts {
    Counter firstline_c, body_sz_c;
    std::vector<std::pair<std::string, std::string>> body_fonts;  // (identity, name) per run
    int heading_styled = 0, heading_builtin = 0, heading_custom = 0, body_total = 0,
        body_no_indent = 0;
  };
  // The body text as Word shows it: every run that shows text counts with its font and size,
  // whatever level gives them, and a font under two names (SimHei, 黑体) is one font.
  const docxutils::ShownStyles no_styles;
  const docxutils::ShownStyles& view = shown ? *shown : no_styles;
  constexpr std::size_t kStretch = 256;
  std::vector<ParaCounts> parts((paras.size() + kStretch - 1) / kStretch);
  for_chunks(paras.size(), kStretch, usable_cores(), [&](std::size_t c, std::size_t from, std::size_t to) {
    ParaCounts& pc = parts[c];
    for (std::size_t i = from; i < to; ++i) {
      const ParagraphRecord& rec = paras[i];
      const auto& ppr = rec.pPr;
      docxutils::OptStr indent;
      if (docxutils::non_empty(ppr.firstLineChars))
        indent = ppr.firstLineChars;
      else if (ppr.firstLine)
        indent = ppr.firstLine;
      pc.firstline_c.add(indent ? *indent : "None");
      const bool styled = heading_styled(rec, styles);
      if (styled) ++pc.heading_styled;
      // Only the body's own headings count: contents lines, table cells and callouts that
      // read like numbered titles are none, and a heading Word numbers for its style is one.
      const structure::Para& para = reading[i];
      if (para.region == structure::Region::Body && para.kind == structure::Kind::Heading) {
        if (styled)
          ++pc.heading_builtin;
        else
          ++pc.heading_custom;
      }
      if (reading.body_text(i)) {
        ++pc.body_total;
        const docxutils::ShownPara sp = view.shown_para(rec);
        if (sp.special() != docxutils::SpecialIndent::FirstLine) ++pc.body_no_indent;
        for (const docxutils::ShownRun& r : sp.runs) {
          const std::string face = r.east_face();
          if (!face.empty()) pc.body_fonts.emplace_back(docxutils::font_identity(face), face);
          pc.body_sz_c.add(std::to_string(r.size()));
        }
      }
    }
  });
  std::unordered_map<std::string, std::string> font_names;
  for (const ParaCounts& pc : parts) {
    for (const auto& [k, n] : pc.firstline_c.items()) st.firstline_c.add(k, n);
    for (const auto& [id, face] : pc.body_fonts) {
      // A font counts under the first of its names met.
      auto [it, fresh] = font_names.try_emplace(id, face);
      st.body_font_c.add(it->second);
    }
    for (const auto& [k, n] : pc.body_sz_c.items()) st.body_sz_c.add(k, n);
    st.heading_styled += pc.heading_styled;
    st.heading_builtin += pc.heading_builtin;
    st.heading_custom += pc.heading_custom;
    st.body_total += pc.body_total;
    st.body_no_indent += pc.body_no_indent;
  }
  st.margins = docxutils::last_margins(root);
  for (const std::string& n : member_names)
    if (text::starts_with(n, "word/media/") && !text::ends_with(n, "/")) ++st.media;
  st.para_count = static_cast<int>(paras.size());
  return st;
}

namespace {

bool has_profile(const Json& profile) { return profile.is_object() && !profile.empty(); }

void append(Issues& dst, Issues src) {
  for (auto& i : src) dst.push_back(std::move(i));
}

}  // namespace

namespace {

// Tables as the three-line check is to judge them: as Word draws them, and only those a fix
// converts. A table's record holds the borders set on the table itself; cells often switch
// those off again (a grid whose every cell says left/right nil shows no vertical line) or
// draw them themselves (LibreOffice and WPS save a boxed table with borders on every cell and
// none on the table). So a judged data table counts as boxed exactly when the judgement finds
// a vertical line, and every other table (a cover form before the first chapter, a fill-in
// form, a one-column box, a table of one row) counts as none: reporting it would name a
// fault that no fix clears. `all_tables` are the part's w:tbl elements in document order, as
// collect_stats met them; `paras` and `reading` tell where the first chapter begins.
void _judge_verticals(std::vector<docxutils::TableBorderRecord>& tables,
                      const std::vector<xml::Element*>& all_tables, const xml::Element* styles_root,
                      const std::vector<ParagraphRecord>& paras, const structure::Reading& reading) {
  std::vector<int> drawn(tables.size(), 0);  // 0 no data table, 1 judged free of verticals, 2 boxed
  try {
    for (const auto& s : three_line_table::sample_table_lines(all_tables, styles_root))
      if (s.index && *s.index >= 1 && static_cast<std::size_t>(*s.index) <= drawn.size())
        drawn[static_cast<std::size_t>(*s.index) - 1] = s.cols <= 1 ? 0 : s.has_vertical ? 2 : 1;
  } catch (const std::exception&) {
    return;  // without the judgement the records stand as they are
  }
  // The fix sets aside the tables up to the first chapter heading (all of them without one).
  std::unordered_map<const xml::Element*, std::size_t> at;
  for (std::size_t i = 0; i < paras.size() && !tables.empty(); ++i)
    if (paras[i].in_table) at.emplace(paras[i].elem, i);
  const xml::Name p_tag = docxutils::w("p");
  for (std::size_t i = 0; i < tables.size() && i < all_tables.size(); ++i) {
    const xml::Element* first = all_tables[i]->find_descendant(p_tag);
    const auto it = first ? at.find(first) : at.end();
    const bool before_body = !reading.first_chapter || it == at.end() || it->second <= *reading.first_chapter;
    if (before_body) drawn[i] = 0;
    if (drawn[i] == 2) {
      if (!tables[i].left && !tables[i].right && !tables[i].insideV) tables[i].insideV = "single";
      continue;
    }
    tables[i].left.reset();
    tables[i].right.reset();
    tables[i].insideV.reset();
  }
}

}  // namespace

struct PaperViews::Held {
  docxutils::ShownStyles paper;
  headings_fix::HeadingPlan plan;
  std::optional<docxutils::ShownStyles> fixed;
};

PaperViews::PaperViews(const xml::Element* styles_root, const xml::Element* theme_root,
                       const docxutils::StyleTable& styles, const Json& profile)
    : held_(std::make_unique<Held>()) {
  held_->paper = docxutils::ShownStyles(styles_root, theme_root);
  views_.paper = &held_->paper;
  if (!has_profile(profile)) return;
  // As a fix leaves the paragraphs it does not rewrite: the paper's styles with the heading
  // definitions the fix writes. A profile whose definitions a fix cannot take (text that is
  // not XML) makes the fix fail; the check then files its findings as they are.
  try {
    held_->plan = headings_fix::plan_heading_styles(profile, styles);
  } catch (const std::exception&) {
    return;
  }
  std::vector<std::unique_ptr<xml::Element>> defs;
  std::vector<std::pair<std::string, const xml::Element*>> replacing;
  for (const auto& [id, text] : held_->plan.need_defs.items()) {
    try {
      docxutils::reg_ns();
      std::unique_ptr<xml::Element> el = xml::parse(text, "样式定义");
      if (el && el->tag == docxutils::w("style")) {
        replacing.emplace_back(id, el.get());
        defs.push_back(std::move(el));
      }
    } catch (const std::exception&) {
      // a definition that does not read is not written by the fix either
    }
  }
  held_->fixed.emplace(styles_root, theme_root, replacing);
  views_.fixed = &*held_->fixed;
  views_.plan = &held_->plan;
}

PaperViews::~PaperViews() = default;

Issues manual_items(const Diagnosis& d) {
  Issues out = _split_issues(d.all_issues).second;
  // The structural pages are the author's to lay out: what their check finds is manual work.
  for (const FormatIssue& is : d.struct_issues)
    if (is.severity != "info") out.push_back({is.severity, is.message, true});
  return out;
}

Diagnosis _diagnose(const std::string& path, const Json& profile) {
  docxutils::Loaded doc = docxutils::load(path);
  // The records and the style part are read side by side: neither needs the other.
  std::vector<ParagraphRecord> paras;
  docxutils::StyleTable styles;
  std::unique_ptr<xml::Element> styles_root;
  // A styles part that cannot be read is the fixer's failure too: the check says so rather
  // than report on a paper whose styles it could not see. One whose values the effective
  // sizes and fonts cannot follow costs only those.
  bool styles_broken = false, styles_read = false;
  std::unique_ptr<xml::Element> theme_root;
  const std::function<void()> first[] = {
      [&] { paras = docxutils::paragraphs(*doc.root); },
      [&] {
        styles_root = docxutils::_read_zip_xml(*doc.pkg, "word/styles.xml");
        styles = docxutils::styles_from_root(styles_root.get());
        styles_read = true;
        theme_root = docxutils::load_theme_root(*doc.pkg);
      }};
  side_by_side(first, 2);
  const bool prof = has_profile(profile);
  const PaperViews paper_views(styles_root.get(), theme_root.get(), styles, profile);
  const ShownViews& views = paper_views.views();
  // The effective sizes and fonts and the paper's structure read different fields of the
  // records, so they too are found side by side.
  auto reading = std::make_shared<structure::Reading>();
  const std::function<void()> second[] = {
      [&] {
        if (styles_broken) return;
        try {
          docxutils::effective_text_props(paras, styles);
        } catch (const std::exception&) {
          styles_broken = true;
        }
      },
      [&] {
        // Headings Word numbers as list paragraphs are read with their numbers.
        const auto numbering = docxutils::load_numbering_root(*doc.pkg);
        *reading = structure::read(paras, styles_read ? &styles : nullptr, numbering.get());
      }};
  side_by_side(second, 2);
  if (styles_broken)
    for (auto& p : paras) p.eff_sz.clear(), p.eff_font.clear();
  Diagnosis d;
  std::vector<xml::Element*> all_tables;
  d.st = collect_stats(doc.pkg->names(), *doc.root, paras, *reading, &styles, &all_tables, views.paper);
  _judge_verticals(d.st.tables, all_tables, styles_root.get(), paras, *reading);
  doc.pkg.reset();

  // The checks that read every paragraph only read, so they run side by side; their findings
  // join in the fixed order.
  Issues headings, punct, elsewhere, references, captions, templ;
  const std::function<void()> heavy[] = {
      [&] { headings = check_headings(paras, *reading); },
      [&] {
        punct = check_punct(paras, *reading);
        elsewhere = check_punct_elsewhere(paras, *reading);
      },
      [&] { d.struct_issues = check_structural_pages(paras, d.st, *reading); },
      [&] {
        if (!prof) return;
        std::optional<std::vector<bool>> kept;
        templ = template_driven_checks(paras, d.st, profile, *reading, &styles, [&](std::size_t i) {
          if (!kept) kept = kept_beside_objects(*doc.root, paras, *reading, profile, styles);
          return i < kept->size() && (*kept)[i];
        }, &views);
      },
      [&] {
        references = check_references(reading->refs);
        captions = check_captions(paras, d.st.tables.size(), *reading);
      }};
  side_by_side(heavy, paras.size() >= 2048 ? usable_cores() : 1);
  Issues found;
  append(found, std::move(headings));
  if (!prof) append(found, check_heading_styles(d.st));
  {
    // Where the school's template shows no three-line tables, a fix converts tables only when
    // asked: the window's box (ticked unless the template's tables are boxed) or --three-line.
    // The note says so, true on either road.
    Issues tables = check_three_line(d.st.tables);
    if (format_profile::three_line_verdict(profile) != true)
      for (FormatIssue& is : tables) {
        is.manual = true;
        is.message += "（学校模板未要求三线表，一键修正仅在选择转为三线表时改动表格框线：窗口中勾选“表格转为学术三线表”，"
                      "或命令行加 --three-line）";
      }
    append(found, std::move(tables));
  }
  if (!prof) {
    // The variety of the body text, the text a fix brings to one font and size.
    append(found, check_fonts(d.st.body_font_c));
    append(found, check_sizes(d.st.body_sz_c));
    append(found, check_indent(d.st.body_total, d.st.body_no_indent));
    append(found, check_margins(d.st.margins));
  }
  append(found, std::move(punct));
  append(found, std::move(elsewhere));
  append(found, std::move(references));
  append(found, std::move(captions));
  if (prof) append(found, std::move(templ));

  d.all_issues = _merge_similar_issues(found);
  std::stable_sort(d.all_issues.begin(), d.all_issues.end(),
                   [](const FormatIssue& a, const FormatIssue& b) {
                     return sev_order(a.severity) < sev_order(b.severity);
                   });
  // The check only reads the tree: tree and records go to the next step that reads the file.
  // A reading made with the package's own styles is the one the reference step would make of
  // the same records.
  std::shared_ptr<const structure::Reading> handed;
  if (styles_read) handed = std::move(reading);
  docxutils::give_back(std::move(doc), std::move(paras), std::move(handed));
  return d;
}

Issues collect_manual_items(const std::string& path, const Json& profile) {
  try {
    return manual_items(_diagnose(path, profile));
  } catch (...) {
    // The fix reports go on without manual items for a paper that cannot be checked.
    return {};
  }
}

}  // namespace velmora::format_checker
