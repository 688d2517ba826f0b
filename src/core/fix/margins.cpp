#include "core/fix/margins.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <optional>

#include "base/error.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/paper_numbers.h"
#include "core/docx/schema_order.h"
#include "core/docx/values.h"
#include "core/profile/format_profile.h"

namespace velmora::headings_fix {

using docxutils::w;

namespace {

struct Side {
  std::string_view attr;
  std::string_view key;
  std::string_view label;
};

constexpr std::array<Side, 4> SIDES = {{{"top", "top_cm", "上"},
                                        {"bottom", "bottom_cm", "下"},
                                        {"left", "left_cm", "左"},
                                        {"right", "right_cm", "右"}}};

// Word's own margins for a new Chinese document; a w:pgMar the fixer creates must carry every
// attribute the schema requires, and the sides the profile leaves open keep what Word shows.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> PGMAR_DEFAULTS = {{
    {"top", "1440"}, {"right", "1800"}, {"bottom", "1440"}, {"left", "1800"},
    {"header", "851"}, {"footer", "992"}, {"gutter", "0"}}};

std::string cm_text(double cm) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2fcm", cm);
  return buf;
}

// The last section properties of the body; a tracked earlier version of them (inside
// w:sectPrChange) is history, not a section.
xml::Element* last_sect_pr(xml::Element& root) {
  xml::Element* last = nullptr;
  const xml::Name change = w("sectPrChange");
  for (xml::Element* s : root.descendants(w("sectPr"))) {
    bool historic = false;
    for (xml::Element* a = s->parent(); a != nullptr; a = a->parent())
      if (a->tag == change) { historic = true; break; }
    if (!historic) last = s;
  }
  return last;
}

long long default_of(std::string_view attr) {
  for (const auto& [a, v] : PGMAR_DEFAULTS)
    if (a == attr) return text::parse_int(v).value_or(0);
  return 0;
}

}  // namespace

PageSize page_size_of(const xml::Element* sect_pr) {
  PageSize out;
  const xml::Element* sz = sect_pr ? sect_pr->find(w("pgSz")) : nullptr;
  if (sz == nullptr) return out;
  auto dim = [&](const char* attr, long long& into) {
    if (auto raw = sz->get(w(attr)))
      if (auto v = text::parse_int(*raw); v && *v > 0) into = *v;
  };
  dim("w", out.width);
  dim("h", out.height);
  return out;
}

CrowdedPairs crowded_pairs(const Json& page, const PaperMargins& paper, const PageSize& size) {
  CrowdedPairs out;
  if (!page.is_object()) return out;
  // One side after a fix, and whether the requirement gives it.
  auto after = [&](std::string_view key, std::string_view attr, const std::optional<long long>& have,
                   bool& asked) {
    if (auto want = docxutils::_cm_to_twips(docxutils::find_value(page, key))) {
      asked = true;
      return *want;
    }
    return have.value_or(default_of(attr));
  };
  bool v_asked = false, h_asked = false;
  const long long top = after("top_cm", "top", paper.top, v_asked);
  const long long bottom = after("bottom_cm", "bottom", paper.bottom, v_asked);
  const long long left = after("left_cm", "left", paper.left, h_asked);
  const long long right = after("right_cm", "right", paper.right, h_asked);
  // A paper may hold any number; the sum stops at the largest one.
  auto sum = [](long long a, long long b) {
    auto mag = [](long long v) { return v == LLONG_MIN ? LLONG_MAX : std::llabs(v); };
    const long long x = mag(a), y = mag(b);
    return x > LLONG_MAX - y ? LLONG_MAX : x + y;
  };
  out.vertical_sum = sum(top, bottom);
  out.horizontal_sum = sum(left, right);
  out.vertical = v_asked && !docxutils::margins_leave_room(size.height, top, bottom);
  out.horizontal = h_asked && !docxutils::margins_leave_room(size.width, left, right);
  return out;
}

MarginFix _fix_sect_margins(xml::Element& root, const Json& profile) {
  MarginFix out;
  const Json& page = format_profile::page_requirement(profile);
  if (!page.is_object() || page.empty()) return out;
  xml::Element* sect = last_sect_pr(root);
  if (sect == nullptr) return out;
  xml::Element* pg = sect->find(w("pgMar"));

  // Read every side first, then write: the rows record what each side showed before. A
  // margin no document Word saved holds reads as not written, and is replaced like one.
  struct Plan {
    const Side* side;
    long long want;
    std::optional<long long> cur;
    double cm;
  };
  std::vector<Plan> plan;
  for (const Side& s : SIDES) {
    const Json* v = docxutils::find_value(page, s.key);
    if (v == nullptr) continue;
    std::optional<long long> want = docxutils::_cm_to_twips(v);
    if (!want) continue;
    const bool top_or_bottom = s.attr == "top" || s.attr == "bottom";
    const std::optional<long long> cur = docxutils::paper_int(
        pg, w(s.attr), top_or_bottom ? docxutils::PaperNumber::TopMargin : docxutils::PaperNumber::Margin);
    if (cur && *cur == *want) continue;
    double cm = v->is_string() ? text::parse_float(v->get<std::string>()).value_or(0.0)
                : v->is_boolean() ? (v->get<bool>() ? 1.0 : 0.0)
                                  : v->get<double>();
    plan.push_back(Plan{&s, *want, cur, cm});
  }
  // A pair that would leave the text no room is the user's to settle: Word would lay the
  // body out a few characters wide, or not at all.
  PaperMargins paper;
  if (pg != nullptr) {
    auto side = [&](const char* attr) -> std::optional<long long> {
      auto raw = pg->get(w(attr));
      return raw ? text::parse_int(*raw) : std::nullopt;
    };
    paper = {side("top"), side("bottom"), side("left"), side("right")};
  }
  const CrowdedPairs crowded = crowded_pairs(page, paper, page_size_of(sect));
  std::erase_if(plan, [&](const Plan& p) {
    const bool vertical = p.side->attr == "top" || p.side->attr == "bottom";
    if (!(vertical ? crowded.vertical : crowded.horizontal)) return false;
    out.unwritten.emplace_back(p.side->label);
    return true;
  });
  if (plan.empty()) return out;

  if (pg == nullptr) {
    pg = docxutils::insert_in_order(*sect, "pgMar", docxutils::SECTPR_SEQ);
    for (const auto& [attr, val] : PGMAR_DEFAULTS) pg->set(w(attr), val);
    for (Plan& p : plan) p.cur.reset();
  }
  for (const Plan& p : plan) {
    std::string old_shown =
        p.cur ? cm_text(static_cast<double>(*p.cur) / 1440.0 * 2.54) : std::string("（默认）");
    out.rows.push_back(MarginRow{std::string(p.side->label), old_shown, cm_text(p.cm)});
    pg->set(w(p.side->attr), std::to_string(p.want));
  }
  out.changed = !out.rows.empty();
  return out;
}

}  // namespace velmora::headings_fix
