#include "core/docx/comments.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "base/times.h"
#include "xml/parse.h"
#include "xml/serialize.h"

namespace velmora::docxutils {

namespace {

const std::string DOCUMENT_DIR = "word/";

std::string ct(std::string_view local) { return xml::qname(CT_NS, local); }
std::string rel(std::string_view local) { return xml::qname(REL_NS, local); }

// Part names are compared without regard to ASCII case, as the packaging rules demand: an
// Override for "/Word/Comments.xml" already registers "word/comments.xml".
bool same_part_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The package part a relationship target of word/document.xml names, or nullopt when the
// target cannot be a part of this package (empty, external, a URI with a scheme or query,
// or a path that climbs above the package root). Such a name must never become a member we
// read or write: "../" in a member name is what breaks careless unzippers.
std::optional<std::string> resolve_document_target(std::string_view target) {
  if (target.empty() || text::contains(target, "\\") || text::contains(target, ":") ||
      text::contains(target, "?") || text::contains(target, "#"))
    return std::nullopt;
  std::string path = target.front() == '/' ? std::string(target.substr(1))
                                           : DOCUMENT_DIR + std::string(target);
  std::optional<std::string> member = folded_member_path(path);
  if (member && member->empty()) return std::nullopt;
  return member;
}

bool is_comments_relationship(const xml::Element& r) {
  return r.tag == rel("Relationship") && r.get_or("Type") == COMMENTS_REL &&
         r.get_or("TargetMode") != "External";
}

// The target of `part_name` as written in word/_rels/document.xml.rels.
std::string target_for(const std::string& part_name) {
  if (text::starts_with(part_name, DOCUMENT_DIR) &&
      !text::contains(part_name.substr(DOCUMENT_DIR.size()), "/"))
    return part_name.substr(DOCUMENT_DIR.size());
  return "/" + part_name;
}

// A part that may hold the document's comments: one still to be made, or one whose root is
// w:comments. A broken package can relate its styles or document part as the comments;
// comments written there would be lost, or would wreck that part.
bool can_hold_comments(const Package& z, const std::string& name) {
  if (!z.has(name)) return true;
  if (auto tag = kept_part_tag(z.path(), name)) return *tag == w("comments").str();
  const auto root = _read_zip_xml(z, name);
  return root && root->tag == w("comments");
}

std::string part_name_from_rels(const Package& z, const xml::Element* rels_root) {
  if (rels_root != nullptr) {
    for (const xml::Element* r : rels_root->children()) {
      if (!is_comments_relationship(*r)) continue;
      auto name = resolve_document_target(r->get_or("Target"));
      if (name && can_hold_comments(z, *name)) return *name;
    }
  }
  // No comments part of its own: the usual name, unless a member of that name is something
  // else, then the first free one after it.
  if (can_hold_comments(z, DEFAULT_COMMENTS_PART)) return DEFAULT_COMMENTS_PART;
  for (int n = 1;; ++n) {
    std::string name = DOCUMENT_DIR + "comments" + std::to_string(n) + ".xml";
    if (can_hold_comments(z, name)) return name;
  }
}

// Makes every comments relationship of the document name `part_name`: the first one that
// names another part is pointed at it, further ones are dropped, so that Word looks for the
// comments where they are written and nowhere else.
void point_comments_rels_at(xml::Element& rels_root, const std::string& part_name) {
  bool pointed = false;
  std::vector<xml::Element*> elsewhere;
  for (xml::Element* r : rels_root.children()) {
    if (!is_comments_relationship(*r)) continue;
    const auto name = resolve_document_target(r->get_or("Target"));
    if (name && *name == part_name)
      pointed = true;
    else
      elsewhere.push_back(r);
  }
  for (xml::Element* r : elsewhere) {
    if (!pointed) {
      r->set("Target", target_for(part_name));
      pointed = true;
    } else {
      rels_root.remove(r);
    }
  }
}

// Word reads w:date as xsd:dateTime; the trailing Z promises UTC, so UTC it is.
std::string utc_timestamp() {
  // A run writes thousands of comments within the same second.
  thread_local std::time_t last = -1;
  thread_local std::string written;
  const std::time_t now = std::time(nullptr);
  if (now != last) {
    const std::tm tm = times::utc(now);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    written = buf;
    last = now;
  }
  return written;
}

}  // namespace

std::string comments_part_name(const Package& z) {
  auto rels = _read_zip_xml(z, DOCUMENT_RELS_PART);
  return part_name_from_rels(z, rels.get());
}

namespace {

// The usable integer ids of a comments root, in document order. An id that does not read
// as an integer, overflows, or lies outside 0..MAX_COMMENT_ID is never handed out, so it
// cannot collide with a new one and is passed over.
std::vector<long long> usable_comment_ids(const xml::Element* root) {
  std::vector<long long> out;
  if (!root) return out;
  for (const xml::Element* c : root->findall(w("comment"))) {
    auto id = c->get(w("id"));
    if (!id) continue;
    auto v = text::parse_int(*id);  // nullopt on overflow
    if (v && *v >= 0 && *v <= MAX_COMMENT_ID) out.push_back(*v);
  }
  return out;
}

long long highest(const std::vector<long long>& ids) {
  long long best = -1;
  for (long long v : ids) best = std::max(best, v);
  return best;
}

}  // namespace

long long max_comment_id(const Package& z) {
  auto root = _read_zip_xml(z, comments_part_name(z));
  return highest(usable_comment_ids(root.get()));
}

long long max_comment_id(const xml::Element& root) { return highest(usable_comment_ids(&root)); }

CommentIds::CommentIds(const Package& z)
    : CommentIds(usable_comment_ids(_read_zip_xml(z, comments_part_name(z)).get())) {}

CommentIds::CommentIds(const xml::Element& comments_root)
    : CommentIds(usable_comment_ids(&comments_root)) {}

CommentIds::CommentIds(const std::vector<long long>& used) : used_(used.begin(), used.end()) {
  next_ = used_.empty() ? 0 : *used_.rbegin() + 1;
}

long long CommentIds::next() {
  if (next_ <= MAX_COMMENT_ID) return next_++;
  // Past the largest id Word reads: the lowest ids the source leaves free.
  while (free_from_ <= MAX_COMMENT_ID && used_.count(free_from_)) ++free_from_;
  if (free_from_ > MAX_COMMENT_ID)
    throw Error("CommentError",
                "无法添加批注：文档中的批注编号已全部占用（最大可用编号 " +
                    std::to_string(MAX_COMMENT_ID) + "）");
  return free_from_++;
}

std::unique_ptr<xml::Element> _ensure_comments_xml(const Package& z,
                                                   const std::string& part_name) {
  reg_ns();
  // A step of the same command may just have written this part: its tree is what the part
  // holds.
  if (auto kept = take_part(z.path(), part_name)) return kept;
  if (auto root = _read_zip_xml(z, part_name)) return root;
  return std::make_unique<xml::Element>(w("comments"));
}

void _ensure_content_types_comments(xml::Element& ct_root, const std::string& part_name) {
  xml::register_namespace("", CT_NS);
  const std::string wanted = "/" + part_name;
  for (const xml::Element* o : ct_root.findall(ct("Override")))
    if (same_part_name(o->get_or("PartName"), wanted)) return;
  xml::Element* o = ct_root.append(ct("Override"));
  o->set("PartName", wanted);
  o->set("ContentType", COMMENTS_CT);
}

std::optional<std::string> _ensure_doc_rels_comments(xml::Element& rels_root,
                                                     const std::string& part_name) {
  xml::register_namespace("", REL_NS);
  std::set<std::string> ids;
  bool found_without_id = false;
  for (const xml::Element* r : rels_root.findall(rel("Relationship"))) {
    std::string id = r->get_or("Id");
    if (!id.empty()) ids.insert(id);
    if (r->get_or("Type") == COMMENTS_REL) {
      if (!id.empty()) return id;
      found_without_id = true;
    }
  }
  if (found_without_id) return std::nullopt;
  std::string id;
  for (long n = 1;; ++n) {
    id = "rId" + std::to_string(n);
    if (!ids.count(id)) break;
  }
  xml::Element* r = rels_root.append(rel("Relationship"));
  r->set("Id", id);
  r->set("Type", COMMENTS_REL);
  r->set("Target", target_for(part_name));
  return id;
}

CommentsPart ensure_comments_part(const Package& z, PartReplacements& replacements) {
  reg_ns();
  // The relationships decide which part holds the comments, so they are read first.
  auto rels_root = _read_zip_xml(z, DOCUMENT_RELS_PART);
  CommentsPart part;
  part.part_name = part_name_from_rels(z, rels_root.get());

  if (const std::string* earlier = replacements.get(part.part_name)) {
    try {
      part.root = xml::parse(*earlier, part.part_name);
    } catch (const Error&) {
      // An unreadable text from an earlier step loses its edits, not the whole run.
      part.root = nullptr;
    }
  }
  if (!part.root) part.root = _ensure_comments_xml(z, part.part_name);

  auto ct_root = _read_zip_xml(z, CONTENT_TYPES_PART);
  if (!ct_root) {
    xml::register_namespace("", CT_NS);
    ct_root = std::make_unique<xml::Element>(ct("Types"));
  }
  _ensure_content_types_comments(*ct_root, part.part_name);
  replacements.set(CONTENT_TYPES_PART, to_doc_xml(*ct_root));

  if (!rels_root) {
    xml::register_namespace("", REL_NS);
    rels_root = std::make_unique<xml::Element>(rel("Relationships"));
  }
  point_comments_rels_at(*rels_root, part.part_name);
  _ensure_doc_rels_comments(*rels_root, part.part_name);
  replacements.set(DOCUMENT_RELS_PART, to_doc_xml(*rels_root));

  return part;
}

void add_comment_marker(xml::Element& para_elem, long long comment_id,
                        std::string_view comment_text, xml::Element& comments_root,
                        std::string_view author, std::string_view initials) {
  reg_ns();
  const std::string id = std::to_string(comment_id);
  add_comment_marks(para_elem, id);
  comments_root.append(comment_element(id, comment_text, author, initials));
}

namespace {

// A page or column break: the paragraph's text stops there, and what follows starts the next
// page or column.
bool ends_page(const xml::Element& e) {
  if (e.tag != w("br")) return false;
  const std::string type = e.get_or(w("type"));
  return type == "page" || type == "column";
}

// What a run holds besides its properties and the mark of where Word last broke a page.
bool run_content(const xml::Element& c) { return c.tag != w("rPr") && c.tag != w("lastRenderedPageBreak"); }

// A child of a paragraph that shows nothing: range and bookmark marks, proofing marks, and runs
// that hold no content or only a comment reference.
bool shows_nothing(const xml::Element& c) {
  static const char* const marks[] = {"bookmarkStart", "bookmarkEnd", "commentRangeStart", "commentRangeEnd",
                                      "proofErr",      "permStart",   "permEnd"};
  for (const char* m : marks)
    if (c.tag == w(m)) return true;
  if (c.tag != w("r")) return false;
  if (c.find(w("commentReference")) != nullptr) return true;
  for (std::size_t i = 0; i < c.child_count(); ++i)
    if (run_content(*c.child(i))) return false;
  return true;
}

// Where a comment's end marks go in `p`: ahead of a page or column break that ends the
// paragraph, else at its end. Marks after such a break make a viewer lay it out as
// content of its own (LibreOffice then drops the break). A break that ends a run holding
// text is split off into a run of the same properties, so the marks can stand between.
std::size_t end_marks_at(xml::Element& p) {
  std::size_t at = p.child_count();
  while (at > 0 && shows_nothing(*p.child(at - 1))) --at;
  if (at == 0) return p.child_count();
  xml::Element& run = *p.child(at - 1);
  if (run.tag != w("r")) return p.child_count();
  std::size_t last = run.child_count();
  while (last > 0 && !run_content(*run.child(last - 1))) --last;
  if (last == 0 || !ends_page(*run.child(last - 1))) return p.child_count();
  const std::size_t br = last - 1;
  bool before = false;
  for (std::size_t i = 0; i < br && !before; ++i) before = run_content(*run.child(i));
  if (!before) return at - 1;
  auto tail = std::make_unique<xml::Element>(run.tag);
  tail->prefix = run.prefix;
  tail->attrs = run.attrs;
  if (const xml::Element* rpr = run.find(w("rPr"))) tail->append(rpr->clone());
  while (run.child_count() > br) tail->append(run.take(run.child(br)));
  p.insert(at, std::move(tail));
  return at;
}

}  // namespace

void add_comment_marks(xml::Element& para_elem, const std::string& id) {
  std::size_t start_at = 0;
  if (xml::Element* ppr = para_elem.find(w("pPr")))
    start_at = static_cast<std::size_t>(para_elem.index_of(ppr)) + 1;
  para_elem.insert(start_at, w("commentRangeStart"))->set(w("id"), id);
  const std::size_t end_at = end_marks_at(para_elem);
  para_elem.insert(end_at, w("commentRangeEnd"))->set(w("id"), id);

  xml::Element* ref_run = para_elem.insert(end_at + 1, w("r"));
  ref_run->append(w("rPr"))->append(w("rStyle"))->set(w("val"), "CommentReference");
  ref_run->append(w("commentReference"))->set(w("id"), id);
}

namespace {

// A run that shows nothing: no child but its properties.
bool only_properties(const xml::Element& run, const xml::Name& rpr) {
  for (std::size_t i = 0; i < run.child_count(); ++i)
    if (run.child(i)->tag != rpr) return false;
  return text::is_blank(run.text);
}

// The run a removed reference mark leaves: its properties name the comment reference style and
// nothing else, and it holds nothing.
bool bare_reference_run(const xml::Element& run, const xml::Name& rpr, const xml::Name& rstyle,
                        const xml::Name& val) {
  if (run.child_count() != 1 || run.child(0)->tag != rpr || !text::is_blank(run.text)) return false;
  const xml::Element& props = *run.child(0);
  return props.child_count() == 1 && props.child(0)->tag == rstyle &&
         props.child(0)->get_or(val) == "CommentReference";
}

}  // namespace

int remove_comment_marks(xml::Element& root, const std::set<std::string>& ids) {
  const xml::Name p_tag = w("p"), r_tag = w("r"), rpr = w("rPr"), rstyle = w("rStyle"),
                  val = w("val"), id_attr = w("id"), range_start = w("commentRangeStart"),
                  range_end = w("commentRangeEnd"), reference = w("commentReference");
  auto listed = [&](const xml::Element& e) {
    auto id = e.get(id_attr);
    return id && ids.count(*id);
  };
  int removed = 0;
  for (xml::Element* p : root.iter(p_tag)) {
    for (xml::Element* c : p->children()) {
      if ((c->tag == range_start || c->tag == range_end) && listed(*c)) {
        p->remove(c);
      } else if (c->tag == r_tag && bare_reference_run(*c, rpr, rstyle, val)) {
        p->remove(c);  // left by an earlier removal that kept the run
        ++removed;
      }
    }
    for (xml::Element* ref : p->descendants(reference)) {
      xml::Element* holder = ref->parent();
      if (!listed(*ref) || holder == nullptr) continue;
      holder->remove(ref);
      if (holder->tag == r_tag && holder->parent() != nullptr && only_properties(*holder, rpr)) {
        holder->parent()->remove(holder);
        ++removed;
      }
    }
  }
  return removed;
}

std::unique_ptr<xml::Element> comment_element(const std::string& id, std::string_view comment_text,
                                              std::string_view author, std::string_view initials) {
  auto c = std::make_unique<xml::Element>(w("comment"));
  c->set(w("id"), id);
  c->set(w("author"), author);
  c->set(w("date"), utc_timestamp());
  c->set(w("initials"), initials);
  xml::Element* t = c->append(w("p"))->append(w("r"))->append(w("t"));
  t->set(xml::qname(XML_NS, "space"), "preserve");
  t->text = std::string(comment_text);
  return c;
}

}  // namespace velmora::docxutils
