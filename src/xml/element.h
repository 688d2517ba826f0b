// A small namespace-aware XML element tree. Names are qualified as "{uri}local" (a bare
// "local" when the name has no namespace); `text` is the character data before the first
// child, `tail` the character data after the element's end tag. Attributes keep their
// source order. The tree remembers each element's source prefix and the namespace
// declarations it carried, so serialising keeps them (see serialize.h).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::xml {

namespace detail {
struct TreeBuilder;
}

struct Attribute {
  std::string name;    // "{uri}local" or "local"
  std::string value;
  std::string prefix;  // source prefix, "" when created in code or unprefixed
};

struct NsDecl {
  std::string prefix;  // "" for the default namespace
  std::string uri;     // "" undeclares the default namespace
};

class Element {
 public:
  explicit Element(std::string tag) : tag(std::move(tag)) {}
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  ~Element();

  // Elements come from a per-thread slab pool: a large part has hundreds of thousands of
  // them, and the general-purpose heap is slow to hand out and take back that many.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  std::string tag;
  std::string text;
  std::string tail;
  std::vector<Attribute> attrs;
  std::vector<NsDecl> nsdecls;  // declarations written on this element in the source
  std::string prefix;           // source prefix of the element name ("" if none/new)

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
  Element* append(std::string tag);
  Element* insert(std::size_t index, std::string tag);
  // Moves an existing detached element in.
  Element* append(std::unique_ptr<Element> e);
  Element* insert(std::size_t index, std::unique_ptr<Element> e);
  // Detaches a child and returns ownership (nullptr when `c` is not a child).
  std::unique_ptr<Element> take(Element* c);
  // Detaches and destroys a child; true when it was one.
  bool remove(Element* c);
  // Deep copy (parent link empty).
  std::unique_ptr<Element> clone() const;

 private:
  friend struct detail::TreeBuilder;  // the parser links finished children in one step

  Element* parent_ = nullptr;
  std::vector<std::unique_ptr<Element>> children_;
};

// Builds "{uri}local".
std::string qname(std::string_view uri, std::string_view local);

}  // namespace velmora::xml
