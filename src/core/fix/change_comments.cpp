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

}  // namespace

bool is_hint_kind(const std::string& kind) {
  return text::ends_with(kind, "_note") || kind == "suspected_caption";
}

// The texts are the change reports' words too, so they are made with the records.
std::string _comment_text_for_change(const ChangeRecord& c) { return change_text(c); }

std::set<std::string> _existing_comment_texts(const docxutils::Package& z,
                                              const xml::Element& p) {
  std::set<std::string> ids;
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
    if (hint && _existing_comment_texts(z, *c->_para).count(body)) continue;
    planned.push_back({c->_para, std::to_string(ids.next()), std::move(body), hint});
  }
  std::vector<std::unique_ptr<xml::Element>> made(planned.size());
  std::vector<std::vector<std::size_t>> by_para;
  {
    std::unordered_map<const xml::Element*, std::size_t> group;
    for (std::size_t i = 0; i < planned.size(); ++i) {
      auto [it, fresh] = group.try_emplace(planned[i].p, by_para.size());
      if (fresh) by_para.emplace_back();
      by_para[it->second].push_back(i);
    }
  }
  for_chunks(planned.size(), 256, usable_cores(), [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const Planned& pl = planned[i];
      made[i] = docxutils::comment_element(pl.id, pl.body, pl.hint ? hint_author : base,
                                           pl.hint ? docxutils::HINT_INITIALS : docxutils::DEFAULT_INITIALS);
    }
  });
  for_chunks(by_para.size(), 128, usable_cores(), [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t g = from; g < to; ++g)
      for (std::size_t i : by_para[g]) docxutils::add_comment_marks(*planned[i].p, planned[i].id);
  });
  for (auto& c : made) part.root->append(std::move(c));
  const int added = static_cast<int>(planned.size());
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
