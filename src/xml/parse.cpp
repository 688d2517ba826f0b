#include "xml/parse.h"

#include <expat.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "base/error.h"
#include "base/parallel.h"
#include "xml/hash.h"

namespace velmora::xml {

namespace detail {

// Builds the tree from Expat's callbacks. A large part has hundreds of thousands of
// elements drawn from a few dozen names, so the work per callback is kept to what the
// element itself needs: names are split once and then copied from a table, character data
// goes straight into the string it belongs to, and each element's children are collected
// on a shared stack and moved into place in one allocation when the element ends.
struct TreeBuilder {
  static constexpr char SEP = '\x01';
  // Deeper nesting is refused: no real document comes near it, and the walks over a tree
  // (serialising, searching, copying) recurse once per level.
  static constexpr std::size_t kMaxDepth = 1000;

  struct Split {
    xml::Name qualified;
    xml::Name prefix;
    std::size_t weight = 1;  // units of the budget an element of this name counts for
  };

  // Expat's raw "uri SEP local SEP prefix" names to their split form. Looked up by the raw
  // text itself, so finding a name builds no key string.
  struct RawHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return name_hash(s.data(), s.size()); }
  };
  std::unordered_map<std::string, Split, RawHash, std::equal_to<>> names;

  // The bounds of this parse, shared by the runs of one parse on several threads. Each
  // builder adds what it built in batches, so the runs do not contend for one counter.
  struct Budget {
    explicit Budget(const Limits& l) : limits(l) {}
    const Limits& limits;
    std::atomic<std::size_t> units{0}, text{0};
  };
  static constexpr std::size_t kBatch = 64 * 1024;
  Budget* budget = nullptr;
  // Not yet added to the budget: units of elements and attributes, bytes of text.
  std::size_t batch = 0, batch_text = 0;
  bool over_limit = false;

  XML_Parser parser = nullptr;
  std::string refused;  // why parsing was stopped by us
  std::vector<NsDecl> pending_decls;
  // Elements whose end tag has not come yet, outermost first.
  std::vector<Element*> open;
  // Children of the open elements, in document order: those of open[i] start at first[i].
  std::vector<std::unique_ptr<Element>> kids;
  std::vector<std::size_t> first;
  std::unique_ptr<Element> root;
  std::string* chars = nullptr;  // where character data goes now (text or tail)

  static Split split(std::string_view s) {
    Split n;
    auto a = s.find(SEP);
    if (a == std::string_view::npos) {
      n.qualified = std::string(s);
      return n;
    }
    auto b = s.find(SEP, a + 1);
    std::string_view uri = s.substr(0, a);
    std::string_view local =
        b == std::string_view::npos ? s.substr(a + 1) : s.substr(a + 1, b - a - 1);
    n.qualified = qname(uri, local);
    if (b != std::string_view::npos) n.prefix = s.substr(b + 1);
    return n;
  }

  const Split& name(const XML_Char* raw) {
    const std::string_view key(raw);
    auto it = names.find(key);
    if (it == names.end()) {
      Split n = split(key);
      if (budget)
        for (const auto& [qualified, weight] : budget->limits.weights)
          if (n.qualified == qualified) n.weight = weight;
      it = names.emplace(std::string(key), std::move(n)).first;
    }
    return it->second;
  }

  void stop(const std::string& why) {
    if (refused.empty()) refused = why;
    XML_StopParser(parser, XML_FALSE);
    chars = nullptr;  // Expat may still report what it has in hand; none of it is kept
  }

  // Adds the batch to the budget; false (and the parse stopped) past it.
  bool settle() {
    const std::size_t units = budget->units.fetch_add(batch) + batch;
    const std::size_t text = budget->text.fetch_add(batch_text) + batch_text;
    batch = batch_text = 0;
    if (units + text / budget->limits.text_bytes_per_unit <= budget->limits.max_units) return true;
    stop(" 的" + budget->limits.counted_label + "过多，超出本程序能处理的范围，拒绝处理（可能是损坏或恶意构造的文件）");
    over_limit = true;
    return false;
  }

  void start(const XML_Char* nm, const XML_Char** atts) {
    if (!refused.empty()) return;
    if (open.size() >= kMaxDepth) {
      stop("元素嵌套超过 " + std::to_string(kMaxDepth) + " 层，拒绝处理（可能是损坏或恶意构造的文件）");
      return;
    }
    const Split& n = name(nm);
    std::size_t count = 0;
    while (atts[count]) count += 2;
    if (budget) {
      batch += n.weight + count / 2;
      if ((batch >= kBatch || batch_text >= kBatch * budget->limits.text_bytes_per_unit) && !settle()) return;
    }
    auto e = std::make_unique<Element>(n.qualified);
    e->prefix = n.prefix;
    if (!pending_decls.empty()) e->nsdecls = std::move(pending_decls);
    pending_decls.clear();
    if (count) {
      e->attrs.reserve(count / 2);
      for (std::size_t i = 0; i < count; i += 2) {
        const Split& an = name(atts[i]);
        Attribute& a = e->attrs.emplace_back();
        a.name = an.qualified;
        a.value.assign(atts[i + 1]);
        batch_text += a.value.size();
        a.prefix = an.prefix;
      }
    }
    Element* raw = e.get();
    chars = &raw->text;
    if (open.empty()) {
      root = std::move(e);
    } else {
      kids.push_back(std::move(e));
    }
    open.push_back(raw);
    first.push_back(kids.size());
  }

  // Moves every child of `from` to the end of `to`'s children.
  static void adopt(Element& to, Element& from) {
    to.children_.reserve(to.children_.size() + from.children_.size());
    for (auto& c : from.children_) {
      c->parent_ = &to;
      to.children_.push_back(std::move(c));
    }
    from.children_.clear();
  }

  // Moves the children of `from` from index `first` on to the end of `to`'s children.
  static void adopt_from(Element& to, Element& from, std::size_t first) {
    for (std::size_t i = first; i < from.children_.size(); ++i) {
      from.children_[i]->parent_ = &to;
      to.children_.push_back(std::move(from.children_[i]));
    }
    from.children_.resize(std::min(first, from.children_.size()));
  }

  void end() {
    if (open.empty() || !refused.empty()) return;
    Element* e = open.back();
    std::size_t from = first.back();
    open.pop_back();
    first.pop_back();
    std::size_t n = kids.size() - from;
    if (n) {
      e->children_.reserve(n);
      for (std::size_t i = from; i < kids.size(); ++i) {
        kids[i]->parent_ = e;
        e->children_.push_back(std::move(kids[i]));
      }
      kids.resize(from);
    }
    chars = open.empty() ? nullptr : &e->tail;
  }
};

}  // namespace detail

namespace {

using detail::TreeBuilder;

void XMLCALL on_start(void* ud, const XML_Char* nm, const XML_Char** atts) {
  static_cast<TreeBuilder*>(ud)->start(nm, atts);
}

void XMLCALL on_end(void* ud, const XML_Char*) { static_cast<TreeBuilder*>(ud)->end(); }

void XMLCALL on_chars(void* ud, const XML_Char* s, int len) {
  auto* b = static_cast<TreeBuilder*>(ud);
  b->batch_text += static_cast<std::size_t>(len);
  if (b->chars) b->chars->append(s, static_cast<std::size_t>(len));  // none: white space around the root
}

void XMLCALL on_ns_start(void* ud, const XML_Char* prefix, const XML_Char* uri) {
  auto* b = static_cast<TreeBuilder*>(ud);
  b->pending_decls.push_back(NsDecl{prefix ? prefix : "", uri ? uri : ""});
}

void XMLCALL on_doctype(void* ud, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<TreeBuilder*>(ud)->stop("含有文档类型声明（DOCTYPE），出于安全原因拒绝处理");
}

void XMLCALL on_entity(void* ud, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
  static_cast<TreeBuilder*>(ud)->stop("含有实体声明，出于安全原因拒绝处理");
}

// One Expat parser set up for TreeBuilder; freed on every way out.
class Session {
 public:
  Session(const std::string& what, TreeBuilder::Budget& budget) : what_(what) {
    b_.budget = &budget;
    p_ = XML_ParserCreateNS(nullptr, TreeBuilder::SEP);
    if (!p_) throw std::bad_alloc();
    b_.parser = p_;
    XML_SetReturnNSTriplet(p_, XML_TRUE);
    XML_SetUserData(p_, &b_);
    XML_SetElementHandler(p_, on_start, on_end);
    XML_SetCharacterDataHandler(p_, on_chars);
    XML_SetStartNamespaceDeclHandler(p_, on_ns_start);
    XML_SetStartDoctypeDeclHandler(p_, on_doctype);
    XML_SetEntityDeclHandler(p_, on_entity);
    XML_SetParamEntityParsing(p_, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  ~Session() { XML_ParserFree(p_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void feed(std::string_view text, bool last) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
      throw Error("XmlError", what_ + " 过大，无法解析");
    XML_Status st = XML_Parse(p_, text.data(), static_cast<int>(text.size()), last ? XML_TRUE : XML_FALSE);
    if (st != XML_STATUS_OK || (last && !b_.root) || (last && !b_.settle())) fail(st);
  }

  std::unique_ptr<Element> result() { return std::move(b_.root); }

 private:
  [[noreturn]] void fail(XML_Status st) {
    if (b_.over_limit) throw Error("XmlError", what_ + b_.refused);
    std::string why;
    if (!b_.refused.empty()) {
      why = b_.refused;
    } else if (!b_.root && st == XML_STATUS_OK) {
      why = "没有根元素";
    } else {
      why = std::string("格式错误（") + XML_ErrorString(XML_GetErrorCode(p_)) + "）";
    }
    auto line = XML_GetCurrentLineNumber(p_);
    throw Error("XmlError", what_ + " 不是有效的 XML：" + why + "，第 " + std::to_string(line) + " 行");
  }

  const std::string& what_;
  TreeBuilder b_;
  XML_Parser p_;
};

}  // namespace

namespace {

std::unique_ptr<Element> parse_whole(std::string_view text, const std::string& what, const Limits& limits) {
  TreeBuilder::Budget budget(limits);
  Session s(what, budget);
  // The whole text in one call. Expat (built with context bytes) copies it into a buffer of
  // its own either way; in blocks it parses a third slower.
  s.feed(text, true);
  return s.result();
}

}  // namespace

std::unique_ptr<Element> parse(std::string_view text, const std::string& what) {
  return parse_whole(text, what, Limits());
}

namespace {

// Where a text may be cut for parsing in runs: the element of the root with the most
// children (its start tag ends at `open_end`, its end tag starts at `close`), the offsets
// where some of its children start, and the written names of the root and that element.
struct Cuts {
  std::size_t open_end = 0, close = 0;
  std::size_t index = 0;  // of the element among the root's element children
  std::vector<std::size_t> at;
  std::string root_name, name;
};

// Reads the markup of `text` just far enough to follow the depth of elements (comments,
// CDATA sections, processing instructions and quoted attribute values are skipped whole).
// Wants a cut about every `step` bytes. False for anything it does not expect (a document
// type, an encoding other than UTF-8, broken markup): the text is then parsed in one piece.
bool find_cuts(std::string_view text, std::size_t step, Cuts& out) {
  const char* const s = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  if (text.starts_with("\xEF\xBB\xBF")) i = 3;
  if (text.substr(i).starts_with("<?xml")) {
    std::size_t e = text.find("?>", i);
    if (e == std::string_view::npos) return false;
    std::string_view decl = text.substr(i, e - i);
    std::size_t enc = decl.find("encoding");
    if (enc != std::string_view::npos) {
      std::size_t q = decl.find_first_of("\"'", enc);
      if (q == std::string_view::npos || q + 6 > decl.size()) return false;
      std::string_view v = decl.substr(q + 1, 5);
      if (!(v == "UTF-8" || v == "utf-8") || decl.size() <= q + 6 || decl[q + 6] != decl[q]) return false;
    }
    i = e + 2;
  } else if (i < n && s[i] != '<' && s[i] != ' ' && s[i] != '\n' && s[i] != '\r' && s[i] != '\t') {
    return false;
  }

  auto skip_to = [&](std::size_t from, std::string_view end) -> std::size_t {
    std::size_t e = text.find(end, from);
    return e == std::string_view::npos ? n : e + end.size();
  };
  auto name_at = [&](std::size_t from) {
    std::size_t e = from;
    while (e < n && s[e] != '>' && s[e] != '/' && s[e] != ' ' && s[e] != '\t' && s[e] != '\r' && s[e] != '\n')
      ++e;
    return std::string(text.substr(from, e - from));
  };

  int depth = 0;
  std::size_t children = 0, best = 0, elems_at_1 = 0;
  Cuts cur;
  std::size_t next = 0;
  while (true) {
    const void* lt = i < n ? std::memchr(s + i, '<', n - i) : nullptr;
    if (!lt) return false;  // the root never closed
    i = static_cast<std::size_t>(static_cast<const char*>(lt) - s);
    if (i + 1 >= n) return false;
    const char c = s[i + 1];
    if (c == '/') {
      const void* gt = std::memchr(s + i, '>', n - i);
      if (!gt) return false;
      if (depth == 2 && children > best) {
        best = children;
        cur.close = i;
        out = cur;
      }
      if (--depth == 0) return best > 0;
      i = static_cast<std::size_t>(static_cast<const char*>(gt) - s) + 1;
      continue;
    }
    if (c == '!') {
      if (text.substr(i).starts_with("<!--")) {
        i = skip_to(i + 4, "-->");
      } else if (text.substr(i).starts_with("<![CDATA[")) {
        i = skip_to(i + 9, "]]>");
      } else {
        return false;  // a document type: refused by the parser anyway
      }
      continue;
    }
    if (c == '?') {
      i = skip_to(i + 2, "?>");
      continue;
    }
    // A start tag: its end is the first '>' outside quotes.
    const std::size_t tag = i;
    std::size_t j = i + 1;
    while (j < n && s[j] != '>') {
      if (s[j] == '"' || s[j] == '\'') {
        const void* q = std::memchr(s + j + 1, s[j], n - j - 1);
        if (!q) return false;
        j = static_cast<std::size_t>(static_cast<const char*>(q) - s);
      }
      ++j;
    }
    if (j >= n) return false;
    const bool empty = s[j - 1] == '/';
    if (depth == 0) cur.root_name = name_at(tag + 1);
    if (depth == 1) {
      if (!empty) {
        cur.name = name_at(tag + 1);
        cur.open_end = j + 1;
        cur.index = elems_at_1;
        cur.at.clear();
        children = 0;
        next = cur.open_end + step;
      }
      ++elems_at_1;
    } else if (depth == 2) {
      ++children;
      if (tag >= next) {
        cur.at.push_back(tag);
        next = tag + step;
      }
    }
    if (!empty) ++depth;
    i = j + 1;
  }
}

// Runs below this size are not worth a thread of their own.
constexpr std::size_t kRunBytes = 256 * 1024;

}  // namespace

std::unique_ptr<Element> parse(std::string_view text, const std::string& what, unsigned threads,
                               const Limits& limits) {
  // Beyond what one parse takes, that parse says so; runs would hide it.
  if (threads < 2 || text.size() < 2 * kRunBytes ||
      text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return parse_whole(text, what, limits);
  const std::size_t runs_wanted = std::min<std::size_t>(threads, text.size() / kRunBytes);
  Cuts cuts;
  if (!find_cuts(text, text.size() / runs_wanted, cuts) || cuts.at.empty()) return parse_whole(text, what, limits);

  const std::string_view head = text.substr(0, cuts.open_end);
  const std::string closers = "</" + cuts.name + "></" + cuts.root_name + ">";
  std::vector<std::size_t> from{cuts.open_end};
  from.insert(from.end(), cuts.at.begin(), cuts.at.end());
  const std::size_t runs = from.size();
  std::vector<std::unique_ptr<Element>> trees(runs);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  TreeBuilder::Budget budget(limits);
  auto work = [&]() {
    for (std::size_t k; (k = next.fetch_add(1)) < runs && !failed;) {
      try {
        Session s(what, budget);
        const std::size_t to = k + 1 < runs ? from[k + 1] : cuts.close;
        s.feed(head, false);
        s.feed(text.substr(from[k], to - from[k]), false);
        if (k + 1 < runs) {
          s.feed(closers, true);
        } else {
          s.feed(text.substr(cuts.close), true);
        }
        trees[k] = s.result();
      } catch (...) {
        failed = true;  // parsed again in one piece, where the error is told as it should be
      }
    }
  };
  run_on_threads(std::min<std::size_t>(threads, runs), work);
  if (failed) {
    trees.clear();
    return parse_whole(text, what, limits);
  }

  // Run 0 keeps what comes before the cut element; the last run what comes after it.
  Element& root = *trees[0];
  auto cut_elem = [&](Element& r) -> Element* {
    return cuts.index < r.child_count() ? r.child(cuts.index) : nullptr;
  };
  Element* into = cut_elem(root);
  for (std::size_t k = 1; k < runs && into; ++k) {
    Element* part = cut_elem(*trees[k]);
    if (!part || part->tag != into->tag) {
      into = nullptr;
      break;
    }
    TreeBuilder::adopt(*into, *part);
    if (k + 1 == runs) {
      into->tail = std::move(part->tail);
      TreeBuilder::adopt_from(root, *trees[k], cuts.index + 1);
    }
  }
  if (!into) {
    trees.clear();
    return parse_whole(text, what, limits);
  }
#ifdef __GLIBC__
  // What the runs' threads allocated for a while and freed stays with their own heaps, out
  // of reach of this thread's later allocations; hand those pages back.
  malloc_trim(0);
#endif
  return std::move(trees[0]);
}

namespace {

void XMLCALL refuse_doctype(void* ud, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  XML_StopParser(static_cast<XML_Parser>(ud), XML_FALSE);
}

}  // namespace

bool well_formed(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  XML_Parser p = XML_ParserCreateNS(nullptr, TreeBuilder::SEP);
  if (!p) throw std::bad_alloc();
  // No entity is ever expanded: a document type stops the parse, as it stops parse().
  XML_SetUserData(p, p);
  XML_SetStartDoctypeDeclHandler(p, refuse_doctype);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  const bool ok = XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(p);
  return ok;
}

namespace {

struct Scan {
  XML_Parser parser = nullptr;
  const std::function<void(const StartTag&)>* visit = nullptr;
  std::vector<StartTag::Attr> attrs;  // reused from tag to tag
  // What the visitor threw: Expat is C, so nothing may unwind through it.
  std::exception_ptr thrown;
};

// Expat's "uri SEP local" (no triplets asked for) as its two parts.
std::pair<std::string_view, std::string_view> split_raw(std::string_view raw) {
  const std::size_t sep = raw.find(TreeBuilder::SEP);
  if (sep == std::string_view::npos) return {{}, raw};
  return {raw.substr(0, sep), raw.substr(sep + 1)};
}

void XMLCALL scan_start(void* ud, const XML_Char* nm, const XML_Char** atts) {
  auto* s = static_cast<Scan*>(ud);
  try {
    s->attrs.clear();
    for (std::size_t i = 0; atts[i]; i += 2) {
      const auto [uri, local] = split_raw(atts[i]);
      s->attrs.push_back({uri, local, atts[i + 1]});
    }
    const auto [uri, local] = split_raw(nm);
    (*s->visit)(StartTag{uri, local, s->attrs});
  } catch (...) {
    s->thrown = std::current_exception();
    XML_StopParser(s->parser, XML_FALSE);
  }
}

void XMLCALL scan_doctype(void* ud, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  XML_StopParser(static_cast<Scan*>(ud)->parser, XML_FALSE);
}

}  // namespace

bool scan_start_tags(std::string_view text, const std::function<void(const StartTag&)>& visit) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  Scan s;
  s.visit = &visit;
  s.parser = XML_ParserCreateNS(nullptr, TreeBuilder::SEP);
  if (!s.parser) throw std::bad_alloc();
  // The same refusals as parse(): no document type, no entity ever expanded.
  XML_SetUserData(s.parser, &s);
  XML_SetStartElementHandler(s.parser, scan_start);
  XML_SetStartDoctypeDeclHandler(s.parser, scan_doctype);
  XML_SetParamEntityParsing(s.parser, XML_PARAM_ENTITY_PARSING_NEVER);
  const bool ok = XML_Parse(s.parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(s.parser);
  if (s.thrown) std::rethrow_exception(s.thrown);
  return ok;
}

std::unique_ptr<Element> parse_pieces(const std::function<std::string_view()>& next,
                                      const std::string& what, const Limits& limits) {
  TreeBuilder::Budget budget(limits);
  Session s(what, budget);
  for (std::string_view piece; !(piece = next()).empty();) s.feed(piece, false);
  s.feed({}, true);
  return s.result();
}

}  // namespace velmora::xml
