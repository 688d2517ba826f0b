// A small document object model over a .docx package: body paragraphs with their text,
// style, runs and direct paragraph format; body tables; sections with margins and headers.
// It reads a package (or starts from a blank document) and never writes the source file.
// Values are read lazily. A size, indent or margin that no document Word saved holds (no
// whole number, or out of Word's range: core/docx/paper_numbers.h) reads as not written, as
// every engine reads it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xml/element.h"

namespace velmora::docxobj {

class Document;

struct Style {
  std::string id;    // w:styleId ("" when missing)
  std::string name;  // w:name/@w:val ("" when missing)
};

class Run {
 public:
  explicit Run(const xml::Element* r) : r_(r) {}
  // w:rPr/w:rFonts/@w:ascii set on the run itself.
  std::optional<std::string> font_name() const;
  // w:rPr/w:sz/@w:val in half-points; none also for a size no document Word saved holds
  // (core/docx/paper_numbers.h).
  std::optional<long long> size_half_points() const;
  std::string text() const;

 private:
  const xml::Element* r_;
};

class Paragraph {
 public:
  Paragraph(const xml::Element* p, const Document* doc) : p_(p), doc_(doc) {}
  // Text of the direct runs and of the runs inside direct hyperlinks: w:t, a tab for
  // w:tab/w:ptab, a line feed for w:cr and text-wrapping w:br, "-" for w:noBreakHyphen.
  std::string text() const;
  // The paragraph style: the one named by w:pStyle, else the document's default paragraph
  // style; none when the document has neither.
  std::optional<Style> style() const;
  std::vector<Run> runs() const;
  // Direct first-line indent in twips from w:ind: minus w:hanging, else w:firstLine, else
  // none (character-based attributes are not read). A value no document Word saved holds is
  // not written.
  std::optional<long long> first_line_indent_twips() const;
  const xml::Element* element() const { return p_; }

 private:
  const xml::Element* p_;
  const Document* doc_;
};

class Table {
 public:
  explicit Table(const xml::Element* t) : t_(t) {}
  std::optional<std::string> style_id() const;

 private:
  const xml::Element* t_;
};

class Header {
 public:
  explicit Header(xml::Element* root) : root_(root) {}
  std::vector<Paragraph> paragraphs() const;

 private:
  xml::Element* root_;
};

struct Margins {
  std::optional<long long> top, bottom, left, right;  // twips
};

class Section {
 public:
  Section(xml::Element* sect_pr, Document* doc) : s_(sect_pr), doc_(doc) {}
  // The page margins of w:pgMar; a value no document Word saved holds is not written.
  Margins margins() const;
  // The section's default header. A section without one gets a new header part made from the
  // header template (the template reader in place), like a word processor does when a
  // header is first edited.
  Header header();

 private:
  xml::Element* s_;
  Document* doc_;
};

class Document {
 public:
  // Opens the package at `path`. Throws velmora::Error ("PackageError"/"XmlError") when it
  // is missing, not a ZIP package, has no main document part or a broken one.
  static Document open(const std::string& path);
  // A new empty A4 document (one paragraph-less body and one section), no file behind it.
  static Document blank();

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  std::vector<Paragraph> paragraphs() const;
  std::vector<Table> tables() const;
  // The sections in document order: w:sectPr inside paragraph properties, then the body's.
  std::vector<Section> sections();
  // Member names of the package (central-directory order), then parts created since.
  std::vector<std::string> part_names() const;

  // Style lookup for Paragraph::style.
  std::optional<Style> paragraph_style(const std::string& style_id) const;
  std::optional<Style> default_paragraph_style() const;

  // Internal: a created part's tree, kept alive with the document.
  xml::Element* add_part(const std::string& name, std::unique_ptr<xml::Element> root);

 private:
  friend class Section;
  Document();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::docxobj
