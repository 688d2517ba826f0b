// Small XML fixtures for the fixer's tests: a paragraph (or any element) written with the w:
// prefix, parsed, and its markup printed back so that two trees compare as text.
#pragma once

#include <memory>
#include <string>

#include "core/docx/package.h"
#include "xml/parse.h"
#include "xml/serialize.h"

namespace velmora::headings_fix::testing {

inline const std::string W_DECL = "xmlns:w=\"" + docxutils::W + "\"";

// `<w:p>inner</w:p>` parsed, with the w namespace declared.
inline std::unique_ptr<xml::Element> P(const std::string& inner) {
  docxutils::reg_ns();
  return xml::parse("<w:p " + W_DECL + ">" + inner + "</w:p>");
}

// Any element text with the w namespace declared on its first tag.
inline std::unique_ptr<xml::Element> X(const std::string& markup) {
  docxutils::reg_ns();
  std::string s = markup;
  auto sp = s.find_first_of(" />", 1);
  s.insert(sp, " " + W_DECL);
  return xml::parse(s);
}

inline std::string str(const xml::Element& e) { return xml::serialize(e, docxutils::w("t")); }

// The printed form a fixture would have: P(inner) printed.
inline std::string P_str(const std::string& inner) { return str(*P(inner)); }

}  // namespace velmora::headings_fix::testing
