#include "xml/parse.h"

#include <expat.h>

#include <limits>
#include <unordered_map>

#include "base/error.h"

namespace velmora::xml {

namespace {

constexpr char SEP = '\x01';

struct Name {
  std::string qualified;
  std::string prefix;
};

struct Builder {
  XML_Parser parser = nullptr;
  std::unique_ptr<Element> root;
  Element* current = nullptr;
  std::vector<NsDecl> pending;
  std::string refused;  // why parsing was stopped by us
  // Expat hands names as "uri SEP local SEP prefix"; documents repeat a few dozen names
  // hundreds of thousands of times, so split each distinct one only once.
  std::unordered_map<std::string, Name> names;

  const Name& name(const XML_Char* raw) {
    auto it = names.find(raw);
    if (it != names.end()) return it->second;
    std::string_view s(raw);
    Name n;
    auto a = s.find(SEP);
    if (a == std::string_view::npos) {
      n.qualified = std::string(s);
    } else {
      auto b = s.find(SEP, a + 1);
      std::string_view uri = s.substr(0, a);
      std::string_view local =
          b == std::string_view::npos ? s.substr(a + 1) : s.substr(a + 1, b - a - 1);
      n.qualified = qname(uri, local);
      if (b != std::string_view::npos) n.prefix = std::string(s.substr(b + 1));
    }
    return names.emplace(std::string(s), std::move(n)).first->second;
  }

  void stop(const std::string& why) {
    if (refused.empty()) refused = why;
    XML_StopParser(parser, XML_FALSE);
  }
};

void XMLCALL on_start(void* ud, const XML_Char* nm, const XML_Char** atts) {
  auto* b = static_cast<Builder*>(ud);
  const Name& n = b->name(nm);
  std::unique_ptr<Element> e = std::make_unique<Element>(n.qualified);
  e->prefix = n.prefix;
  e->nsdecls = std::move(b->pending);
  b->pending.clear();
  for (int i = 0; atts[i]; i += 2) {
    const Name& an = b->name(atts[i]);
    e->attrs.push_back(Attribute{an.qualified, atts[i + 1], an.prefix});
  }
  if (!b->current) {
    b->root = std::move(e);
    b->current = b->root.get();
  } else {
    b->current = b->current->append(std::move(e));
  }
}

void XMLCALL on_end(void* ud, const XML_Char*) {
  auto* b = static_cast<Builder*>(ud);
  if (b->current) b->current = b->current->parent();
}

void XMLCALL on_chars(void* ud, const XML_Char* s, int len) {
  auto* b = static_cast<Builder*>(ud);
  Element* cur = b->current;
  if (!cur) return;  // white space around the root
  if (cur->child_count() == 0) {
    cur->text.append(s, static_cast<std::size_t>(len));
  } else {
    cur->child(cur->child_count() - 1)->tail.append(s, static_cast<std::size_t>(len));
  }
}

void XMLCALL on_ns_start(void* ud, const XML_Char* prefix, const XML_Char* uri) {
  auto* b = static_cast<Builder*>(ud);
  b->pending.push_back(NsDecl{prefix ? prefix : "", uri ? uri : ""});
}

void XMLCALL on_doctype(void* ud, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<Builder*>(ud)->stop("含有文档类型声明（DOCTYPE），出于安全原因拒绝处理");
}

void XMLCALL on_entity(void* ud, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
  static_cast<Builder*>(ud)->stop("含有实体声明，出于安全原因拒绝处理");
}

}  // namespace

std::unique_ptr<Element> parse(std::string_view text, const std::string& what) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw Error("XmlError", what + " 过大，无法解析");
  Builder b;
  XML_Parser p = XML_ParserCreateNS(nullptr, SEP);
  if (!p) throw std::bad_alloc();
  b.parser = p;
  XML_SetReturnNSTriplet(p, XML_TRUE);
  XML_SetUserData(p, &b);
  XML_SetElementHandler(p, on_start, on_end);
  XML_SetCharacterDataHandler(p, on_chars);
  XML_SetStartNamespaceDeclHandler(p, on_ns_start);
  XML_SetStartDoctypeDeclHandler(p, on_doctype);
  XML_SetEntityDeclHandler(p, on_entity);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);

  XML_Status st = XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE);
  if (st != XML_STATUS_OK || !b.root) {
    std::string why;
    if (!b.refused.empty()) {
      why = b.refused;
    } else if (!b.root && st == XML_STATUS_OK) {
      why = "没有根元素";
    } else {
      why = std::string("格式错误（") + XML_ErrorString(XML_GetErrorCode(p)) + "）";
    }
    auto line = XML_GetCurrentLineNumber(p);
    XML_ParserFree(p);
    throw Error("XmlError", what + " 不是有效的 XML：" + why + "，第 " +
                                std::to_string(line) + " 行");
  }
  XML_ParserFree(p);
  return std::move(b.root);
}

}  // namespace velmora::xml
