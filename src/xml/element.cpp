#include "xml/element.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/entry.h"
#include "base/parallel.h"
#include "xml/hash.h"

// AddressSanitizer must see each element as a heap block of its own to catch a use after
// free, so sanitised builds take elements straight from the heap (unless told otherwise,
// to check the pool itself).
#ifndef VELMORA_ELEMENT_POOL
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ELEMENT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ELEMENT_POOL 0
#endif
#endif
#endif
#ifndef VELMORA_ELEMENT_POOL
#define VELMORA_ELEMENT_POOL 1
#endif

namespace velmora::xml {

namespace {

// Qualified names of one vocabulary share their long "{uri}" start and differ at the end,
// so comparing from the end rejects a different name at the first byte.
inline bool same_name(std::string_view a, std::string_view b) {
  std::size_t n = a.size();
  if (n != b.size()) return false;
  if (n == 0) return true;
  const char* x = a.data();
  const char* y = b.data();
  return x[n - 1] == y[n - 1] && std::memcmp(x, y, n - 1) == 0;
}

}  // namespace

#if VELMORA_ELEMENT_POOL
namespace {

// Elements are carved one after another from slabs; a slab goes back to the heap when the
// last element in it is destroyed, on whatever thread. Its counter starts at the number of
// blocks it holds, so handing one out costs nothing and only destroying one counts down.
struct Slab {
  std::atomic<std::size_t> live;
};

constexpr std::size_t kHeader = 16;  // owning slab, padded so elements stay 16-byte aligned
constexpr std::size_t kBlock = (kHeader + sizeof(Element) + 15) / 16 * 16;
constexpr std::size_t kSlabHead = (sizeof(Slab) + 15) / 16 * 16;
constexpr std::size_t kSlabBytes = 60 * 1024;  // stays below glibc's mmap threshold
constexpr std::size_t kPerSlab = (kSlabBytes - kSlabHead) / kBlock;

void release(Slab* s, std::size_t n) noexcept {
  if (s->live.fetch_sub(n, std::memory_order_acq_rel) == n) {
    s->~Slab();
    ::operator delete(static_cast<void*>(s));
  }
}

struct Cursor {
  Slab* slab = nullptr;
  std::size_t used = 0;
  ~Cursor() {
    if (slab) release(slab, kPerSlab - used);  // the blocks this thread never handed out
  }
};

thread_local Cursor cursor;

}  // namespace
#endif

void* Element::operator new(std::size_t size) {
#if VELMORA_ELEMENT_POOL
  if (size == sizeof(Element)) {
    Cursor& c = cursor;
    if (!c.slab) {
      c.slab = new (::operator new(kSlabBytes)) Slab{kPerSlab};
      c.used = 0;
    }
    Slab* s = c.slab;
    char* block = reinterpret_cast<char*>(s) + kSlabHead + c.used++ * kBlock;
    *reinterpret_cast<Slab**>(block) = s;
    // A full slab is let go at once: its counter now stands at its live elements only, and
    // the last of them may free it at any time, on any thread.
    if (c.used == kPerSlab) c.slab = nullptr;
    return block + kHeader;
  }
#endif
  return ::operator new(size);
}

void Element::operator delete(void* p, [[maybe_unused]] std::size_t size) noexcept {
#if VELMORA_ELEMENT_POOL
  if (size == sizeof(Element)) {
    release(*reinterpret_cast<Slab**>(static_cast<char*>(p) - kHeader), 1);
    return;
  }
#endif
  ::operator delete(p);
}

namespace {

// The shared names. Entries never move (a node-based set) and are never taken back while
// the process runs; past the bound a Name keeps its own copy instead.
struct NameTable {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return detail::name_hash(s.data(), s.size()); }
  };
  static constexpr std::size_t kMaxNames = 1u << 18;
  static constexpr std::size_t kMaxBytes = 32u << 20;
  std::mutex m;
  std::unordered_set<std::string, Hash, std::equal_to<>> names;
  std::size_t bytes = 0;
  const std::string* const empty;

  NameTable() : empty(&*names.emplace().first) {}

  // The shared entry, or nullptr when the name is not in the table.
  const std::string* find(std::string_view s) {
    std::lock_guard<std::mutex> lock(m);
    auto it = names.find(s);
    return it == names.end() ? nullptr : &*it;
  }

  // The shared entry, or nullptr when the table is full.
  const std::string* find_or_add(std::string_view s) {
    std::lock_guard<std::mutex> lock(m);
    auto it = names.find(s);
    if (it != names.end()) return &*it;
    if (names.size() >= kMaxNames || bytes + s.size() > kMaxBytes) return nullptr;
    bytes += s.size();
    return &*names.emplace(s).first;
  }
};

NameTable& name_table() {
  // Never destroyed: names may be read by destructors of other statics at exit.
  static NameTable* t = new NameTable;
  return *t;
}

}  // namespace

std::uintptr_t Name::empty_bits() noexcept { return reinterpret_cast<std::uintptr_t>(name_table().empty); }

Name::Name() noexcept : p_(empty_bits()) {}

namespace {

// Each thread keeps the names it has met, so that making a name (as passes do for every element
// they write) rarely takes the table's lock. Bounded: a crafted document's thousands of names
// go to the table itself.
struct NearNames {
  static constexpr std::size_t kMax = 2048;
  std::unordered_map<std::string_view, const std::string*, NameTable::Hash> seen;
};

// The table's entry for `s` (added when `add` and the table has room), or nullptr.
const std::string* shared_name(std::string_view s, bool add) {
  thread_local NearNames near;
  if (auto it = near.seen.find(s); it != near.seen.end()) return it->second;
  const std::string* shared = add ? name_table().find_or_add(s) : name_table().find(s);
  if (shared && near.seen.size() < NearNames::kMax) near.seen.emplace(*shared, shared);
  return shared;
}

}  // namespace

Name::Match::Match(std::string_view s) : text_(s) {
  const std::string* shared = s.empty() ? name_table().empty : shared_name(s, false);
  // Table entries are aligned, so a value with the owned bit set never equals one.
  shared_ = shared ? reinterpret_cast<std::uintptr_t>(shared) : kOwned;
}

Name::Name(std::string_view s) {
  if (const std::string* shared = s.empty() ? name_table().empty : shared_name(s, true)) {
    p_ = reinterpret_cast<std::uintptr_t>(shared);
  } else {
    p_ = reinterpret_cast<std::uintptr_t>(new std::string(s)) | kOwned;
  }
}

Name::Name(const Name& o) : p_(o.p_) {
  if (p_ & kOwned) p_ = reinterpret_cast<std::uintptr_t>(new std::string(o.str())) | kOwned;
}

Name& Name::operator=(const Name& o) {
  if (this != &o) *this = Name(o);
  return *this;
}

Name& Name::operator=(Name&& o) noexcept {
  if (this != &o) {
    if (p_ & kOwned) drop();
    p_ = o.p_;
    o.p_ = empty_bits();
  }
  return *this;
}


void Name::drop() noexcept { delete reinterpret_cast<std::string*>(p_ & ~kOwned); }

std::string qname(std::string_view uri, std::string_view local) {
  std::string out;
  out.reserve(uri.size() + local.size() + 2);
  out.push_back('{');
  out.append(uri);
  out.push_back('}');
  out.append(local);
  return out;
}

namespace {

// The element's own heap blocks (its names live in the shared table).
void free_own(Element& e) {
  std::string().swap(e.text);
  std::string().swap(e.tail);
  std::vector<Attribute>().swap(e.attrs);
  std::vector<NsDecl>().swap(e.nsdecls);
}

// Set on a thread that takes apart a tree handed to it.
thread_local bool tearing_down_later = false;

// Elements the children of an element hold, two levels down: a cheap sign of a tree whose
// taking apart costs tens of milliseconds.
std::size_t near_size(const std::vector<std::unique_ptr<Element>>& kids) {
  std::size_t n = kids.size();
  for (const auto& c : kids) n += c->child_count();
  return n;
}

}  // namespace

// A large tree that goes (a document part after a check or a fix) is taken apart on a thread
// of its own, so that whoever let it go goes on at once. A few such threads at most; past
// them, or when no thread can be started, the tree goes here.
bool Element::tear_down_later() {
  constexpr std::size_t kLarge = 4096;
  if (tearing_down_later || near_size(children_) < kLarge) return false;
  auto* holder = new Element(Name());
  holder->children_.swap(children_);
  for (auto& c : holder->children_) c->parent_ = holder;
  const bool started = start_in_background([holder] {
    tearing_down_later = true;
    delete holder;
    tearing_down_later = false;
  });
  if (!started) {
    children_.swap(holder->children_);
    for (auto& c : children_) c->parent_ = this;
    delete holder;
  }
  return started;
}

void wait_for_teardowns() { wait_for_background(); }

Element::~Element() {
  // The subtree goes without recursion and without allocating (a crafted part may nest
  // elements deeper than the stack allows), in the order the parser allocated it: each
  // element's strings, then its children front to back, then its list of children. glibc's
  // allocator takes a large tree back about twice as fast in that order as bottom-up.
  // Each list is reversed once so that its front child can be popped off its back; the
  // parent links lead back up.
  free_own(*this);
  if (children_.empty()) return;
#if VELMORA_ELEMENT_POOL
  // A tree (or a piece taken out of one) in a process about to end is left to the end of
  // the process: taking a large part apart element by element costs more than the rest of
  // the work after parsing it.
  if (!parent_ && process_ends_after_work()) {
    for (auto& c : children_) static_cast<void>(c.release());
    return;
  }
#endif
  if (!parent_ && tear_down_later()) return;
  std::reverse(children_.begin(), children_.end());
  Element* e = this;
  while (e) {
    if (!e->children_.empty()) {
      Element* c = e->children_.back().release();
      e->children_.pop_back();
      free_own(*c);
      if (c->children_.empty()) {
        delete c;
      } else {
        std::reverse(c->children_.begin(), c->children_.end());
        e = c;
      }
      continue;
    }
    Element* up = e == this ? nullptr : e->parent_;
    std::vector<std::unique_ptr<Element>>().swap(e->children_);
    if (e != this) delete e;
    e = up;
  }
}

std::string_view Element::ns() const {
  if (tag.empty() || tag[0] != '{') return {};
  auto close = tag.rfind('}');
  return std::string_view(tag).substr(1, close - 1);
}

std::string_view Element::local() const {
  if (tag.empty() || tag[0] != '{') return tag;
  return std::string_view(tag).substr(tag.rfind('}') + 1);
}

std::optional<std::string> Element::get(std::string_view name) const {
  for (const auto& a : attrs)
    if (same_name(a.name, name)) return a.value;
  return std::nullopt;
}

std::string Element::get_or(std::string_view name, std::string_view fallback) const {
  for (const auto& a : attrs)
    if (same_name(a.name, name)) return a.value;
  return std::string(fallback);
}

bool Element::has(std::string_view name) const {
  for (const auto& a : attrs)
    if (same_name(a.name, name)) return true;
  return false;
}

void Element::set(std::string_view name, std::string_view value) {
  for (auto& a : attrs) {
    if (same_name(a.name, name)) {
      a.value = std::string(value);
      return;
    }
  }
  attrs.push_back(Attribute{Name(name), std::string(value), Name()});
}

bool Element::remove_attr(std::string_view name) {
  for (auto it = attrs.begin(); it != attrs.end(); ++it) {
    if (same_name(it->name, name)) {
      attrs.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<Element*> Element::children() const {
  std::vector<Element*> out;
  out.reserve(children_.size());
  for (const auto& c : children_) out.push_back(c.get());
  return out;
}

long Element::index_of(const Element* c) const {
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == c) return static_cast<long>(i);
  return -1;
}

Element* Element::find(std::string_view t) const {
  for (const auto& c : children_)
    if (same_name(c->tag, t)) return c.get();
  return nullptr;
}

std::vector<Element*> Element::findall(std::string_view t) const {
  std::vector<Element*> out;
  for (const auto& c : children_)
    if (same_name(c->tag, t)) out.push_back(c.get());
  return out;
}

namespace {
// Every element when `t` is null.
void collect(const Element* e, const Name::Match* t, std::vector<Element*>& out) {
  const std::size_t n = e->child_count();
  for (std::size_t i = 0; i < n; ++i) {
    Element* c = e->child(i);
    if (i + 1 < n) __builtin_prefetch(e->child(i + 1));
    if (!t || (*t)(c->tag)) out.push_back(c);
    if (c->child_count()) collect(c, t, out);
  }
}

Element* first_below(const Element* e, const Name::Match& t) {
  const std::size_t n = e->child_count();
  for (std::size_t i = 0; i < n; ++i) {
    Element* c = e->child(i);
    if (i + 1 < n) __builtin_prefetch(e->child(i + 1));
    if (t(c->tag)) return c;
    if (Element* d = first_below(c, t)) return d;
  }
  return nullptr;
}

void itertext_into(const Element* e, std::string& out) {
  out += e->text;
  for (std::size_t i = 0; i < e->child_count(); ++i) {
    const Element* c = e->child(i);
    itertext_into(c, out);
    out += c->tail;
  }
}
}  // namespace

std::vector<Element*> Element::iter(std::string_view t) const {
  std::vector<Element*> out;
  if (t.empty()) {
    out.push_back(const_cast<Element*>(this));
    collect(this, nullptr, out);
    return out;
  }
  const Name::Match m(t);
  if (m(tag)) out.push_back(const_cast<Element*>(this));
  collect(this, &m, out);
  return out;
}

std::vector<Element*> Element::descendants(std::string_view t) const {
  std::vector<Element*> out;
  if (t.empty()) {
    collect(this, nullptr, out);
    return out;
  }
  const Name::Match m(t);
  collect(this, &m, out);
  return out;
}

Element* Element::find_descendant(std::string_view t) const {
  if (t.empty()) return nullptr;  // no element has an empty name
  return first_below(this, Name::Match(t));
}

void Element::walk(const std::function<bool(Element&)>& fn) {
  if (!fn(*this)) return;
  // Index loop: fn may not remove siblings, but may change the subtree it descends into.
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->walk(fn);
}

std::string Element::itertext() const {
  std::string out;
  itertext_into(this, out);
  return out;
}

Element* Element::append(Name t) { return append(std::make_unique<Element>(std::move(t))); }

Element* Element::insert(std::size_t index, Name t) {
  return insert(index, std::make_unique<Element>(std::move(t)));
}

Element* Element::append(std::unique_ptr<Element> e) {
  e->parent_ = this;
  children_.push_back(std::move(e));
  return children_.back().get();
}

Element* Element::insert(std::size_t index, std::unique_ptr<Element> e) {
  if (index > children_.size()) index = children_.size();
  e->parent_ = this;
  auto it = children_.insert(children_.begin() + static_cast<long>(index), std::move(e));
  return it->get();
}

std::unique_ptr<Element> Element::take(Element* c) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() == c) {
      std::unique_ptr<Element> out = std::move(*it);
      children_.erase(it);
      out->parent_ = nullptr;
      return out;
    }
  }
  return nullptr;
}

bool Element::remove(Element* c) { return take(c) != nullptr; }

std::unique_ptr<Element> Element::clone() const {
  auto e = std::make_unique<Element>(tag);
  e->text = text;
  e->tail = tail;
  e->attrs = attrs;
  e->nsdecls = nsdecls;
  e->prefix = prefix;
  e->children_.reserve(children_.size());
  for (const auto& c : children_) e->append(c->clone());
  return e;
}

}  // namespace velmora::xml
