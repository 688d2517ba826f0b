/*
 * Keeps the child order that property containers need and finds where a new child belongs among
 * those already there. The index of a name in its constexpr array is its rank, and the public
 * spans over those arrays are what callers pass in. The insertion functions rank the new child and
 * its future siblings through schema_rank, so reordering an array changes where new children land.
 */
#include "core/docx/schema_order.h"

#include <array>

#include "core/docx/package.h"

namespace velmora::docxutils {

namespace {

// The size is spelled out in each table: one name too many fails to compile, while one too few
// leaves an empty view at the end that still counts in size().
constexpr std::array<std::string_view, 36> PPR = {
    "pStyle",       "keepNext",      "keepLines",       "pageBreakBefore", "framePr",
    "widowControl", "numPr",         "suppressLineNumbers", "pBdr",        "shd",
    "tabs",         "suppressAutoHyphens", "kinsoku",   "wordWrap",        "overflowPunct",
    "topLinePunct", "autoSpaceDE",   "autoSpaceDN",     "bidi",            "adjustRightInd",
    "snapToGrid",   "spacing",       "ind",             "contextualSpacing", "mirrorIndents",
    "suppressOverlap", "jc",         "textDirection",   "textAlignment",   "textboxTightWrap",
    "outlineLvl",   "divId",         "cnfStyle",        "rPr",             "sectPr",
    "pPrChange"};

constexpr std::array<std::string_view, 40> RPR = {
    "rStyle",  "rFonts",   "b",         "bCs",      "i",          "iCs",     "caps",
    "smallCaps", "strike", "dstrike",   "outline",  "shadow",     "emboss",  "imprint",
    "noProof", "snapToGrid", "vanish",  "webHidden", "color",     "spacing", "w",
    "kern",    "position", "sz",        "szCs",     "highlight",  "u",       "effect",
    "bdr",     "shd",      "fitText",   "vertAlign", "rtl",       "cs",      "em",
    "lang",    "eastAsianLayout", "specVanish", "oMath", "rPrChange"};

// headerReference and footerReference may interleave; both rank first.
constexpr std::array<std::string_view, 21> SECTPR = {
    "headerReference", "footnotePr", "endnotePr", "type",        "pgSz",
    "pgMar",           "paperSrc",   "pgBorders", "lnNumType",   "pgNumType",
    "cols",            "formProt",   "vAlign",    "noEndnote",   "titlePg",
    "textDirection",   "bidi",       "rtlGutter", "docGrid",     "printerSettings",
    "sectPrChange"};

constexpr std::array<std::string_view, 22> STYLE = {
    "name",      "aliases",   "basedOn",         "next",           "link",   "autoRedefine",
    "hidden",    "uiPriority", "semiHidden",     "unhideWhenUsed", "qFormat", "locked",
    "personal",  "personalCompose", "personalReply", "rsid",       "pPr",    "rPr",
    "tblPr",     "trPr",      "tcPr",            "tblStylePr"};

}  // namespace

// The spans only view the arrays above, so the address of the first entry identifies a sequence;
// schema_rank relies on this for SECTPR.
const std::span<const std::string_view> PPR_SEQ(PPR);
const std::span<const std::string_view> RPR_SEQ(RPR);
const std::span<const std::string_view> SECTPR_SEQ(SECTPR);
const std::span<const std::string_view> STYLE_SEQ(STYLE);

std::size_t schema_rank(std::span<const std::string_view> seq, std::string_view w_local) {
  // footerReference is not in the table, so without this line it would rank last. The test
  // compares addresses, so a copy of the sequence would not get this treatment.
  if (seq.data() == SECTPR.data() && w_local == "footerReference") return 0;
  for (std::size_t i = 0; i < seq.size(); ++i)
    if (seq[i] == w_local) return i;
  return seq.size();
}

std::size_t schema_rank(std::span<const std::string_view> seq, const xml::Element& e) {
  if (e.ns() != W) return seq.size();
  return schema_rank(seq, e.local());
}

xml::Element* insert_in_order(xml::Element& parent, std::unique_ptr<xml::Element> child,
                              std::span<const std::string_view> seq) {
  std::size_t rank = schema_rank(seq, *child);
  for (std::size_t i = 0; i < parent.child_count(); ++i) {
    // Adding jc (26) to pStyle (0), spacing (21) and rPr (33) stops at rPr and lands ahead of it.
    // An unlisted child has the highest rank there is, so it falls through to the append.
    if (schema_rank(seq, *parent.child(i)) > rank) return parent.insert(i, std::move(child));
  }
  return parent.append(std::move(child));
}

xml::Element* insert_in_order(xml::Element& parent, std::string_view w_local,
                              std::span<const std::string_view> seq) {
  return insert_in_order(parent, std::make_unique<xml::Element>(w(w_local)), seq);
}

}  // namespace velmora::docxutils
