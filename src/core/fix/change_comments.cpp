/*
 * Writes Word comments for change records and takes out those an earlier run left. Both halves
 * rest on the author name: comments are written under the base, or the base plus a middle dot and
 * suffix for hints, and is_ours recognises both forms, so adding and stripping must be given the
 * same author. Stripping has to come first, because the duplicate test for hints looks at the
 * reference marks still in the paragraph. The changed comments part goes into the replacements,
 * while the marks are set and removed directly in the paragraph tree.
 */
#include "core/fix/change_comments.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/parallel.h"
#include "base/text.h"
#include "core/docx/comments.h"

namespace velmora::headings_fix {

using docxutils::w;

namespace {

std::string base_author(const std::optional<std::string>& author) {
  return author && !author->empty() ? *author : docxutils::PRODUCT_NAME;
}

// The dot is part of the prefix, so with base "Editor" the author "Editor·提示" matches but
// "Editor2" does not, and that person's comments survive the strip.
bool is_ours(const xml::Element& comment, const std::string& base) {
  const std::string a = comment.get_or(w("author"));
  return a == base || text::starts_with(a, base + "\u00B7");
}

// The source's comments part, or null when it is missing or does not read.
std::unique_ptr<xml::Element> source_comments(const docxutils::Package& z) {
  try {
    return docxutils::_read_zip_xml(z, docxutils::comments_part_name(z));
  } catch (const Error&) {
    return nullptr;
  }
}

// `new_name` if given, else `new`, else "".
std::string shown_new(const ChangeRecord& c) { return !c.new_name.empty() ? c.new_name : c.new_; }

}  // namespace

bool is_hint_kind(const std::string& kind) {
  return text::ends_with(kind, "_note") || kind == "suspected_caption";
}

// The texts are fixed words with at most one slot: tools pick the tool's comments out by
// them, and the duplicate test of the hints compares them. What exactly changed stands in
// the change reports' before and after columns.
std::string _comment_text_for_change(const ChangeRecord& c) {
  const std::string& k = c.kind;
  if (k == "heading")
    // A heading the template's comment puts outside Word's outline feeds no table of
    // contents: the comment does not promise one.
    return "标题样式：" + (c.old.empty() ? std::string("（无样式）") : c.old) + " → " + shown_new(c) +
           (c.off_outline ? "" : "，套样式后可生成目录");
  if (k == "body") return "正文格式：按模板统一字体/字号/缩进/行距";
  if (k == "image") return "图片处理：" + shown_new(c);
  if (k == "reference") return "参考文献条目：" + shown_new(c);
  if (k == "reference_heading") return "参考文献标题：" + shown_new(c);
  if (k == "numbering") return "自动编号已转为正文（移除 numPr，保留文字）";
  if (k == "punctuation") return "标点修正：半角→全角（" + std::to_string(c.count.value_or(0)) + "处）";
  if (k == "table_caption" || k == "figure_caption" || k == "table_note" || k == "figure_note")
    return "题注格式：按模板修正";
  if (k == "table") {
    // Header rows 1 and 2 give "第1行、第2行"; a missing or empty list falls back to the first row.
    std::string rows = "第1行";
    if (c.header_rows && !c.header_rows->empty()) {
      std::vector<std::string> pieces;
      for (int r : *c.header_rows) pieces.push_back("第" + std::to_string(r) + "行");
      rows = text::join(pieces, "、");
    }
    return "表格三线化：已改为学术三线表（顶线/底线 1.5 磅、表头栏目线 0.75 磅，取消竖线与内部横线）。栏目线加在" +
           rows + "下方；如与学校模板不符请核对此处。";
  }
  if (k == "suspected_caption")
    return c.note && !c.note->empty()
               ? *c.note
               : "此段紧邻表格/图片且字号较小，可能是题注或来源说明，已保留原格式，请确认";
  if (k == "appendix_note")
    return "附录：已按模板修正标题格式。附录正文格式各异（数据表/图片/问卷等），软件不自动修改，"
           "请对照学校要求自行处理。";
  if (k == "keywords_note")
    return "关键词：此行格式未自动修改。请对照学校模板核对\"关键词：\"标签的加粗设置（一般标签加粗、"
           "具体关键词内容不加粗）。";
  // Kinds without a branch of their own, such as "margin" or "structural", get this general
  // sentence.
  return "格式修正：按模板调整";
}

std::set<std::string> _existing_comment_texts(const docxutils::Package& z,
                                              const xml::Element& p) {
  std::set<std::string> ids;
  // The ids come from the paragraph as it stands now, the texts from the source package. A comment
  // whose reference mark was already removed from the paragraph therefore no longer counts, even
  // though the source part still holds it.
  for (const xml::Element* ref : p.descendants(w("commentReference")))
    if (auto id = ref->get(w("id"))) ids.insert(*id);
  std::set<std::string> out;
  if (ids.empty()) return out;
  auto root = source_comments(z);
  if (!root) return out;
  for (const xml::Element* c : root->findall(w("comment"))) {
    auto id = c->get(w("id"));
    if (!id || !ids.count(*id)) continue;
    std::string t;
    // Text pieces are joined without a separator, so a comment split over several runs still
    // equals the single string it is compared with.
    for (const xml::Element* te : c->descendants(w("t"))) t += te->text;
    out.insert(t);
  }
  return out;
}

int _apply_comments(const docxutils::Package& z, xml::Element& /*root*/,
                    const ChangeList& changes, docxutils::PartReplacements& replacements,
                    const std::optional<std::string>& author, docxutils::CommentsPart* written) {
  std::vector<const ChangeRecord*> selected;
  for (const ChangeRecord& c : changes)
    if (c._para != nullptr) selected.push_back(&c);
  // Leaves before ensure_comments_part, so a run with nothing to anchor does not touch the
  // replacements.
  if (selected.empty()) return 0;

  const std::string base = base_author(author);
  const std::string hint_author = base + "\u00B7提示";
  docxutils::CommentsPart part = docxutils::ensure_comments_part(z, replacements);
  docxutils::CommentIds ids(z);
  docxutils::reg_ns();
  // Ids in the order of the records; then the comments and the marks are made side by side
  // (each paragraph's marks in the order of its records), and the comments appended in order.
  struct Planned {
    xml::Element* p;
    std::string id, body;
    bool hint;
  };
  std::vector<Planned> planned;
  planned.reserve(selected.size());
  for (const ChangeRecord* c : selected) {
    std::string body = _comment_text_for_change(*c);
    const bool hint = is_hint_kind(c->kind);
    // Only hints are tested for duplicates; change comments are always planned. The test stands
    // before ids.next(), so a hint passed over uses up no id.
    if (hint && _existing_comment_texts(z, *c->_para).count(body)) continue;
    planned.push_back({c->_para, std::to_string(ids.next()), std::move(body), hint});
  }
  std::vector<std::unique_ptr<xml::Element>> made(planned.size());
  std::vector<std::vector<std::size_t>> by_para;
  {
    // Maps each paragraph to its group number, which is the size of by_para when the paragraph
    // first appears. Records on paragraphs A, B, A give the groups {0, 2} and {1}.
    std::unordered_map<const xml::Element*, std::size_t> group;
    for (std::size_t i = 0; i < planned.size(); ++i) {
      auto [it, fresh] = group.try_emplace(planned[i].p, by_para.size());
      if (fresh) by_para.emplace_back();
      by_para[it->second].push_back(i);
    }
  }
  // Each index fills its own slot of `made`, which has its full size beforehand, so the threads
  // need no lock.
  for_chunks(planned.size(), 256, usable_cores(), [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const Planned& pl = planned[i];
      made[i] = docxutils::comment_element(pl.id, pl.body, pl.hint ? hint_author : base,
                                           pl.hint ? docxutils::HINT_INITIALS : docxutils::DEFAULT_INITIALS);
    }
  });
  // The work is divided by paragraph, not by comment: adding marks changes the paragraph, and two
  // comments on the same one must not be handled by two threads at once.
  for_chunks(by_para.size(), 128, usable_cores(), [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t g = from; g < to; ++g)
      for (std::size_t i : by_para[g]) docxutils::add_comment_marks(*planned[i].p, planned[i].id);
  });
  // Appending one by one after the parallel steps keeps record order, whichever thread finished
  // first.
  for (auto& c : made) part.root->append(std::move(c));
  const int added = static_cast<int>(planned.size());
  // The part must be turned into text before the next line, which may move its tree away.
  replacements.set(part.part_name, docxutils::to_doc_xml(*part.root));
  if (written) *written = std::move(part);
  return added;
}

int _strip_our_comments(const docxutils::Package& z, xml::Element& root,
                        docxutils::PartReplacements& replacements,
                        const std::optional<std::string>& author) {
  const std::string base = base_author(author);
  const std::string part_name = docxutils::comments_part_name(z);
  std::unique_ptr<xml::Element> comments;
  try {
    comments = docxutils::_read_zip_xml(z, part_name);
  } catch (const Error&) {
    return 0;
  }
  if (!comments) return 0;

  // The ids are collected before anything is removed, because the marks in `root` carry only the
  // id and not the author; this set is what later finds them.
  std::set<std::string> our_ids;
  for (const xml::Element* c : comments->findall(w("comment"))) {
    auto id = c->get(w("id"));
    if (id && is_ours(*c, base)) our_ids.insert(*id);
  }
  if (our_ids.empty()) return 0;

  for (xml::Element* c : comments->findall(w("comment"))) {
    auto id = c->get(w("id"));
    if (id && our_ids.count(*id)) comments->remove(c);
  }
  docxutils::reg_ns();
  replacements.set(part_name, docxutils::to_doc_xml(*comments));

  docxutils::remove_comment_marks(root, our_ids);
  return static_cast<int>(our_ids.size());
}

}  // namespace velmora::headings_fix
