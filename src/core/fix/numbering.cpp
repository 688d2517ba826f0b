#include "core/fix/numbering.h"

#include <memory>
#include <unordered_set>
#include <vector>

#include "base/text.h"
#include "core/docx/headings.h"
#include "core/docx/list_numbers.h"
#include "core/docx/package.h"
#include "core/docx/styles.h"
#include "core/fix/para_access.h"
#include "core/fix/para_tests.h"

namespace velmora::headings_fix {

using docxutils::w;

namespace {

bool in_text_box(const xml::Element* p) {
  static const xml::Name txbx = w("txbxContent");
  for (const xml::Element* e = p->parent(); e; e = e->parent())
    if (e->tag == txbx) return true;
  return false;
}

// The first w:t of the paragraph's own runs (never one of a text box anchored in it).
xml::Element* first_own_text(xml::Element* e) {
  static const xml::Name txbx = w("txbxContent"), r = w("r"), t = w("t");
  for (std::size_t i = 0; i < e->child_count(); ++i) {
    xml::Element* c = e->child(i);
    if (c->tag == txbx) continue;
    if (c->tag == t && e->tag == r) return c;
    if (c->child_count())
      if (xml::Element* found = first_own_text(c)) return found;
  }
  return nullptr;
}

// A paragraph the pass takes its numbering from, and how: its own numbering reference is
// removed, or, where its style numbers it too, replaced by one that switches numbering off
// (numId 0), so that the style's number does not take its place.
struct Candidate {
  std::size_t idx = 0;
  xml::Element* ppr = nullptr;
  std::optional<docxutils::ListLabel> label;  // none: the reference showed no number
  xml::Element* text = nullptr;               // the w:t the number is typed into
  bool switch_off = false;
  std::unique_ptr<xml::Element> taken;  // the reference removed, kept to put it back
  std::size_t pos = 0;                  // where it stood in the w:pPr
  xml::Element* written = nullptr;      // the numId-0 reference written instead
};

void take_numbering(Candidate& c, xml::Element* num) {
  c.pos = static_cast<std::size_t>(c.ppr->index_of(num));
  c.taken = c.ppr->take(num);
  if (!c.switch_off) return;
  c.written = c.ppr->insert(c.pos, w("numPr"));
  c.written->append(w("numId"))->set(w("val"), "0");
}

void put_back(Candidate& c) {
  if (c.written) c.ppr->remove(c.written);
  c.ppr->insert(c.pos, std::move(c.taken));
}

}  // namespace

ChangeList _remove_numbering_pass(xml::Element& root, std::optional<std::size_t> first_chap,
                                  std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                                  const CapTargets& cap_targets,
                                  const docxutils::StyleTable& styles_map,
                                  const std::set<std::string>& heading_sids,
                                  const xml::Element* numbering_root) {
  return _remove_numbering_pass(ParaIndex(root), first_chap, ref_start, tbl_ps, cap_targets,
                                styles_map, heading_sids, numbering_root);
}

ChangeList _remove_numbering_pass(const ParaIndex& index, std::optional<std::size_t> first_chap,
                                  std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                                  const CapTargets& cap_targets,
                                  const docxutils::StyleTable& styles_map,
                                  const std::set<std::string>& heading_sids,
                                  const xml::Element* numbering_root) {
  static const xml::Name ppr_tag{w("pPr")}, num_tag{w("numPr")}, id_tag{w("numId")}, val{w("val")};
  if (!first_chap) return {};
  std::vector<Candidate> cands;
  std::vector<xml::Element*> nums;  // each candidate's own numbering reference
  // Every test below is a plain filter: the cheap position and numPr tests go first so that
  // the text of the many other paragraphs is never built.
  for (std::size_t idx = *first_chap + 1; idx < index.size() && !(ref_start && idx >= *ref_start); ++idx) {
    xml::Element* p = index[idx];
    xml::Element* ppr = p->find(ppr_tag);
    if (ppr == nullptr) continue;
    xml::Element* num = ppr->find(num_tag);
    if (num == nullptr) continue;
    if (tbl_ps.count(p) || index.image(idx) || in_text_box(p)) continue;
    const std::string t = text::strip(_text_of(p));
    // A blank numbered line shows its number alone; typed, it would no longer be blank.
    if (t.empty()) continue;
    if (docxutils::is_toc_residue(t) || index.toc_field(idx) ||
        _is_toc_style(_cur_style_id(p), styles_map, heading_sids) || docxutils::is_structural_title(t))
      continue;
    if (cap_targets.count(p)) continue;
    if (_is_heading_para(*p, styles_map, heading_sids)) continue;
    Candidate& c = cands.emplace_back();
    c.idx = idx;
    c.ppr = ppr;
    c.text = first_own_text(p);
    nums.push_back(num);
  }
  if (cands.empty()) return {};

  // What every paragraph shows now, and which candidates can give up their numbering: one
  // whose number cannot be typed keeps it, and one that switches numbering off (numId 0)
  // keeps that where its style would number it.
  const auto before = docxutils::list_labels(index.paras(), numbering_root, styles_map);
  std::vector<Candidate> taken;
  for (std::size_t c = 0; c < cands.size(); ++c) {
    Candidate& cand = cands[c];
    const xml::Element* p = index[cand.idx];
    const xml::Element* id = nums[c]->find(id_tag);
    const bool off = id && text::strip(id->get_or(val)) == "0";
    const bool styled =
        docxutils::is_list_numbered(std::nullopt, _cur_style_id(p).value_or("Normal"), &styles_map);
    if (off) {
      if (styled) continue;
    } else {
      if (!before[cand.idx] || !cand.text) continue;
      cand.label = before[cand.idx];
      cand.switch_off = styled;
    }
    take_numbering(cand, nums[c]);
    taken.push_back(std::move(cand));
  }
  if (taken.empty()) return {};

  // Word counts every paragraph of a list, so a list item that keeps its numbering (a
  // heading, a table cell, one numbered by its style) after items that became plain text
  // would count anew. Such a list stays a list, all of it.
  const auto after = docxutils::list_labels(index.paras(), numbering_root, styles_map);
  std::unordered_set<std::string> disturbed;
  {
    std::unordered_set<std::size_t> changed;
    for (const Candidate& c : taken) changed.insert(c.idx);
    for (std::size_t i = 0; i < index.size(); ++i) {
      if (changed.count(i) || before[i] == after[i]) continue;
      if (before[i]) disturbed.insert(before[i]->abstract_id);
      if (after[i]) disturbed.insert(after[i]->abstract_id);
    }
  }

  ChangeList out;
  for (Candidate& c : taken) {
    if (c.label && disturbed.count(c.label->abstract_id)) {
      put_back(c);
      continue;
    }
    xml::Element* p = index[c.idx];
    const bool typed = c.label && !c.label->number.empty();
    if (typed) c.text->text = c.label->text() + c.text->text;
    const std::string t = text::strip(_text_of(p));
    ChangeRecord rec;
    rec.kind = "numbering";
    rec.text = text::left(t, 40);
    rec.level = 0;
    // The number is named as the student saw it; a reference that showed no number is
    // not called a number.
    if (typed) {
      rec.old = "Word 自动编号“" + c.label->number + "”";
      rec.new_ = "键入的文字“" + c.label->number + "”（编号照旧显示）";
    } else {
      rec.old = "自动编号设置（未显示编号）";
      rec.new_ = "普通段落（显示效果未变）";
    }
    rec.new_name = rec.new_;
    rec.conf = 0.95;
    rec._para = p;
    if (typed) rec.note = c.label->number;
    out.push_back(std::move(rec));
  }
  return out;
}

}  // namespace velmora::headings_fix
