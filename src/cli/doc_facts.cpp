// Facts of a finished paper, read straight from the package, so an acceptance run can see
// whether the output really was fixed, whatever the fix report says.
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "app/engine.h"
#include "base/error.h"
#include "base/parallel.h"
#include "base/text.h"
#include "cli/cli.h"
#include "docxobj/document.h"

namespace velmora::cli {

namespace {

// Nearest value with `places` decimals, judged on the exact binary value, exact ties to even
// (the C library's correctly rounded conversion does exactly this).
double round_to(double v, int places) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return std::strtod(buf, nullptr);
}

double twips_to(long long twips, double emu_per_unit) {
  return static_cast<double>(twips * 635) / emu_per_unit;
}

// What the facts count of the paragraphs of one stretch.
struct ParagraphFacts {
  long long heading = 0, custom = 0, nonempty = 0;
  std::set<std::string> fonts;
  std::set<long long> half_points;  // run sizes as written; made points once, at the end
  std::vector<Json> indents;  // of the first long Normal paragraphs, in order
};

constexpr std::size_t kIndents = 8;

// text::lower(s) starts with `prefix` (lower-case ASCII): lowering maps each code point to one,
// so when the bytes it would compare are ASCII they decide it alone.
bool lower_starts_with(std::string_view s, std::string_view prefix) {
  if (s.size() >= prefix.size()) {
    bool ascii = true;
    for (std::size_t i = 0; i < prefix.size() && ascii; ++i) ascii = static_cast<unsigned char>(s[i]) < 0x80;
    if (ascii) {
      for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
      }
      return true;
    }
  }
  return text::starts_with(text::lower(s), prefix);
}

void read_paragraph(const docxobj::Paragraph& p, ParagraphFacts& out) {
  const std::string t = text::strip(p.text());
  if (t.empty()) return;
  ++out.nonempty;
  std::string id, name;
  try {
    if (auto st = p.style()) {
      id = st->id;
      name = st->name;
    }
  } catch (const std::exception&) {
  }
  if (lower_starts_with(id, "heading") || lower_starts_with(name, "heading "))
    ++out.heading;
  else if (!name.empty() && name != "Normal")
    ++out.custom;
  for (const auto& run : p.runs()) {
    if (auto f = run.font_name(); f && !f->empty()) out.fonts.insert(*f);
    // A size that does not read is left out: one odd value must not cost the whole result.
    try {
      if (auto sz = run.size_half_points(); sz && *sz != 0) out.half_points.insert(*sz);
    } catch (const Error&) {
    }
  }
  if (name == "Normal" && text::length(t) > 20 && out.indents.size() < kIndents) {
    try {
      auto ind = p.first_line_indent_twips();
      out.indents.push_back(ind ? Json(round_to(twips_to(*ind, 914400.0), 2)) : Json(nullptr));
    } catch (const Error&) {
      out.indents.push_back(nullptr);
    }
  }
}

}  // namespace

std::vector<std::string> _zip_names(const std::string& path) {
  std::vector<std::string> out;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) return out;
  zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i)
    if (const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0)) out.push_back(name);
  zip_discard(z);
  return out;
}

Json _doc_facts(const std::string& path) {
  std::optional<docxobj::Document> opened;
  try {
    opened.emplace(docxobj::Document::open(path));
  } catch (const std::exception& e) {
    return Json{{"error", "cannot open docx: " + engine::error_repr(e)}};
  }
  docxobj::Document& doc = *opened;
  // Each paragraph is read on its own, so a long paper is read in stretches side by side and
  // the stretches joined in document order.
  const std::vector<docxobj::Paragraph> paras = doc.paragraphs();
  constexpr std::size_t kStretch = 256;
  std::vector<ParagraphFacts> parts((paras.size() + kStretch - 1) / kStretch);
  for_chunks(paras.size(), kStretch, usable_cores(), [&](std::size_t c, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) read_paragraph(paras[i], parts[c]);
  });
  ParagraphFacts all;
  for (ParagraphFacts& part : parts) {
    all.heading += part.heading;
    all.custom += part.custom;
    all.nonempty += part.nonempty;
    all.fonts.merge(part.fonts);
    all.half_points.merge(part.half_points);
    for (Json& ind : part.indents)
      if (all.indents.size() < kIndents) all.indents.push_back(std::move(ind));
  }
  const long long heading = all.heading, custom = all.custom, nonempty = all.nonempty;
  const std::set<std::string>& fonts = all.fonts;
  std::set<double> sizes;
  for (long long sz : all.half_points) sizes.insert(round_to(static_cast<double>(sz) / 2.0, 1));
  Json indents = Json::array();
  for (Json& ind : all.indents) indents.push_back(std::move(ind));
  Json tables = Json::array();
  for (const auto& t : doc.tables()) {
    try {
      auto s = t.style_id();
      tables.push_back(s ? Json(*s) : Json(nullptr));
    } catch (const std::exception&) {
      tables.push_back(nullptr);
    }
  }
  Json margins = Json::object();
  try {
    // The last section's margins: the ones the fixer writes and the checker reads, so the
    // facts and the re-check of the same document agree.
    auto sections = doc.sections();
    if (!sections.empty()) {
      docxobj::Margins m = sections.back().margins();
      if (m.top && m.bottom && m.left && m.right) {
        margins["top"] = round_to(twips_to(*m.top, 360000.0), 2);
        margins["bottom"] = round_to(twips_to(*m.bottom, 360000.0), 2);
        margins["left"] = round_to(twips_to(*m.left, 360000.0), 2);
        margins["right"] = round_to(twips_to(*m.right, 360000.0), 2);
      }
    }
  } catch (const std::exception&) {
    margins = Json::object();
  }
  bool comments = false;
  for (const auto& n : _zip_names(path)) comments = comments || text::starts_with(n, "word/comments");

  Json r = Json::object();
  r["paragraphs_nonempty"] = nonempty;
  r["heading_style_count"] = heading;
  r["custom_style_count"] = custom;
  r["fonts"] = Json(std::vector<std::string>(fonts.begin(), fonts.end()));
  r["sizes_pt"] = Json(std::vector<double>(sizes.begin(), sizes.end()));
  r["body_first_line_indents_in"] = indents;
  r["table_styles"] = tables;
  r["margins_cm"] = margins;
  r["has_comments_part"] = comments;
  return r;
}

}  // namespace velmora::cli
