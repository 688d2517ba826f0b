// The package layer of docxutils: opening a .docx (a ZIP of XML parts), parsing its parts,
// serialising edited trees back to part text, and writing a new package as a copy of its
// source with some parts replaced or added. Inputs are never modified.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/docx/records.h"
#include "xml/element.h"
#include "xml/parse.h"

struct zip;

namespace velmora::structure {
struct Reading;
}  // namespace velmora::structure

namespace velmora::docxutils {

// Namespace URIs of WordprocessingML and DrawingML, and their "{uri}" name prefixes.
inline const std::string W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline const std::string WR = "{" + W + "}";
inline const std::string WP =
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline const std::string WPR = "{" + WP + "}";
inline const std::string A = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline const std::string AR = "{" + A + "}";
inline const std::string PIC = "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline const std::string PICR = "{" + PIC + "}";
inline const std::string XML_NS = "http://www.w3.org/XML/1998/namespace";

// Qualified WordprocessingML name: w("p") == WR + "p". A shared name: it reads as that text,
// and comparing it with an element's or attribute's name compares two pointers. Each thread
// keeps the names it asked for, so asking again builds no text.
xml::Name w(std::string_view local);

inline constexpr long long EMU_PER_TWIP = 635;
inline constexpr long long EMU_PER_CM = 360000;
inline constexpr long long DEFAULT_TEXT_WIDTH_EMU = 5277600;  // 14.66 cm

// Parts are refused above this uncompressed size: no real document part comes near it, and
// a forged size (a Deflate bomb) must not exhaust memory.
inline constexpr unsigned long long MAX_PART_BYTES = 256ull * 1024 * 1024;
// What a part may hold, counted while it is parsed (xml::Limits): one unit per element or
// attribute and per 16 bytes of text, more for what the engines spend more on (each
// paragraph becomes a record, each piece of text is formatted, copied and written again). A
// unit costs a fix at most about 200 bytes, so a part at the bound keeps a fix under about
// 2 GB; a several-hundred-page thesis takes an eighth of it.
inline constexpr std::size_t MAX_PART_UNITS = xml::MAX_UNITS;
inline constexpr std::size_t PARAGRAPH_UNITS = 18;
inline constexpr std::size_t TEXT_UNITS = 12;

// Part name -> complete new part text, in insertion order (new members are appended in it).
class PartReplacements {
 public:
  void set(const std::string& name, std::string text);
  const std::string* get(const std::string& name) const;
  bool contains(const std::string& name) const { return get(name) != nullptr; }
  bool empty() const { return items_.empty(); }
  const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// An open package (read only). Closes on destruction.
class Package {
 public:
  // Opens the archive; throws velmora::Error ("PackageError") in Chinese when the file is
  // missing, unreadable or not a ZIP archive.
  explicit Package(const std::string& path);
  // A package held in memory (a fuzzer's input, say); `name` stands for it in messages and
  // is what path() returns. The same errors as opening a file.
  static Package from_bytes(std::string bytes, const std::string& name);
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;
  Package(Package&&) noexcept;

  const std::string& path() const { return path_; }
  // Member names in central-directory order.
  std::vector<std::string> names() const;
  bool has(const std::string& name) const;
  // Whole uncompressed bytes of a member, or nullopt when there is no such member.
  // Throws PackageError on a damaged member or one above MAX_PART_BYTES.
  std::optional<std::string> read(const std::string& name) const;
  zip* handle() const { return z_; }

 private:
  Package(std::string bytes, const std::string& name);
  void refuse_duplicate_names();

  std::string path_;
  std::unique_ptr<std::string> bytes_;  // the archive itself, for a package in memory
  zip* z_ = nullptr;
};

// Enters w, wp, a, pic into the serialiser's prefix registry. Harmless to repeat.
void reg_ns();

struct Loaded {
  std::unique_ptr<Package> pkg;
  std::unique_ptr<xml::Element> root;  // root of word/document.xml
  // The paragraph records of `root`, when the step that handed the tree on had them (see
  // give_back); null otherwise. paragraphs_of() takes them or reads them.
  std::shared_ptr<const std::vector<ParagraphRecord>> records;
  // The structure reading of those records, when the step that handed them on had made it
  // (with the package's own styles); null otherwise.
  std::shared_ptr<const structure::Reading> reading;
};

// The paragraph records of a loaded document: those handed on with its tree, else read.
std::shared_ptr<const std::vector<ParagraphRecord>> paragraphs_of(const Loaded& doc);

// A command that runs several engines over the packages it writes (fix, then the
// references, then the facts and the re-check of the output) would otherwise parse each
// written document part again. While a TreeReuse lives, the document tree behind a package
// this process has just written, or has just read without changing it, is kept for the next
// load of that very file, which takes the tree instead of parsing the part. A load of a file
// that changed since (another identity) parses as ever. One tree is kept at a time.
class TreeReuse {
 public:
  TreeReuse();
  ~TreeReuse();
  TreeReuse(const TreeReuse&) = delete;
  TreeReuse& operator=(const TreeReuse&) = delete;
};

// `root` is the document tree just serialised into the package written at `path`.
void offer_document(const std::string& path, std::unique_ptr<xml::Element> root);

// `root` is the tree of the part `part` just serialised into the package written at `path`
// (a comments part, which a later step adds to): the next take_part of that part of that very
// file gets it.
void offer_part(const std::string& path, const std::string& part, std::unique_ptr<xml::Element> root);
// The tree offered for `part` of the unchanged file at `path`, or null (then read the part).
std::unique_ptr<xml::Element> take_part(const std::string& path, const std::string& part);
// The root element's name of that tree, without taking it; none when no tree is kept for it.
std::optional<std::string> kept_part_tag(const std::string& path, const std::string& part);

// `doc` was read by load() and its tree left unchanged. `records`, when given, are the
// tree's paragraph records as paragraphs() reads them (fields a caller filled in beyond
// those, such as the effective sizes, may stay); the next load of the file takes them along.
void give_back(Loaded&& doc, std::vector<ParagraphRecord>&& records,
               std::shared_ptr<const structure::Reading> reading = nullptr);
void give_back(Loaded&& doc);

// Opens `path` and parses word/document.xml. PackageError when the package has no document
// part; XmlError when it is not valid UTF-8 or not well-formed, or past MAX_PART_UNITS.
Loaded load(const std::string& path);

// The same for a package held in memory, named `name` in messages.
Loaded load_bytes(std::string bytes, const std::string& name);

// Root of part `name`, or nullptr when the package lacks it. XmlError on a broken part, or
// one past MAX_PART_UNITS.
std::unique_ptr<xml::Element> _read_zip_xml(const Package& z, const std::string& name);

// The part the document's relationships name with a type ending in `type_suffix`
// ("/relationships/numbering"), else `fallback`, read and parsed; null when there is none or it
// cannot be read (such parts only add to what the engines find). A target that climbs out of
// the package ("..") is never followed.
std::unique_ptr<xml::Element> read_related_part(const Package& pkg, std::string_view type_suffix,
                                                const std::string& fallback);
// Whether the package holds the part read_related_part would read (parsed or not).
bool has_related_part(const Package& pkg, std::string_view type_suffix, const std::string& fallback);

// The XML members of the package at `path` (names ending in ".xml" or ".rels") that do not
// parse, other than the document and styles parts, which every engine reads and whose
// failure fails the run: parts the engines copy unread, such as a broken
// word/numbering.xml, which Word may then refuse to open. Empty when there is none or the
// package itself cannot be read. Members with unsafe names are not among them (they are
// dropped, not copied).
std::vector<std::string> unreadable_parts(const std::string& path);

// A member path with its "." and empty segments dropped and each ".." taking back the segment
// before it ("word/../customXml/item1.xml" -> "customXml/item1.xml"); none when a ".." climbs
// out of the package root.
std::optional<std::string> folded_member_path(std::string_view path);

// A member name that no package of Word's holds and that an unzipper may turn into a file
// outside its folder or into another member: empty, absolute ("/x"), with a ".." segment or an
// empty one ("word//x.xml"; a folder entry's closing slash aside), a backslash or a drive
// letter ("C:"). write_docx_files never writes such a member.
bool unsafe_member_name(std::string_view name);

// The members of the package at `path` whose names are unsafe, in archive order (empty when
// the package cannot be read).
std::vector<std::string> unsafe_members(const std::string& path);

// The parts that a relationship (of any part's relationships, the package's own included) or
// a content-type override of the package at `path` names and that the package lacks, in the
// order they are first named: "word/numbering.xml" for a numbering relationship whose part
// is gone. External targets are no parts; relationships of a part the package lacks are
// passed over, as Word passes them over; a target that climbs out of the package is given as
// written. Empty when there is none or the package cannot be read.
std::vector<std::string> missing_parts(const std::string& path);

// What the check and fix results name under `warnings` for the paper at `path`, one text
// each: parts that do not parse (unreadable_parts), parts named but missing (missing_parts;
// a missing styles part reads as a paper without styles), members dropped for their names
// (unsafe_members) and numbers every reader takes as not written (paper_number_notes).
std::vector<std::string> package_warnings(const std::string& path);

// One text for each attribute of the parts whose formatting numbers the engines read
// (core/docx/paper_numbers.h) that holds a number no document Word saved holds: those values
// are read as not written. Empty when there is none or the package cannot be read.
std::vector<std::string> paper_number_notes(const std::string& path);

// The complete text of a part: declaration, one line feed, then the markup of `root`.
std::string to_doc_xml(const xml::Element& root);

// Writes `dst_path` as a copy of `src_zip_path` with `replacements` applied: source members
// in source order with their names, times, methods and attributes (unchanged members copied
// without recompression), then the new parts with Deflate. Source members with unsafe names
// are left out. The package is written to a temporary file beside the destination and
// renamed into place only when complete. Refuses (PackageError) a destination that is the
// source file, by any path, and a replacement under an unsafe name.
void write_docx_files(const std::string& src_zip_path, const std::string& dst_path,
                      const PartReplacements& replacements);
void write_docx(const std::string& src_zip_path, const std::string& dst_path,
                const std::string& new_document_xml);

// Writes a new package made of `members` (name, bytes), in that order, each deflated, whole
// or not at all (files::write_file_atomic). For the reports the system makes from scratch.
// PackageError or FileError in Chinese when it cannot.
void write_new_package(const std::string& dst_path,
                       const std::vector<std::pair<std::string, std::string>>& members);

}  // namespace velmora::docxutils
