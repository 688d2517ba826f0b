#include "xml/element.h"

namespace velmora::xml {

std::string qname(std::string_view uri, std::string_view local) {
  std::string out;
  out.reserve(uri.size() + local.size() + 2);
  out.push_back('{');
  out.append(uri);
  out.push_back('}');
  out.append(local);
  return out;
}

std::string_view Element::ns() const {
  if (tag.empty() || tag[0] != '{') return {};
  auto close = tag.find('}');
  return std::string_view(tag).substr(1, close - 1);
}

std::string_view Element::local() const {
  if (tag.empty() || tag[0] != '{') return tag;
  return std::string_view(tag).substr(tag.find('}') + 1);
}

std::optional<std::string> Element::get(std::string_view name) const {
  for (const auto& a : attrs)
    if (a.name == name) return a.value;
  return std::nullopt;
}

std::string Element::get_or(std::string_view name, std::string_view fallback) const {
  for (const auto& a : attrs)
    if (a.name == name) return a.value;
  return std::string(fallback);
}

bool Element::has(std::string_view name) const {
  for (const auto& a : attrs)
    if (a.name == name) return true;
  return false;
}

void Element::set(std::string_view name, std::string_view value) {
  for (auto& a : attrs) {
    if (a.name == name) {
      a.value = std::string(value);
      return;
    }
  }
  attrs.push_back(Attribute{std::string(name), std::string(value), ""});
}

bool Element::remove_attr(std::string_view name) {
  for (auto it = attrs.begin(); it != attrs.end(); ++it) {
    if (it->name == name) {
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
    if (c->tag == t) return c.get();
  return nullptr;
}

std::vector<Element*> Element::findall(std::string_view t) const {
  std::vector<Element*> out;
  for (const auto& c : children_)
    if (c->tag == t) out.push_back(c.get());
  return out;
}

namespace {
void collect(const Element* e, std::string_view t, std::vector<Element*>& out) {
  for (std::size_t i = 0; i < e->child_count(); ++i) {
    Element* c = e->child(i);
    if (t.empty() || c->tag == t) out.push_back(c);
    if (c->child_count()) collect(c, t, out);
  }
}

Element* first_below(const Element* e, std::string_view t) {
  for (std::size_t i = 0; i < e->child_count(); ++i) {
    Element* c = e->child(i);
    if (c->tag == t) return c;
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
  if (t.empty() || tag == t) out.push_back(const_cast<Element*>(this));
  collect(this, t, out);
  return out;
}

std::vector<Element*> Element::descendants(std::string_view t) const {
  std::vector<Element*> out;
  collect(this, t, out);
  return out;
}

Element* Element::find_descendant(std::string_view t) const { return first_below(this, t); }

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

Element* Element::append(std::string t) { return append(std::make_unique<Element>(std::move(t))); }

Element* Element::insert(std::size_t index, std::string t) {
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
