// Parsing XML text into an element tree on Expat (namespace-aware). Document type
// declarations and entity declarations are refused, so no entity is ever expanded.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/element.h"

namespace velmora::xml {

// What one parse may build, in units: one per element or attribute, more for the elements
// Limits::weights names, and one per Limits::text_bytes_per_unit bytes of text and
// attribute values.
inline constexpr std::size_t MAX_UNITS = 10'000'000;

// What one parse may build. A text beyond these bounds is refused while it is parsed, once
// the bound is crossed, so a forged part (millions of empty elements inflated from a few
// hundred kilobytes) never takes the memory its tree and its readers would need.
struct Limits {
  std::size_t max_units = MAX_UNITS;
  // Elements (by qualified name) whose readers spend far more on each than the tree does, a
  // paragraph that becomes a record of its own, say: each counts this many units.
  std::vector<std::pair<std::string, std::size_t>> weights;
  // Text (character data and attribute values) counts one unit per this many bytes.
  std::size_t text_bytes_per_unit = 16;
  // What the message says there is too much of.
  std::string counted_label = "元素和属性";
};

// Parses a whole document. Throws velmora::Error ("XmlError") with a Chinese message naming
// `what` (e.g. the part name) and the line on malformed XML, invalid UTF-8 or a DTD, and
// on a text past the default Limits.
std::unique_ptr<Element> parse(std::string_view text, const std::string& what = "XML");

// The same tree, built on up to `threads` threads when the text is large: the children of
// the root's busiest child element (a document body) are cut into runs at element
// boundaries, and each run is parsed on its own behind a copy of the text that opens that
// element, so every run sees the same bindings and depth. Whenever a run does not parse,
// the whole text is parsed in one piece, so the errors are parse()'s. Past `limits` the
// parse fails with XmlError saying so.
std::unique_ptr<Element> parse(std::string_view text, const std::string& what, unsigned threads,
                               const Limits& limits = Limits());

// The same for a text that arrives in pieces (while it is still being inflated, say):
// `next` returns the next piece, which stays valid until the next call, and an empty view
// after the last. Pieces may end anywhere, even inside a character; the tree and the
// errors are those parse() gives for the whole text.
std::unique_ptr<Element> parse_pieces(const std::function<std::string_view()>& next,
                                      const std::string& what = "XML", const Limits& limits = Limits());

// Whether `text` is a document parse() would accept (well-formed, UTF-8, no document type
// declaration), judged without building a tree.
bool well_formed(std::string_view text);

// One start tag as scan_start_tags reports it. Names are split into namespace URI ("" for
// none) and local name; attribute values are as parsed (references resolved). Everything is
// valid only during the call it is passed to.
struct StartTag {
  struct Attr {
    std::string_view uri, local, value;
  };
  std::string_view uri, local;
  std::span<const Attr> attrs;
};

// Calls `visit` for every start tag of `text`, in document order, without building a tree,
// and returns what well_formed(text) returns. A text that is not well-formed may have been
// visited up to its fault. For a look over a whole part (its numbers, say) that needs no
// tree and should not cost one.
bool scan_start_tags(std::string_view text, const std::function<void(const StartTag&)>& visit);

}  // namespace velmora::xml
