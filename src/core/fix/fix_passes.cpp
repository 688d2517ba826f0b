// The passes after headings and body: captions, notes and footnotes; the structural pages;
// the reference list. Each formats paragraphs the set-up located and records every change.
#include <iostream>

#include "base/error.h"
#include "base/text.h"
#include "core/docx/headings.h"
#include "core/docx/paper_numbers.h"
#include "core/docx/package.h"
#include "core/docx/values.h"
#include "core/fix/fix_run.h"
#include "core/fix/para_tests.h"
#include "core/fix/primitives.h"
#include "core/fix/ref_tiers.h"
#include "core/profile/format_profile.h"
#include "xml/serialize.h"

namespace velmora::headings_fix {

using docxutils::w;

namespace {

// The label of a record for a paragraph after the reference list whose leftover hanging
// indent was removed.
const std::string LEGACY_HANGING_NOTE = "参考文献表后的段落（清除旧版本留下的悬挂缩进）";

bool has_profile(const FixRun& run) { return run.profile.is_object() && !run.profile.empty(); }

const Json& spec_of(const Json& levels, const std::string& key) {
  return format_profile::object_member(levels, key);
}

ChangeRecord make_record(const std::string& kind, const std::string& txt, std::size_t len,
                         std::string old, std::string nw, double conf, xml::Element* p) {
  ChangeRecord r;
  r.kind = kind;
  r.text = text::left(txt, len);
  r.level = 0;
  r.old = std::move(old);
  r.new_ = nw;
  r.new_name = std::move(nw);
  r.conf = conf;
  r._para = p;
  return r;
}

// Contents material: the paragraph at `idx` of paras_list.
bool is_toc_para(const FixRun& run, std::size_t idx, bool with_heading_sids) {
  const docxutils::OptStr sid = _cur_style_id(run.paras_list[idx]);
  return (with_heading_sids ? _is_toc_style(sid, run.styles_map, run.heading_sids)
                            : _is_toc_style(sid, run.styles_map)) ||
         run.index.toc_field(idx);
}

}  // namespace

bool format_para(FixRun& run, xml::Element* p, const Json& spec, const std::string& kind,
                 std::size_t excerpt_len, double conf, RunRole role) {
  // A title's bold is judged on the styles the output has: a style a fix replaces shows the
  // replacing definition's bold from then on.
  const RunScope scope = role == RunRole::title ? title_runs(run.styles_after) : body_runs();
  const docxutils::ShownStyles* shown = &run.shown_src.styles();
  if (!_para_needs_fix(p, spec, scope, shown)) return false;
  const ShownFormat before = shown_format(*p, run.shown_src);
  _format_runs(p, spec, scope);
  _set_para_format(p, spec, std::nullopt, shown);
  const std::string txt = text::strip(_text_of(p));
  ChangeRecord r = make_record(kind, txt, excerpt_len, "", "", conf, p);
  record_shown(r, before, *p, run.shown_src, &spec);
  run.changes.push_back(std::move(r));
  return true;
}

// --- captions, notes, footnotes ---------------------------------------------------------

void caption_pass(FixRun& run) {
  if (!has_profile(run)) return;
  const Json& levels = format_profile::object_member(run.profile, "levels");
  for (std::size_t idx = 0; idx < run.paras_list.size(); ++idx) {
    xml::Element* p = run.paras_list[idx];
    if (run.tbl_ps.count(p)) continue;
    auto it = run.cap_targets.find(p);
    if (it == run.cap_targets.end()) continue;
    const Json& spec = spec_of(levels, it->second.cat);
    if (spec.empty()) continue;
    if (!run.in_body(idx)) continue;
    const std::string& kind = it->second.kind;
    if ((kind == "figure_caption" || kind == "figure_note") && text::length(run.texts[idx]) > 60) continue;
    if (run.index.image(idx)) continue;
    // A caption is its figure's or table's title; a note is text.
    const bool caption = kind == "figure_caption" || kind == "table_caption";
    format_para(run, p, spec, kind, 50, 0.9, caption ? RunRole::title : RunRole::body);
  }
}

void footnote_pass(FixRun& run) {
  if (!has_profile(run)) return;
  const Json& spec = spec_of(format_profile::object_member(run.profile, "levels"), "footnote");
  if (spec.empty() || !run.doc.pkg->has("word/footnotes.xml")) return;
  // The footnotes part is edited on its own tree and stored only when every footnote was
  // written, so a failure leaves the part as the source has it.
  std::unique_ptr<xml::Element> root = docxutils::_read_zip_xml(*run.doc.pkg, "word/footnotes.xml");
  if (!root) return;
  int counted = 0;
  for (xml::Element* note : root->findall(w("footnote"))) {
    // Separator and continuation notes draw the footnote rule itself: never formatted.
    if (note->has(w("type"))) continue;
    for (xml::Element* p : note->descendants(w("p"))) {
      const docxutils::OptStr sid = _cur_style_id(p);
      if (sid && (*sid == "FootnoteTextSeparator" || *sid == "FootnoteContinuationSeparator")) continue;
      if (_para_needs_fix(p, spec, body_runs(), &run.shown_src.styles()) && !_has_image(p)) {
        _format_runs(p, spec, body_runs());
        _set_para_format(p, spec, std::nullopt, &run.shown_src.styles());
        ++counted;
      }
    }
  }
  if (counted > 0) run.replacements.set("word/footnotes.xml", docxutils::to_doc_xml(*root));
}

// --- structural pages -------------------------------------------------------------------

namespace {

const std::vector<std::string> STRUCT_CATS = {"abstract", "keywords", "en_abstract",
                                              "en_keywords", "ack", "appendix"};

bool is_front(const std::string& cat) {
  return cat == "abstract" || cat == "keywords" || cat == "en_abstract" || cat == "en_keywords";
}

// The most characters a closing line of the acknowledgement (a signature, a date) holds.
constexpr std::size_t CLOSING_LINE_CHARS = 20;

// The alignment a paragraph shows, in the fixer's vocabulary ("left" where Word shows it).
std::string shown_align(const FixRun& run, const xml::Element& p) {
  const std::string jc = run.shown_src.styles().shown_para(p).jc;
  return docxutils::jc_as_align(jc.empty() ? "left" : jc);
}

// The title of a section that follows the acknowledgement without being a title the stop rule
// knows (作者简历 in a heading style, say): the acknowledgement's own text ends before it.
bool next_section_title(const FixRun& run, std::size_t j) {
  using structure::Kind;
  const Kind k = j < run.reading.size() ? run.reading.kind(j) : Kind::Text;
  return k == Kind::Title || k == Kind::Heading || k == Kind::RefHeading ||
         _is_heading_para(*run.paras_list[j], run.styles_map, run.heading_sids);
}

// The acknowledgement's closing lines: the short lines set right or centred that end its text,
// after some of it. Formatting them like the text would move a signature to the left margin
// and indent it.
void find_closing_lines(const FixRun& run, StructPage& st) {
  std::size_t end = st.body.size();
  for (std::size_t k = 1; k < st.body.size(); ++k)
    if (next_section_title(run, st.body[k])) {
      end = k;
      break;
    }
  std::size_t from = end;
  while (from > 1) {
    const std::size_t j = st.body[from - 1];
    if (text::length(run.texts[j]) > CLOSING_LINE_CHARS) break;
    const std::string align = shown_align(run, *run.paras_list[j]);
    if (align != "right" && align != "center") break;
    --from;
  }
  st.closing_from = from;
  st.closing_to = end;
}

// The acknowledgement's requirement for a closing line: everything but where the line stands.
Json closing_line_spec(const FixRun& run, const Json& spec, const xml::Element& p) {
  Json out = spec;
  for (const char* key : {"indent_type", "indent_chars", "hanging_chars", "hanging_cm", "hanging_tiers"})
    out.erase(key);
  // The paragraph writer writes the alignment anew; it writes the line's own.
  out["align"] = shown_align(run, p);
  return out;
}

}  // namespace

void plan_structural_pages(FixRun& run) {
  if (!has_profile(run)) return;
  const Json& levels = format_profile::member(run.profile, "levels");
  if (!levels.is_object() || levels.empty()) return;
  std::map<std::string, Json> specs;
  for (const std::string& cat : STRUCT_CATS) {
    const Json& s = spec_of(levels, cat);
    if (!s.empty()) specs[cat] = s;
  }
  if (specs.empty()) return;

  bool seen_en = false;
  for (std::size_t i = 0; i < run.paras_list.size(); ++i) {
    xml::Element* p = run.paras_list[i];
    if (run.tbl_ps.count(p) || run.textbox_ps.count(p)) continue;
    if (is_toc_para(run, i, false)) continue;
    const std::string& t = run.texts[i];
    if (t.empty()) continue;
    const auto cat = docxutils::classify_structural_title(t, seen_en);
    if (!cat) continue;
    if (*cat == "en_abstract") seen_en = true;
    // A title word Word numbers as an item of a list ("（八）致谢") is that list's item.
    if (i < run.reading.size() && run.reading.kind(i) == structure::Kind::ListItem) continue;
    auto sp = specs.find(*cat);
    if (sp == specs.end()) continue;
    // Front pages stand before the first chapter; acknowledgements and appendices after the
    // body, before the reference list or after it.
    const std::optional<std::size_t> back_from = run.body_end ? run.body_end : run.ref_start;
    if (is_front(*cat) ? (run.first_chap && i >= *run.first_chap) : (back_from && i < *back_from))
      continue;
    run.struct_pages.push_back({i, *cat, sp->second, p, {}});
  }

  for (std::size_t k = 0; k < run.struct_pages.size(); ++k) {
    StructPage& st = run.struct_pages[k];
    if (!spec_of(levels, st.cat + "_title").empty() || st.cat == "appendix") run.struct_owned.insert(st.p);
    if (st.cat == "appendix" || st.cat == "keywords" || st.cat == "en_keywords") continue;
    // The body runs to the next title found, or for the front matter to the first chapter.
    const bool has_next = k + 1 < run.struct_pages.size();
    const std::size_t next = has_next ? run.struct_pages[k + 1].idx : 0;
    std::size_t end = run.paras_list.size();
    if (has_next) end = next;
    else if (st.cat != "ack" && run.first_chap) end = *run.first_chap;
    if (st.cat != "ack" && run.first_chap && end > *run.first_chap) end = *run.first_chap;
    for (std::size_t j = st.idx + 1; j < end; ++j) {
      xml::Element* cp = run.paras_list[j];
      if (run.tbl_ps.count(cp) || run.textbox_ps.count(cp)) continue;
      if (is_toc_para(run, j, false)) continue;
      const std::string& t = run.texts[j];
      if (t.empty() || run.index.image(j)) continue;
      const auto lv = docxutils::detect_heading(t).level;
      // Any structural title ends a page's body, the contents title among them: the body of
      // the last abstract before the contents page is not the contents page.
      if ((lv && *lv >= 1 && *lv <= 6) || docxutils::is_reference_heading(t) ||
          docxutils::classify_structural_title(t, false) || docxutils::is_structural_title(t) ||
          _is_keywords_line(t))
        break;
      st.body.push_back(j);
      run.struct_owned.insert(cp);
    }
    if (st.cat == "ack") find_closing_lines(run, st);
  }
}

void structural_pass(FixRun& run) {
  if (!has_profile(run)) return;
  const Json& levels = format_profile::member(run.profile, "levels");
  if (!levels.is_object() || levels.empty()) return;
  if (run.add_comments)
    for (std::size_t i = 0; i < run.paras_list.size(); ++i) {
      xml::Element* p = run.paras_list[i];
      if (run.tbl_ps.count(p)) continue;
      const std::string& t = run.texts[i];
      if (!t.empty() && _is_keywords_line(t))
        run.changes.push_back(make_record("keywords_note", t, 50, "", "", 0.9, p));
    }
  for (const StructPage& st : run.struct_pages) {
    const Json& title_spec = spec_of(levels, st.cat + "_title");
    // The keywords title is the label of the keywords that follow: its bold is the author's.
    const bool keywords = st.cat == "keywords" || st.cat == "en_keywords";
    if (!title_spec.empty())
      format_para(run, st.p, title_spec, "structural_title", 50, 0.9, keywords ? RunRole::body : RunRole::title);
    if (st.cat == "appendix") {
      run.changes.push_back(make_record("appendix_note", run.texts[st.idx], 50, "", "", 0.9, st.p));
      continue;
    }
    for (std::size_t k = 0; k < st.body.size(); ++k) {
      xml::Element* p = run.paras_list[st.body[k]];
      const bool closing = k >= st.closing_from && k < st.closing_to;
      const Json spec = closing ? closing_line_spec(run, st.spec, *p) : st.spec;
      format_para(run, p, spec, "structural", 50, 0.9, RunRole::body);
    }
  }
}

// --- reference list ---------------------------------------------------------------------

namespace {

// Removes a hanging indent of the form an earlier release wrote after the list: w:hanging
// together with a w:left of the same value (and the same pair in characters). Every other
// indent of the paragraph stays; an emptied w:ind goes. True when something was removed.
bool remove_legacy_hanging(xml::Element* p) {
  xml::Element* ppr = p->find(w("pPr"));
  xml::Element* ind = ppr ? ppr->find(w("ind")) : nullptr;
  if (ind == nullptr) return false;
  bool removed = false;
  auto pair = [&](const char* hanging, const char* left, bool chars) {
    using docxutils::PaperNumber;
    auto hv = docxutils::paper_int(ind, w(hanging), chars ? PaperNumber::IndentChars : PaperNumber::Indent);
    auto lv = docxutils::paper_int(ind, w(left), chars ? PaperNumber::SideIndentChars : PaperNumber::SideIndent);
    if (!hv || !lv || *hv != *lv) return;
    ind->remove_attr(w(hanging));
    ind->remove_attr(w(left));
    removed = true;
  };
  pair("hanging", "left", false);
  pair("hangingChars", "leftChars", true);
  if (removed && ind->attrs.empty() && ind->child_count() == 0) ppr->remove(ind);
  return removed;
}

}  // namespace

void reference_pass(FixRun& run) {
  if (!has_profile(run) || !run.ref_start) return;
  const Json& levels = format_profile::object_member(run.profile, "levels");
  const Json& heading_spec = spec_of(levels, "reference_heading");
  const Json& entry_spec = spec_of(levels, "reference");
  const ref_reformat::RefListLocation& loc = run.ref_list();
  const std::size_t head = *run.ref_start;

  xml::Element* hp = run.paras_list[head];
  if (!heading_spec.empty() && !run.index.image(head))
    format_para(run, hp, heading_spec, "reference_heading", 50, 0.95, RunRole::title);

  // Entries: the paragraphs the locator gives the list, numbered by hand or by Word. The
  // hanging indent follows the width of the entry's number; for a list numbered by Word the
  // number is its position, since the text carries none.
  std::unordered_map<std::size_t, long long> entry_num;
  for (const auto& e : loc.entries) {
    entry_num[e.index] = e.entry.num;
    for (std::size_t c : e.continuation_indices) entry_num[c] = e.entry.num;
  }
  ParaSet formatted;
  if (!entry_spec.empty()) {
    for (std::size_t j = loc.start; j < loc.end && j < run.paras_list.size(); ++j) {
      xml::Element* p = run.paras_list[j];
      if (run.tbl_ps.count(p) || run.textbox_ps.count(p)) continue;
      const std::string& t = run.texts[j];
      if (t.empty() || is_toc_para(run, j, true) || run.index.image(j)) continue;
      auto num = entry_num.find(j);
      const std::string numbered = num != entry_num.end() && loc.auto_numbered
                                       ? "[" + std::to_string(num->second) + "] " + t
                                       : t;
      const Json spec = _ref_entry_spec_for_text(numbered, entry_spec);
      formatted.insert(p);
      format_para(run, p, spec, "reference", 50, 0.95, RunRole::body);
    }
  }

  // Leftover hanging indents after the list, from the same end the entries stop at.
  if (!loc.closed_by) return;
  for (std::size_t j = loc.end; j < run.paras_list.size(); ++j) {
    xml::Element* p = run.paras_list[j];
    if (run.tbl_ps.count(p) || formatted.count(p)) continue;
    // A blank line or a page break shows no indent and is left as it is.
    if (run.reading.kind(j) == structure::Kind::Blank) continue;
    const xml::Element* ppr = p->find(w("pPr"));
    const xml::Element* ind = ppr ? ppr->find(w("ind")) : nullptr;
    if (ind == nullptr || !(ind->has(w("hanging")) || ind->has(w("hangingChars")))) continue;
    const ShownFormat before = shown_format(*p, run.shown_src);
    if (remove_legacy_hanging(p)) {
      ChangeRecord r = make_record("reference", run.texts[j], 50, "", "", 0.9, p);
      r.note = LEGACY_HANGING_NOTE;
      record_shown(r, before, *p, run.shown_src);
      run.changes.push_back(std::move(r));
    }
  }
}

}  // namespace velmora::headings_fix
