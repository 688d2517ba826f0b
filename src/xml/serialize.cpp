#include "xml/serialize.h"

#include <algorithm>
#include <unordered_map>

namespace velmora::xml {

namespace {

const std::string XML_URI = "http://www.w3.org/XML/1998/namespace";

struct Registry {
  std::vector<std::pair<std::string, std::string>> entries;  // (uri, prefix)
};

Registry& registry() {
  static Registry r;
  return r;
}

class Writer {
 public:
  Writer(std::string& out, std::string_view preserve) : out_(out), preserve_(preserve) {
    scope_.push_back({"xml", XML_URI});
    for (const auto& [uri, prefix] : registry().entries) reg_.emplace(uri, prefix);
  }

  void element(const Element& e, const std::vector<NsDecl>* inherited) {
    std::size_t mark = scope_.size();
    std::size_t first_decl = mark;  // bindings declared on this start tag begin here
    auto declare = [&](const std::string& p, const std::string& u) {
      for (std::size_t i = first_decl; i < scope_.size(); ++i)
        if (scope_[i].first == p) return false;
      scope_.push_back({p, u});
      return true;
    };
    auto add_src_decl = [&](const NsDecl& d) {
      std::string p = d.prefix;
      if (!d.uri.empty()) {
        auto r = reg_.find(d.uri);
        if (r != reg_.end()) p = r->second;
      }
      // A source binding that the registry moved elsewhere must not leave the registered
      // prefix pointing at two URIs on one tag; the first declaration wins.
      declare(p, d.uri);
    };
    for (const auto& d : e.nsdecls) add_src_decl(d);
    if (inherited)
      for (const auto& d : *inherited) add_src_decl(d);

    std::string tagname = name_for(e.tag, e.prefix, false, first_decl);
    out_.push_back('<');
    out_ += tagname;
    // Attribute names may add declarations too; resolve them before writing declarations.
    std::vector<std::string> anames;
    anames.reserve(e.attrs.size());
    for (const auto& a : e.attrs) anames.push_back(name_for(a.name, a.prefix, true, first_decl));
    for (std::size_t i = first_decl; i < scope_.size(); ++i) {
      const auto& [p, u] = scope_[i];
      out_ += p.empty() ? " xmlns=\"" : " xmlns:" + p + "=\"";
      escape_attr(out_, u);
      out_.push_back('"');
    }
    if (!preserve_.empty() && e.tag == preserve_ && !e.text.empty() &&
        (e.text.front() == ' ' || e.text.back() == ' ' || e.text.front() == '\t' ||
         e.text.back() == '\t') &&
        !e.has("{" + XML_URI + "}space"))
      out_ += " xml:space=\"preserve\"";
    for (std::size_t i = 0; i < e.attrs.size(); ++i) {
      out_.push_back(' ');
      out_ += anames[i];
      out_ += "=\"";
      escape_attr(out_, e.attrs[i].value);
      out_.push_back('"');
    }
    if (e.child_count() == 0 && e.text.empty()) {
      out_ += "/>";
    } else {
      out_.push_back('>');
      escape_text(out_, e.text);
      for (std::size_t i = 0; i < e.child_count(); ++i) {
        const Element* c = e.child(i);
        element(*c, nullptr);
        escape_text(out_, c->tail);
      }
      out_ += "</";
      out_ += tagname;
      out_.push_back('>');
    }
    scope_.resize(mark);
  }

 private:
  const std::string* lookup(const std::string& prefix) const {
    for (auto it = scope_.rbegin(); it != scope_.rend(); ++it)
      if (it->first == prefix) return &it->second;
    return nullptr;
  }

  bool bound_to(const std::string& prefix, std::string_view uri) const {
    const std::string* u = lookup(prefix);
    return u ? *u == uri : false;
  }

  std::string generated() {
    for (;;) {
      std::string p = "ns" + std::to_string(next_generated_++);
      if (!lookup(p)) return p;
    }
  }

  // The written name of `qualified` ("{uri}local" or "local"), adding a declaration to the
  // current start tag when no suitable prefix is in scope.
  std::string name_for(const std::string& qualified, const std::string& src_prefix, bool attr,
                       std::size_t first_decl) {
    if (qualified.empty() || qualified[0] != '{') {
      // An unqualified element must not fall into an inherited default namespace.
      if (!attr) {
        const std::string* d = lookup("");
        if (d && !d->empty()) {
          bool declared = false;
          for (std::size_t i = first_decl; i < scope_.size(); ++i)
            if (scope_[i].first.empty()) declared = true;
          if (!declared) scope_.push_back({"", ""});
        }
      }
      return qualified;
    }
    auto close = qualified.find('}');
    std::string uri = qualified.substr(1, close - 1);
    std::string_view local = std::string_view(qualified).substr(close + 1);
    auto qualify = [&](const std::string& p) {
      return p.empty() ? std::string(local) : p + ":" + std::string(local);
    };
    if (uri == XML_URI) return "xml:" + std::string(local);

    auto r = reg_.find(uri);
    const std::string* reg_prefix = r != reg_.end() ? &r->second : nullptr;
    auto usable = [&](const std::string& p) { return !(attr && p.empty()); };

    if (reg_prefix && usable(*reg_prefix) && bound_to(*reg_prefix, uri)) return qualify(*reg_prefix);
    if (!reg_prefix && usable(src_prefix) && bound_to(src_prefix, uri) &&
        !(src_prefix.empty() && attr))
      return qualify(src_prefix);
    if (!reg_prefix) {
      for (auto it = scope_.rbegin(); it != scope_.rend(); ++it) {
        if (it->second == uri && usable(it->first) && bound_to(it->first, uri))
          return qualify(it->first);
      }
    }
    // Nothing suitable in scope: declare one here.
    std::string p;
    if (reg_prefix && usable(*reg_prefix)) {
      p = *reg_prefix;
    } else if (!src_prefix.empty()) {
      p = src_prefix;
    } else if (!attr && !reg_prefix) {
      p = generated();
    } else {
      p = generated();
    }
    bool taken_here = false;
    for (std::size_t i = first_decl; i < scope_.size(); ++i)
      if (scope_[i].first == p && scope_[i].second != uri) taken_here = true;
    if (taken_here) p = generated();
    bool already = false;
    for (std::size_t i = first_decl; i < scope_.size(); ++i)
      if (scope_[i].first == p) already = true;
    if (!already) scope_.push_back({p, uri});
    return qualify(p);
  }

  std::string& out_;
  std::string_view preserve_;
  std::vector<std::pair<std::string, std::string>> scope_;  // (prefix, uri), innermost last
  std::unordered_map<std::string, std::string> reg_;        // uri -> prefix
  int next_generated_ = 0;
};

}  // namespace

void register_namespace(std::string_view prefix, std::string_view uri) {
  auto& e = registry().entries;
  std::erase_if(e, [&](const auto& p) { return p.first == uri || p.second == prefix; });
  e.emplace_back(std::string(uri), std::string(prefix));
}

std::optional<std::string> registered_prefix(std::string_view uri) {
  for (const auto& [u, p] : registry().entries)
    if (u == uri) return p;
  return std::nullopt;
}

std::string serialize(const Element& root, std::string_view preserve_space_tag) {
  std::string out;
  out.reserve(4096);
  // Bindings the root inherits from its ancestors, innermost first, so the text stands alone.
  std::vector<NsDecl> inherited;
  for (const Element* a = root.parent(); a; a = a->parent()) {
    for (const auto& d : a->nsdecls) {
      bool shadowed = false;
      for (const auto& x : root.nsdecls)
        if (x.prefix == d.prefix) shadowed = true;
      for (const auto& x : inherited)
        if (x.prefix == d.prefix) shadowed = true;
      if (!shadowed) inherited.push_back(d);
    }
  }
  Writer w(out, preserve_space_tag);
  w.element(root, inherited.empty() ? nullptr : &inherited);
  return out;
}

namespace {
// Appends `s` with each character that `rep` maps to a reference replaced by it.
template <typename Rep>
void escape_with(std::string& out, std::string_view s, Rep rep) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char* r = rep(s[i]);
    if (!r) continue;
    out.append(s.substr(start, i - start));
    out += r;
    start = i + 1;
  }
  out.append(s.substr(start));
}
}  // namespace

void escape_text(std::string& out, std::string_view s) {
  escape_with(out, s, [](char c) -> const char* {
    switch (c) {
      case '&': return "&amp;";
      case '<': return "&lt;";
      case '>': return "&gt;";
      case '\r': return "&#13;";
      default: return nullptr;
    }
  });
}

void escape_attr(std::string& out, std::string_view s) {
  escape_with(out, s, [](char c) -> const char* {
    switch (c) {
      case '&': return "&amp;";
      case '<': return "&lt;";
      case '>': return "&gt;";
      case '"': return "&quot;";
      case '\n': return "&#10;";
      case '\r': return "&#13;";
      case '\t': return "&#9;";
      default: return nullptr;
    }
  });
}

}  // namespace velmora::xml
