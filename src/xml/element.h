// A small namespace-aware XML element tree. Names are qualified as "{uri}local" (a bare
// "local" when the name has no namespace); `text` is the character data before the first
// child, `tail` the character data after the element's end tag. Attributes keep their
// source order. The tree remembers each element's source prefix and the namespace
// declarations it carried, so serialising keeps them (see serialize.h).
#pragma once

#include <concepts>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::xml {

namespace detail {
struct TreeBuilder;
}

// A name of the tree (a qualified "{uri}local" name or a prefix), shared from one
// process-wide table: a large part repeats a few dozen names hundreds of thousands of times,
// and a name costs one pointer instead of a heap string of its own. It reads as the
// `const std::string&` it stands for. The table keeps what it takes; past a bound (a
// crafted document full of distinct names) names are kept by the Name itself instead.
class Name {
 public:
  Name() noexcept;
  Name(std::string_view s);  // NOLINT: a name is made from any text
  Name(const std::string& s) : Name(std::string_view(s)) {}
  Name(const char* s) : Name(std::string_view(s)) {}
  Name(const Name& o);
  Name(Name&& o) noexcept : p_(o.p_) { o.p_ = empty_bits(); }
  Name& operator=(const Name& o);
  Name& operator=(Name&& o) noexcept;
  ~Name() {
    if (p_ & kOwned) drop();
  }

  const std::string& str() const { return *reinterpret_cast<const std::string*>(p_ & ~kOwned); }
  operator const std::string&() const { return str(); }  // NOLINT
  operator std::string_view() const { return str(); }    // NOLINT

  std::size_t size() const { return str().size(); }
  bool empty() const { return str().empty(); }
  const char* data() const { return str().data(); }
  const char* c_str() const { return str().c_str(); }
  char operator[](std::size_t i) const { return str()[i]; }
  char front() const { return str().front(); }
  char back() const { return str().back(); }
  std::size_t find(char c, std::size_t pos = 0) const { return str().find(c, pos); }
  std::size_t rfind(char c, std::size_t pos = std::string::npos) const { return str().rfind(c, pos); }
  std::size_t find(std::string_view t, std::size_t pos = 0) const { return str().find(t, pos); }
  std::string substr(std::size_t pos, std::size_t n = std::string::npos) const { return str().substr(pos, n); }
  bool starts_with(std::string_view t) const { return std::string_view(str()).starts_with(t); }

  // Names from the table are equal exactly when they are the same entry.
  friend bool operator==(const Name& a, const Name& b) {
    if (a.p_ == b.p_) return true;
    return ((a.p_ | b.p_) & kOwned) && a.str() == b.str();
  }
  friend bool operator==(const Name& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const Name& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const Name& a, const char* b) { return a.str() == b; }
  friend auto operator<=>(const Name& a, const Name& b) { return a.str() <=> b.str(); }

  // A matcher for one name, for walks that compare it with every element of a tree: when
  // the name is in the shared table the test is one comparison of pointers, without reading
  // either text. Looking it up never adds it to the table.
  class Match {
   public:
    explicit Match(std::string_view s);
    bool operator()(const Name& n) const {
      if (n.p_ == shared_) return true;
      // A name outside the table (past its bound) can only equal a text that is not in it
      // either, or one whose own copy it keeps.
      return (n.p_ & kOwned) && n.str() == text_;
    }

   private:
    std::uintptr_t shared_;  // the table's entry, or a value no Name holds
    std::string_view text_;
  };

 private:
  static constexpr std::uintptr_t kOwned = 1;
  static std::uintptr_t empty_bits() noexcept;
  void drop() noexcept;
  std::uintptr_t p_;  // the std::string; kOwned set when this Name holds a copy of its own
};

inline std::ostream& operator<<(std::ostream& os, const Name& n) { return os << n.str(); }

struct Attribute {
  Name name;    // "{uri}local" or "local"
  std::string value;
  Name prefix;  // source prefix, "" when created in code or unprefixed
};

struct NsDecl {
  std::string prefix;  // "" for the default namespace
  std::string uri;     // "" undeclares the default namespace
};

class Element {
 private:
  friend struct detail::TreeBuilder;  // the parser links finished children in one step

  // What a walk of the tree reads of each element stands next to its name, so that a walk
  // touches one cache line per element.
  Element* parent_ = nullptr;
  std::vector<std::unique_ptr<Element>> children_;

  bool tear_down_later();

 public:
  explicit Element(Name tag) : tag(std::move(tag)) {}
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  ~Element();

  // Elements come from a per-thread slab pool: a large part has hundreds of thousands of
  // them, and the general-purpose heap is slow to hand out and take back that many.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  Name tag;
  std::string text;
  std::string tail;
  std::vector<Attribute> attrs;
  std::vector<NsDecl> nsdecls;  // declarations written on this element in the source
  Name prefix;                  // source prefix of the element name ("" if none/new)

  // --- names ---
  // Namespace URI of the tag ("" when none) and local name.
  std::string_view ns() const;
  std::string_view local() const;

  // --- attributes ---
  // Value of attribute `name` ("{uri}local" or bare), or nullopt.
  std::optional<std::string> get(std::string_view name) const;
  // Value or `fallback`.
  std::string get_or(std::string_view name, std::string_view fallback = "") const;
  bool has(std::string_view name) const;
  // The same for a shared name, compared by pointer (see find).
  template <class N>
    requires std::same_as<N, Name>
  std::optional<std::string> get(const N& name) const {
    for (const auto& a : attrs)
      if (a.name == name) return a.value;
    return std::nullopt;
  }
  template <class N>
    requires std::same_as<N, Name>
  std::string get_or(const N& name, std::string_view fallback = "") const {
    for (const auto& a : attrs)
      if (a.name == name) return a.value;
    return std::string(fallback);
  }
  template <class N>
    requires std::same_as<N, Name>
  bool has(const N& name) const {
    for (const auto& a : attrs)
      if (a.name == name) return true;
    return false;
  }
  // Replaces the value in place (keeping the attribute's position) or appends it.
  void set(std::string_view name, std::string_view value);
  // Removes the attribute; true when it was there.
  bool remove_attr(std::string_view name);

  // --- tree ---
  Element* parent() const { return parent_; }
  std::size_t child_count() const { return children_.size(); }
  Element* child(std::size_t i) const { return children_[i].get(); }
  std::vector<Element*> children() const;
  // Index of `c` among the children, or -1.
  long index_of(const Element* c) const;

  // Direct children with this qualified name.
  Element* find(std::string_view tag) const;
  std::vector<Element*> findall(std::string_view tag) const;
  // The same for a shared name (docxutils::w gives them): the names of a parsed tree are
  // shared too, so each child costs one comparison of pointers, not of texts. A template,
  // so that only a Name itself takes this way; any text takes the one above.
  template <class N>
    requires std::same_as<N, Name>
  Element* find(const N& tag) const {
    for (const auto& c : children_)
      if (c->tag == tag) return c.get();
    return nullptr;
  }
  template <class N>
    requires std::same_as<N, Name>
  std::vector<Element*> findall(const N& tag) const {
    std::vector<Element*> out;
    for (const auto& c : children_)
      if (c->tag == tag) out.push_back(c.get());
    return out;
  }
  // This element and every descendant in document order (depth-first, pre-order); with a
  // tag, only those of that name. The element itself is included when it matches.
  std::vector<Element*> iter(std::string_view tag = {}) const;
  // Every descendant (not the element itself) of that name, document order.
  std::vector<Element*> descendants(std::string_view tag = {}) const;
  // First descendant (not the element itself) with this tag, or nullptr.
  Element* find_descendant(std::string_view tag) const;
  // Calls `fn` for this element and every descendant, pre-order; `fn` returning false skips
  // that element's subtree.
  void walk(const std::function<bool(Element&)>& fn);

  // Concatenated text and tails below this element (like itertext), not its own tail.
  std::string itertext() const;

  // Creates a child at the end (or at `index`) and returns it.
  Element* append(Name tag);
  Element* insert(std::size_t index, Name tag);
  // Moves an existing detached element in.
  Element* append(std::unique_ptr<Element> e);
  Element* insert(std::size_t index, std::unique_ptr<Element> e);
  // Detaches a child and returns ownership (nullptr when `c` is not a child).
  std::unique_ptr<Element> take(Element* c);
  // Detaches and destroys a child; true when it was one.
  bool remove(Element* c);
  // Deep copy (parent link empty).
  std::unique_ptr<Element> clone() const;

};

// Returns once no tree handed off by a destructor is still being taken apart (a benchmark
// keeps its runs from overlapping with it).
void wait_for_teardowns();

// Builds "{uri}local".
std::string qname(std::string_view uri, std::string_view local);

}  // namespace velmora::xml
