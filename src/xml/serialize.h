// Serialising an element tree. Each element keeps its source prefix and the namespace
// declarations where the source had them (so mc:Ignorable and unknown extensions survive).
// A namespace URI entered in the prefix registry is always written under its registered
// prefix; other names use their source prefix; a name whose namespace is declared nowhere
// in scope gets the registered prefix or a generated one, declared on that element.
#pragma once

#include <string>
#include <optional>
#include <string_view>

#include "xml/element.h"

namespace velmora::xml {

// Enters (uri, prefix) into the process-wide registry: first removes every entry with the
// same uri or the same prefix. The empty prefix makes the namespace the default one.
void register_namespace(std::string_view prefix, std::string_view uri);
// The registered prefix of `uri`, or nullopt.
std::optional<std::string> registered_prefix(std::string_view uri);

// The markup of `root` and everything below it, without an XML declaration and without
// root's tail. Declarations of namespaces that are in scope at root in its source document
// but were declared on an ancestor are added to root's start tag, so the text stands alone.
// With `preserve_space_tag`, an element of that name whose text begins or ends with white
// space and that carries no xml:space gets xml:space="preserve" (WordprocessingML's w:t
// loses such spaces otherwise).
std::string serialize(const Element& root, std::string_view preserve_space_tag = {});
// The same markup appended to `out` (for a caller that puts something before it). With
// `threads` above 1, the children of a large element (a document body) are written on up to
// that many threads; the text is the same.
void serialize_to(std::string& out, const Element& root, std::string_view preserve_space_tag = {},
                  unsigned threads = 1);

// Escaping helpers (exposed for tests and for writers of small XML snippets). Whatever the
// input, the result is text XML can hold: markup characters become references, control
// characters other than tab, line feed and carriage return and the noncharacters U+FFFE and
// U+FFFF are dropped, and each byte that is not part of well-formed UTF-8 (a surrogate
// included) becomes U+FFFD.
void escape_text(std::string& out, std::string_view s);
void escape_attr(std::string& out, std::string_view s);

}  // namespace velmora::xml
