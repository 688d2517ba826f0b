#include "xml/parse.h"

#include <expat.h>

#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "base/error.h"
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
  };

  // Expat's raw "uri SEP local SEP prefix" names to their split form. Looked up by the raw
  // text itself, so finding a name builds no key string.
  struct RawHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return name_hash(s.data(), s.size()); }
  };
  std::unordered_map<std::string, Split, RawHash, std::equal_to<>> names;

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
    if (it == names.end()) it = names.emplace(std::string(key), split(key)).first;
    return it->second;
  }

  void stop(const std::string& why) {
    if (refused.empty()) refused = why;
    XML_StopParser(parser, XML_FALSE);
    chars = nullptr;  // Expat may still report what it has in hand; none of it is kept
  }

  void start(const XML_Char* nm, const XML_Char** atts) {
    if (!refused.empty()) return;
    if (open.size() >= kMaxDepth) {
      stop("元素嵌套超过 " + std::to_string(kMaxDepth) + " 层，拒绝处理（可能是损坏或恶意构造的文件）");
      return;
    }
    const Split& n = name(nm);
    auto e = std::make_unique<Element>(n.qualified);
    e->prefix = n.prefix;
    if (!pending_decls.empty()) e->nsdecls = std::move(pending_decls);
    pending_decls.clear();
    std::size_t count = 0;
    while (atts[count]) count += 2;
    if (count) {
      e->attrs.reserve(count / 2);
      for (std::size_t i = 0; i < count; i += 2) {
        const Split& an = name(atts[i]);
        Attribute& a = e->attrs.emplace_back();
        a.name = an.qualified;
        a.value.assign(atts[i + 1]);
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
  std::string* to = static_cast<TreeBuilder*>(ud)->chars;
  if (to) to->append(s, static_cast<std::size_t>(len));  // none: white space around the root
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
  explicit Session(const std::string& what) : what_(what) {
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
    if (st != XML_STATUS_OK || (last && !b_.root)) fail(st);
  }

  std::unique_ptr<Element> result() { return std::move(b_.root); }

 private:
  [[noreturn]] void fail(XML_Status st) {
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

std::unique_ptr<Element> parse(std::string_view text, const std::string& what) {
  Session s(what);
  // The whole text in one call: Expat then scans it without copying it into its own buffer.
  s.feed(text, true);
  return s.result();
}

std::unique_ptr<Element> parse_pieces(const std::function<std::string_view()>& next,
                                      const std::string& what) {
  Session s(what);
  for (std::string_view piece; !(piece = next()).empty();) s.feed(piece, false);
  s.feed({}, true);
  return s.result();
}

}  // namespace velmora::xml
