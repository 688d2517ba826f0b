// Writing half of the reference reformatter: GB/T 7714 layout of each entry, the report, the
// write-back into a copy of the document with hint comments, and the command line.
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/parallel.h"
#include "base/regex.h"
#include "base/text.h"
#include "core/docx/comments.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "core/docx/styles.h"
#include "core/refs/ref_locate.h"
#include "core/refs/ref_reformat.h"
#include "core/structure/structure.h"

namespace velmora::ref_reformat {

namespace {

using docxutils::w;
using text::Regex;

std::string body_of(std::string_view entry_text) {
  static const Regex kNumberPrefix("^\\s*\\[\\d+\\]\\s*");
  return text::strip(kNumberPrefix.sub("", entry_text, 1));
}

std::string comment_text(const xml::Element& comment) {
  std::string s;
  for (const xml::Element* t : comment.descendants(w("t"))) s += t->text;
  return s;
}

// Hint comments of earlier runs, by id, so that a second run over its own output does not
// comment the same entry again.
std::map<std::string, std::string> existing_hints(const xml::Element& comments_root) {
  std::map<std::string, std::string> hints;
  for (const xml::Element* c : comments_root.findall(w("comment"))) {
    const auto id = c->get(w("id"));
    if (id && c->get_or(w("author")) == docxutils::HINT_AUTHOR) {
      hints[text::strip(*id)] = comment_text(*c);
    }
  }
  return hints;
}

bool carries_hint(const xml::Element& p, const std::string& note,
                  const std::map<std::string, std::string>& hints) {
  for (const char* tag : {"commentRangeStart", "commentReference"}) {
    for (const xml::Element* mark : p.descendants(w(tag))) {
      const auto id = mark->get(w("id"));
      if (!id) continue;
      const auto it = hints.find(text::strip(*id));
      if (it != hints.end() && it->second == note) return true;
    }
  }
  return false;
}

void set_t_text(xml::Element& t, std::string_view s) {
  t.text = std::string(s);
  const std::string space = "{" + docxutils::XML_NS + "}space";
  if (!s.empty() && (text::is_space(text::first_cp(s)) || text::is_space(text::last_cp(s)))) {
    t.set(space, "preserve");
  }
}

// A continuation paragraph whose text moved into its entry can go when nothing but its text
// and plain formatting is left; a bookmark, a comment mark, a field, a drawing or a section
// break keeps it (emptied) in place.
bool only_plain_text_left(const xml::Element& p) {
  static const std::set<std::string> kRunParts = {
      w("rPr"), w("t"), w("tab"), w("br"), w("cr"), w("lastRenderedPageBreak"),
      w("softHyphen"), w("noBreakHyphen")};
  for (const xml::Element* c : p.children()) {
    if (c->tag == w("pPr")) {
      if (c->find_descendant(w("sectPr"))) return false;
    } else if (c->tag == w("r")) {
      for (const xml::Element* rc : c->children()) {
        if (!kRunParts.count(rc->tag)) return false;
      }
    } else if (c->tag != w("proofErr")) {
      return false;
    }
  }
  return true;
}

// A cell, a text box or a content control must keep a block of its own; only the body may
// lose its last paragraph before the section properties.
bool parent_keeps_a_block(const xml::Element& p) {
  const xml::Element* parent = p.parent();
  if (!parent) return false;
  if (parent->tag == w("body")) return true;
  for (const xml::Element* c : parent->children()) {
    if (c != &p && (c->tag == w("p") || c->tag == w("tbl"))) return true;
  }
  return false;
}

void drop_continuation(xml::Element& p) {
  for (xml::Element* t : docxutils::own_text_elements(p)) t->text.clear();
  if (only_plain_text_left(p) && parent_keeps_a_block(p)) p.parent()->remove(&p);
}

// Tabs, line breaks and optional hyphens in the runs are part of the old wording, which the
// new text replaces as a whole: left where they stand they would trail after the new text.
// Page and column breaks are layout and stay. Runs of paragraphs nested in text boxes are
// not the entry's own.
void drop_spacing_marks(xml::Element& p) {
  static const std::set<std::string> kMarks = {w("tab"), w("ptab"), w("cr"), w("softHyphen"),
                                               w("noBreakHyphen")};
  for (xml::Element* r : p.descendants(w("r"))) {
    const xml::Element* owner = r->parent();
    while (owner && owner != &p && owner->tag != w("p")) owner = owner->parent();
    if (owner != &p) continue;
    std::vector<xml::Element*> marks;
    for (xml::Element* c : r->children()) {
      const std::string br_type = c->tag == w("br") ? c->get_or(w("type")) : "";
      if (kMarks.count(c->tag) || (c->tag == w("br") && br_type != "page" && br_type != "column")) {
        marks.push_back(c);
      }
    }
    for (xml::Element* c : marks) r->remove(c);
  }
}

// The lines of a paragraph holding several entries, read once before any of them is
// rewritten: each entry then replaces only what stands on its own lines.
using LinesOf = std::map<xml::Element*, std::vector<structure::ParaLine>>;

// An entry on lines [first_line, end_line) of its paragraph, re-laid out in place: its text
// goes into the first w:t of its first line, the rest of its lines' text, tabs and the breaks
// between them go, and the breaks that part it from the other entries stay where they stand.
// Returns false for an entry whose lines are not what the locator read.
bool set_entry_lines(const LocatedRef& loc, std::string_view new_text, LinesOf& cache) {
  auto it = cache.find(loc.numbered);
  if (it == cache.end()) it = cache.emplace(loc.numbered, structure::paragraph_lines(*loc.numbered)).first;
  std::vector<structure::ParaLine>& lines = it->second;
  if (loc.end_line > lines.size() || loc.first_line >= loc.end_line) return false;
  xml::Element* target = nullptr;
  for (std::size_t k = loc.first_line; k < loc.end_line && !target; ++k)
    for (xml::Element* t : lines[k].texts)
      if (!t->text.empty()) {
        target = t;
        break;
      }
  if (!target) return false;
  for (std::size_t k = loc.first_line; k < loc.end_line; ++k) {
    structure::ParaLine& line = lines[k];
    for (xml::Element* t : line.texts)
      if (t != target) t->text.clear();
    for (xml::Element* m : line.marks)
      if (m->parent()) m->parent()->remove(m);
    line.marks.clear();
    if (k + 1 < loc.end_line && line.end && line.end->parent()) {
      line.end->parent()->remove(line.end);
      line.end = nullptr;
    }
  }
  set_t_text(*target, new_text);
  return true;
}

// The old text of an entry on lines of its paragraph.
std::string entry_lines_text(const LocatedRef& loc, LinesOf& cache) {
  auto it = cache.find(loc.numbered);
  if (it == cache.end()) it = cache.emplace(loc.numbered, structure::paragraph_lines(*loc.numbered)).first;
  std::vector<std::string> parts;
  for (std::size_t k = loc.first_line; k < loc.end_line && k < it->second.size(); ++k) {
    const std::string t = text::strip(it->second[k].text);
    if (!t.empty()) parts.push_back(t);
  }
  return text::join(parts, " ");
}

}  // namespace

std::vector<RefResult> reformat(const std::vector<RefEntry>& refs) {
  std::vector<RefResult> out;
  out.reserve(refs.size());
  for (const RefEntry& e : refs) {
    const auto [f, conf] = parse_ref(e.raw);
    const std::string joiner = text::strip(f.joiner);
    const std::string number = "[" + std::to_string(e.num) + "] ";
    RefResult r{e.num, e.raw, "", conf, std::nullopt};
    if (f.author.empty() || f.type.empty()) {
      r.new_text = number + _fallback_normalize(e.raw);
      r.warn = UNCERTAIN_HINT;
    } else {
      const std::string source = text::strip_chars(text::strip(f.source), U".。． ");
      const std::string head = f.author + ". " + f.title + "[" + f.type + "]" + joiner;
      // GB/T 7714 runs the host publication straight on after "//".
      const std::string sep = joiner.empty() ? ". " : "";
      r.new_text = number + head + (source.empty() ? "." : sep + source + ".");
      // The engine never invents a year: the layout is the same with or without one.
      if (f.year.empty()) r.warn = NO_YEAR_HINT;
    }
    out.push_back(std::move(r));
  }
  return out;
}

RefReport _render(const std::vector<RefResult>& results) {
  std::vector<std::string> lines = {"# 参考文献重排报告（GB/T 7714）", ""};
  for (const RefResult& r : results) {
    lines.push_back(std::string(r.warn ? "⚠" : "✅") + " [" + std::to_string(r.num) +
                    "] (置信度 " + text::format_real(r.conf) + ")");
    lines.push_back("   原：" + text::left(r.old, 60));
    lines.push_back("   新：" + text::left(r.new_text, 70));
    if (r.warn) lines.push_back("   提示：" + *r.warn + "（已挂 Word 批注，正文未写入该文字）");
    lines.push_back("");
  }
  return text::join(lines, "\n");
}

void _set_para_text(xml::Element& p, std::string_view new_text) {
  // A text box anchored in the paragraph keeps its text: it is not the paragraph's.
  const std::vector<xml::Element*> ts = docxutils::own_text_elements(p);
  auto direct = [&](const xml::Element* t) {
    return t->parent() && t->parent()->tag == w("r") && t->parent()->parent() == &p;
  };
  // The entry's own run is preferred, so the text does not all become a hyperlink's or a
  // field result's just because a link came first.
  xml::Element* target = nullptr;
  for (xml::Element* t : ts) {
    if (!t->text.empty() && direct(t)) { target = t; break; }
  }
  if (!target) {
    for (xml::Element* t : ts) {
      if (!t->text.empty()) { target = t; break; }
    }
  }
  if (!target) {
    for (xml::Element* t : ts) {
      if (direct(t)) { target = t; break; }
    }
  }
  if (!target) {
    docxutils::reg_ns();
    target = p.append(w("r"))->append(w("t"));
  }
  for (xml::Element* t : ts) {
    if (t != target) t->text.clear();
  }
  drop_spacing_marks(p);
  set_t_text(*target, new_text);
}

namespace {

// The write-back over a document that is already open and read: `doc` is the loaded source
// (its tree is edited in place), `located` the entries found in that same tree.
void write_back(const docxutils::Loaded& doc, const std::string& dst,
                const std::vector<LocatedRef>& located, const std::vector<RefResult>& results) {
  const docxutils::Package& pkg = *doc.pkg;
  // The comments part is read once: for the hints of earlier runs, the highest id, and as
  // the root the new hint comments are added to. Its registration goes into the output only
  // when a comment is added.
  docxutils::PartReplacements registration;
  docxutils::CommentsPart part = docxutils::ensure_comments_part(pkg, registration);
  const std::map<std::string, std::string> hints = existing_hints(*part.root);

  std::vector<std::pair<xml::Element*, std::string>> pending;
  std::vector<xml::Element*> dropped;
  LinesOf lines;
  for (std::size_t i = 0; i < located.size() && i < results.size(); ++i) {
    const LocatedRef& loc = located[i];
    const RefResult& r = results[i];
    if (loc.shares_paragraph()) {
      // One of several entries in one paragraph: its hint names it, as "此条" alone would not.
      const bool changed = body_of(entry_lines_text(loc, lines)) != body_of(r.new_text) || !loc.continuations.empty();
      if (!changed && !r.warn) continue;
      const std::string note = "[" + std::to_string(r.num) + "] " + (r.warn ? *r.warn : CLEAN_NOTE);
      const bool hinted = carries_hint(*loc.numbered, note, hints);
      if (!changed && hinted) continue;
      if (!set_entry_lines(loc, r.new_text, lines)) continue;
      for (xml::Element* c : loc.continuations) dropped.push_back(c);
      if (!hinted) pending.emplace_back(loc.numbered, note);
      continue;
    }
    const std::string para_text = docxutils::paragraph_text(*loc.numbered);
    const bool changed =
        body_of(para_text) != body_of(r.new_text) || !loc.continuations.empty();
    if (!changed && !r.warn) continue;
    const std::string note = r.warn ? *r.warn : CLEAN_NOTE;
    const bool hinted = carries_hint(*loc.numbered, note, hints);
    if (!changed && hinted) continue;
    _set_para_text(*loc.numbered, r.new_text);
    for (xml::Element* c : loc.continuations) dropped.push_back(c);
    if (!hinted) pending.emplace_back(loc.numbered, note);
  }
  for (xml::Element* c : dropped) drop_continuation(*c);

  docxutils::PartReplacements repl;
  if (!pending.empty()) {
    for (const auto& [name, text] : registration.items()) repl.set(name, text);
    docxutils::CommentIds ids(*part.root);
    for (const auto& [p, note] : pending) {
      docxutils::add_comment_marker(*p, ids.next(), note, *part.root, docxutils::HINT_AUTHOR,
                                    docxutils::HINT_INITIALS);
    }
    repl.set(part.part_name, docxutils::to_doc_xml(*part.root));
  }
  repl.set("word/document.xml", docxutils::to_doc_xml(*doc.root));
  docxutils::write_docx_files(pkg.path(), dst, repl);
}

RefListLocation locate_in(const docxutils::Loaded& doc) {
  const auto styles_root = docxutils::_read_zip_xml(*doc.pkg, "word/styles.xml");
  const docxutils::StyleTable styles = docxutils::styles_from_root(styles_root.get());
  return locate_paper_ref_list(*docxutils::paragraphs_of(doc), &styles);
}

}  // namespace

void _replace_in_docx(const std::string& src, const std::string& dst,
                      const std::vector<RefResult>& results) {
  const docxutils::Loaded doc = docxutils::load(src);
  RefListLocation loc = locate_in(doc);
  const std::vector<LocatedRef> located =
      loc.form == EntryForm::Bracketed ? std::move(loc.entries) : std::vector<LocatedRef>{};
  write_back(doc, dst, located, results);
}

int main(const std::vector<std::string>& argv, std::ostream& out) {
  auto usage = [&]() {
    out << USAGE << "\n";
    throw ExitRequest(1);
  };
  if (argv.size() < 2) usage();
  const std::string input = argv[1];
  std::optional<std::string> output;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == "-o") {
      if (i + 1 >= argv.size() || argv[i + 1] == "-o") usage();
      output = argv[i + 1];
      break;
    }
  }
  if (output && files::same_place(input, *output)) {
    throw Error("RefReformatError", "输出文件 " + *output + " 与输入文件 " + input +
                                        " 是同一个文件：输入文件从不改写，请另选输出路径。");
  }
  // A document is only ever written as a whole file: a device or a stream is refused before
  // the paper is read.
  if (output) files::check_output_target(*output, true);

  // One read of the package serves the whole run: the entries are located, laid out and
  // written back in the same tree.
  docxutils::Loaded doc = docxutils::load(input);
  // A check that read this very tree, with the package's own styles, has read its structure.
  const RefListLocation loc = doc.reading ? doc.reading->refs : locate_in(doc);
  // Only typed "[n]" entries are re-laid out: the others keep their numbers, which are not in
  // the text or not in the form the layout writes.
  if (loc.form == EntryForm::Word) {
    out << AUTO_NUMBERED_NOTE_HEAD << loc.entries.size() << AUTO_NUMBERED_NOTE_TAIL << "\n";
    docxutils::give_back(std::move(doc));
    return 0;
  }
  if (loc.form == EntryForm::AuthorYear) {
    out << AUTHOR_YEAR_NOTE << "\n";
    docxutils::give_back(std::move(doc));
    return 0;
  }
  if (loc.form == EntryForm::Typed) {
    out << TYPED_NOTE_HEAD << loc.entries.size() << TYPED_NOTE_TAIL << "\n";
    docxutils::give_back(std::move(doc));
    return 0;
  }
  if (loc.entries.empty()) {
    out << "未检测到参考文献区。" << "\n";
    docxutils::give_back(std::move(doc));
    return 0;
  }
  std::vector<RefEntry> entries;
  entries.reserve(loc.entries.size());
  for (const LocatedRef& l : loc.entries) entries.push_back(l.entry);
  const std::vector<RefResult> results = reformat(entries);
  out << _render(results) << "\n";
  if (output) {
    write_back(doc, *output, loc.entries, results);
    docxutils::offer_document(*output, std::move(doc.root));
    let_go(std::move(doc));  // the paragraph records, which the written tree no longer matches
    out << "\n已写出重排后文档 -> " << *output << "\n";
  } else {
    docxutils::give_back(std::move(doc));
  }
  return 0;
}

}  // namespace velmora::ref_reformat
