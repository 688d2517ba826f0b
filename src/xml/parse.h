// Parsing XML text into an element tree on Expat (namespace-aware). Document type
// declarations and entity declarations are refused, so no entity is ever expanded.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "xml/element.h"

namespace velmora::xml {

// Parses a whole document. Throws velmora::Error ("XmlError") with a Chinese message naming
// `what` (e.g. the part name) and the line on malformed XML, invalid UTF-8 or a DTD.
std::unique_ptr<Element> parse(std::string_view text, const std::string& what = "XML");

// The same tree, built on up to `threads` threads when the text is large: the children of
// the root's busiest child element (a document body) are cut into runs at element
// boundaries, and each run is parsed on its own behind a copy of the text that opens that
// element, so every run sees the same bindings and depth. Whenever a run does not parse,
// the whole text is parsed in one piece, so the errors are parse()'s.
std::unique_ptr<Element> parse(std::string_view text, const std::string& what, unsigned threads);

// The same for a text that arrives in pieces (while it is still being inflated, say):
// `next` returns the next piece, which stays valid until the next call, and an empty view
// after the last. Pieces may end anywhere, even inside a character; the tree and the
// errors are those parse() gives for the whole text.
std::unique_ptr<Element> parse_pieces(const std::function<std::string_view()>& next,
                                      const std::string& what = "XML");

}  // namespace velmora::xml
