#include "xml/serialize.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <array>
#include <deque>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <utf8proc.h>

#include "base/parallel.h"
#include "xml/hash.h"

namespace velmora::xml {

namespace {

const std::string XML_URI = "http://www.w3.org/XML/1998/namespace";
const std::string XML_SPACE = "{" + XML_URI + "}space";

struct Registry {
  std::vector<std::pair<std::string, std::string>> entries;  // (uri, prefix)
};

Registry& registry() {
  static Registry r;
  return r;
}

// What escape_text / escape_attr do to each byte, as a table so that the common case, a run
// with nothing to replace, costs one load per byte: markup characters become references;
// a control character XML cannot hold (any below U+0020 but tab, line feed and carriage
// return) is dropped; a byte from 0x80 on starts a character that is looked at whole.
//
// Text parsed from a part never holds such characters (the parser refuses them); they come
// from values the engines put in, a font name from a hand-edited profile, say. A control
// character or a noncharacter (U+FFFE, U+FFFF) has no glyph, so the text without it reads as
// the reader would have seen it; a byte that is no UTF-8 stood for a character that cannot be
// told, and U+FFFD shows where it was instead of joining its neighbours silently, as the
// JSON writer does.
const char DROP[] = "";
const char NON_ASCII[] = "(non-ASCII)";  // a marker, never written
const char REPLACEMENT[] = "\xEF\xBF\xBD";

struct EscapeTable {
  const char* text[256] = {};
  const char* attr[256] = {};
  EscapeTable() {
    auto both = [this](unsigned char c, const char* e) { text[c] = attr[c] = e; };
    for (unsigned c = 0; c < 0x20; ++c) both(static_cast<unsigned char>(c), DROP);
    for (unsigned c = 0x80; c < 0x100; ++c) both(static_cast<unsigned char>(c), NON_ASCII);
    text[static_cast<unsigned char>('\t')] = nullptr;
    text[static_cast<unsigned char>('\n')] = nullptr;
    both('&', "&amp;");
    both('<', "&lt;");
    both('>', "&gt;");
    both('\r', "&#13;");
    attr[static_cast<unsigned char>('"')] = "&quot;";
    attr[static_cast<unsigned char>('\n')] = "&#10;";
    attr[static_cast<unsigned char>('\t')] = "&#9;";
  }
};

const EscapeTable escapes;

void escape_with(std::string& out, std::string_view s, const char* const* rep) {
  const char* p = s.data();
  const char* end = p + s.size();
  const char* run = p;
  while (p != end) {
    const char* r = rep[static_cast<unsigned char>(*p)];
    if (!r) {
      ++p;
      continue;
    }
    std::size_t taken = 1;
    if (r == NON_ASCII) {
      utf8proc_int32_t cp = 0;
      const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(p),
                                                  static_cast<utf8proc_ssize_t>(end - p), &cp);
      if (n > 0 && cp != 0xFFFE && cp != 0xFFFF) {
        p += n;
        continue;
      }
      if (n > 0) {
        r = DROP;
        taken = static_cast<std::size_t>(n);
      } else {
        r = REPLACEMENT;
      }
    }
    out.append(run, static_cast<std::size_t>(p - run));
    out.append(r);
    p += taken;
    run = p;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

class Writer {
 public:
  Writer(std::string& out, std::string_view preserve, unsigned threads)
      : out_(out), preserve_(preserve), threads_(threads) {
    scope_.push_back({"xml", XML_URI});
    for (const auto& [uri, prefix] : registry().entries) reg_.emplace(uri, prefix);
  }

  // A writer for some children of the element `parent` is writing: same bindings in scope,
  // same registry snapshot, same numbering of generated prefixes, one thread.
  Writer(std::string& out, const Writer& parent)
      : out_(out),
        preserve_(parent.preserve_),
        threads_(1),
        scope_(parent.scope_),
        reg_(parent.reg_),
        next_generated_(parent.next_generated_) {}

  void element(const Element& e, const std::vector<NsDecl>* inherited) {
    std::size_t mark = scope_.size();
    std::size_t first_decl = mark;  // bindings declared on this start tag begin here
    auto declare = [&](const std::string& p, const std::string& u) {
      for (std::size_t i = first_decl; i < scope_.size(); ++i)
        if (scope_[i].first == p) return false;
      bind(p, u);
      return true;
    };
    auto add_src_decl = [&](const NsDecl& d) {
      std::string p = d.prefix;
      if (!d.uri.empty()) {
        auto r = reg_.find(d.uri);
        if (r != reg_.end()) p = r->second;
        // Moved to a registered prefix that an ancestor already binds to this namespace: a
        // second declaration would only appear once the text is parsed and written again.
        if (p != d.prefix && bound_to(p, d.uri)) return;
      }
      // A source binding that the registry moved elsewhere must not leave the registered
      // prefix pointing at two URIs on one tag; the first declaration wins.
      declare(p, d.uri);
    };
    for (const auto& d : e.nsdecls) add_src_decl(d);
    if (inherited)
      for (const auto& d : *inherited) add_src_decl(d);

    spill_.clear();
    // A copy: the children below may resolve the same name again before the end tag.
    std::string tagname(name_for(e.tag, e.prefix, false, first_decl));
    out_.push_back('<');
    out_.append(tagname);
    // Attribute names may add declarations too; resolve them before writing declarations.
    // The names stay valid while this start tag is written (see name_for).
    std::size_t nattrs = e.attrs.size();
    if (anames_.size() < nattrs) anames_.resize(nattrs);
    for (std::size_t i = 0; i < nattrs; ++i)
      anames_[i] = name_for(e.attrs[i].name, e.attrs[i].prefix, true, first_decl);
    for (std::size_t i = first_decl; i < scope_.size(); ++i) {
      const auto& [p, u] = scope_[i];
      if (p.empty()) {
        out_ += " xmlns=\"";
      } else {
        out_ += " xmlns:";
        out_ += p;
        out_ += "=\"";
      }
      escape_attr(out_, u);
      out_.push_back('"');
    }
    if (!preserve_.empty() && !e.text.empty() && e.tag == preserve_ &&
        (e.text.front() == ' ' || e.text.back() == ' ' || e.text.front() == '\t' ||
         e.text.back() == '\t') &&
        !e.has(XML_SPACE))
      out_ += " xml:space=\"preserve\"";
    for (std::size_t i = 0; i < nattrs; ++i) {
      out_.push_back(' ');
      out_.append(anames_[i]);
      out_ += "=\"";
      escape_attr(out_, e.attrs[i].value);
      out_.push_back('"');
    }
    std::size_t n = e.child_count();
    if (n == 0 && e.text.empty()) {
      out_ += "/>";
    } else {
      out_.push_back('>');
      escape_text(out_, e.text);
      if (threads_ < 2 || n < kParallelChildren || !children_in_parallel(e)) {
        for (std::size_t i = 0; i < n; ++i) {
          const Element* c = e.child(i);
          element(*c, nullptr);
          escape_text(out_, c->tail);
        }
      }
      out_ += "</";
      out_.append(tagname);
      out_.push_back('>');
    }
    if (scope_.size() != mark) {
      scope_.resize(mark);
      ++generation_;
    }
  }

 private:
  // An element with this many children (a document body) has its children written on
  // several threads, each into its own text, joined in order afterwards.
  static constexpr std::size_t kParallelChildren = 256;

  // Writes the children of `e` (and their tails) side by side. Every child starts from the
  // same bindings and leaves them as it found them, so the joined pieces are the text one
  // writer would produce, except where a child needs a generated prefix: those are numbered
  // in document order, so then nothing is kept and false tells the caller to write serially.
  bool children_in_parallel(const Element& e) {
    std::size_t n = e.child_count();
    std::size_t pieces = std::min<std::size_t>(std::size_t{threads_} * 4, n / 64);
    if (pieces < 2) return false;
    struct Piece {
      std::string out;
      bool ok = false;
    };
    std::vector<Piece> done(pieces);
    std::atomic<std::size_t> next{0};
    auto work = [&]() {
      for (std::size_t k; (k = next.fetch_add(1)) < pieces;) {
        try {
          Writer w(done[k].out, *this);
          std::size_t from = n * k / pieces, to = n * (k + 1) / pieces;
          for (std::size_t i = from; i < to; ++i) {
            const Element* c = e.child(i);
            w.element(*c, nullptr);
            escape_text(w.out_, c->tail);
          }
          done[k].ok = w.next_generated_ == next_generated_;
        } catch (const std::exception&) {
          done[k].ok = false;  // written again serially, where the error surfaces
        }
      }
    };
    run_on_threads(std::min<std::size_t>(threads_, pieces), work);
    std::size_t total = 0;
    for (const Piece& p : done) {
      if (!p.ok) return false;
      total += p.out.size();
    }
    out_.reserve(out_.size() + total);
    // Each piece goes as soon as it is copied, so the text is not held twice.
    for (Piece& p : done) {
      out_ += p.out;
      std::string().swap(p.out);
    }
    return true;
  }

  // A resolved written name, valid while the bindings in scope are the ones of `generation`.
  // Keyed by (qualified name, source prefix, attribute or not); looked up through a view of
  // the key, so finding a name copies no string.
  struct CacheKey {
    std::string qualified, prefix;
    bool attr = false;
  };
  struct KeyView {
    std::string_view qualified, prefix;
    bool attr = false;
    KeyView(std::string_view q, std::string_view p, bool a) : qualified(q), prefix(p), attr(a) {}
    KeyView(const CacheKey& k) : qualified(k.qualified), prefix(k.prefix), attr(k.attr) {}
    bool operator==(const KeyView&) const = default;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(const KeyView& k) const {
      std::size_t h = detail::name_hash(k.qualified.data(), k.qualified.size());
      return h ^ (detail::name_hash(k.prefix.data(), k.prefix.size()) * 31 + (k.attr ? 0x5bd1e995u : 0));
    }
  };
  struct KeyEq {
    using is_transparent = void;
    bool operator()(const KeyView& a, const KeyView& b) const { return a == b; }
  };
  struct Cached {
    std::uint64_t generation = 0;
    std::string written;
  };

  void bind(const std::string& p, const std::string& u) {
    scope_.push_back({p, u});
    ++generation_;
  }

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

  // Documents repeat a few dozen names hundreds of thousands of times under the same
  // bindings, so a resolution that declared nothing is remembered until the bindings change.
  //
  // Names come from the tree, which cannot change while it is written, and shared names are
  // one text each: so a name's text is known by its address, and a small table by address
  // answers most lookups without hashing the text.
  std::string_view name_for(const std::string& qualified, const std::string& src_prefix,
                            bool attr, std::size_t first_decl) {
    Recent& slot = recent_[recent_slot(&qualified, &src_prefix, attr)];
    if (slot.qualified == &qualified && slot.prefix == &src_prefix && slot.attr == attr &&
        slot.cached->generation == generation_)
      return slot.cached->written;
    auto remember = [&](Cached& c) -> std::string_view {
      slot = Recent{&qualified, &src_prefix, attr, &c};
      return c.written;
    };
    auto it = cache_.find(KeyView(qualified, src_prefix, attr));
    if (it != cache_.end()) {
      Cached& c = it->second;
      if (c.generation == generation_) return remember(c);
      if (resolve_in_scope(qualified, src_prefix, attr, c.written)) {
        c.generation = generation_;
        return remember(c);
      }
    } else {
      std::string written;
      if (resolve_in_scope(qualified, src_prefix, attr, written)) {
        // Map nodes stay put, so the name handed out stays valid as later ones are added.
        return remember(cache_.emplace(CacheKey{qualified, src_prefix, attr},
                                       Cached{generation_, std::move(written)})
                            .first->second);
      }
    }
    // Deque: the names of one start tag must stay put while later ones are added.
    return spill_.emplace_back(declare_for(qualified, src_prefix, attr, first_decl));
  }

  // The written name of `qualified` ("{uri}local" or "local") when the bindings in scope
  // give one without a new declaration; false when one is needed.
  bool resolve_in_scope(const std::string& qualified, const std::string& src_prefix, bool attr,
                        std::string& out) const {
    if (qualified.empty() || qualified[0] != '{') {
      // An unqualified element must not fall into an inherited default namespace.
      if (!attr) {
        const std::string* d = lookup("");
        if (d && !d->empty()) return false;
      }
      out = qualified;
      return true;
    }
    auto close = qualified.rfind('}');
    std::string_view uri = std::string_view(qualified).substr(1, close - 1);
    std::string_view local = std::string_view(qualified).substr(close + 1);
    auto qualify = [&](const std::string& p) {
      out.clear();
      if (!p.empty()) {
        out += p;
        out.push_back(':');
      }
      out.append(local);
      return true;
    };
    if (uri == XML_URI) {
      out = "xml:";
      out.append(local);
      return true;
    }

    auto r = reg_.find(std::string(uri));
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
    return false;
  }

  // The written name of a `qualified` that resolve_in_scope could not write, declaring what
  // it needs on the current start tag.
  std::string declare_for(const std::string& qualified, const std::string& src_prefix, bool attr,
                          std::size_t first_decl) {
    if (qualified.empty() || qualified[0] != '{') {
      bool declared = false;
      for (std::size_t i = first_decl; i < scope_.size(); ++i)
        if (scope_[i].first.empty()) declared = true;
      if (!declared) bind("", "");
      return qualified;
    }
    auto close = qualified.rfind('}');
    std::string uri = qualified.substr(1, close - 1);
    std::string_view local = std::string_view(qualified).substr(close + 1);
    auto r = reg_.find(uri);
    const std::string* reg_prefix = r != reg_.end() ? &r->second : nullptr;
    auto usable = [&](const std::string& p) { return !(attr && p.empty()); };
    std::string p;
    if (reg_prefix && usable(*reg_prefix)) {
      p = *reg_prefix;
    } else if (!src_prefix.empty()) {
      p = src_prefix;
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
    if (!already) bind(p, uri);
    return p.empty() ? std::string(local) : p + ":" + std::string(local);
  }

  std::string& out_;
  std::string_view preserve_;
  unsigned threads_;
  std::vector<std::pair<std::string, std::string>> scope_;  // (prefix, uri), innermost last
  std::uint64_t generation_ = 0;  // changes whenever scope_ does
  std::unordered_map<std::string, std::string> reg_;  // uri -> prefix
  int next_generated_ = 0;
  std::unordered_map<CacheKey, Cached, KeyHash, KeyEq> cache_;
  struct Recent {
    const std::string* qualified = nullptr;
    const std::string* prefix = nullptr;
    bool attr = false;
    Cached* cached = nullptr;
  };
  static constexpr std::size_t kRecent = 256;
  static std::size_t recent_slot(const void* q, const void* p, bool attr) {
    const auto a = reinterpret_cast<std::uintptr_t>(q), b = reinterpret_cast<std::uintptr_t>(p);
    return ((a >> 4) * 0x9E3779B97F4A7C15ull ^ (b >> 4) * 31 ^ (attr ? 1u : 0u)) >> 56 & (kRecent - 1);
  }
  std::array<Recent, kRecent> recent_{};
  std::deque<std::string> spill_;
  std::vector<std::string_view> anames_;
};

}  // namespace

void register_namespace(std::string_view prefix, std::string_view uri) {
  auto& e = registry().entries;
  // Registering keeps one entry per URI and per prefix, so a pair already there is the whole
  // of what registering it again would leave.
  for (const auto& [u, p] : e)
    if (u == uri && p == prefix) return;
  std::erase_if(e, [&](const auto& p) { return p.first == uri || p.second == prefix; });
  e.emplace_back(std::string(uri), std::string(prefix));
}

std::optional<std::string> registered_prefix(std::string_view uri) {
  for (const auto& [u, p] : registry().entries)
    if (u == uri) return p;
  return std::nullopt;
}

void serialize_to(std::string& out, const Element& root, std::string_view preserve_space_tag,
                  unsigned threads) {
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
  Writer w(out, preserve_space_tag, std::max(1u, threads));
  w.element(root, inherited.empty() ? nullptr : &inherited);
}

std::string serialize(const Element& root, std::string_view preserve_space_tag) {
  std::string out;
  out.reserve(4096);
  serialize_to(out, root, preserve_space_tag);
  return out;
}

void escape_text(std::string& out, std::string_view s) { escape_with(out, s, escapes.text); }

void escape_attr(std::string& out, std::string_view s) { escape_with(out, s, escapes.attr); }

}  // namespace velmora::xml
