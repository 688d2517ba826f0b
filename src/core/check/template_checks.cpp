// The profile-driven checks: page margins, heading styles and the font, size, alignment,
// spacing, line spacing and first-line indent of headings and body text, as Word shows them,
// against the school's own values. Requirement values are read leniently (the confirmation
// dialog stores edited numbers as text), and a value that cannot be read asks for nothing, so
// one odd entry never stops the check.
#include <algorithm>
#include <cmath>

#include "base/regex.h"
#include "base/text.h"
#include "core/check/format_checker.h"
#include "core/docx/headings.h"
#include "core/docx/paragraphs.h"
#include "core/docx/styles.h"
#include "core/docx/shown.h"
#include "core/docx/values.h"
#include "core/fix/captions.h"
#include "core/fix/conformance.h"
#include "core/fix/heading_plan.h"
#include "core/fix/margins.h"
#include "core/fix/fix_values.h"
#include "core/fix/para_tests.h"
#include "core/fix/small_text.h"
#include "core/profile/format_profile.h"
#include "core/structure/structure.h"

namespace velmora::format_checker {

using docxutils::find_value;
using text::Regex;

const Json& _eff_level_spec(const Json& profile, std::string_view key, std::string_view cat_key) {
  // The profile module's lookup, shared with the fixer: levels[N], else spec.cats[hN].
  (void)cat_key;
  return format_profile::requirement(profile, key);
}

namespace {

// Python's int() of a number (fraction dropped) or of a whole-number text.
std::optional<long long> int_of(const Json* v) {
  if (v == nullptr || v->is_null() || v->is_boolean()) return std::nullopt;
  if (v->is_number()) {
    const double d = v->get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return std::nullopt;
    return static_cast<long long>(std::trunc(d));
  }
  if (v->is_string()) return text::parse_int(v->get<std::string>());
  return std::nullopt;
}

}  // namespace

std::string _sz_disp(const Json* sz) {
  if (auto v = int_of(sz)) return docxutils::fmt_g(static_cast<double>(*v) / 2.0) + "pt";
  if (sz == nullptr || sz->is_null()) return "未设置";
  if (sz->is_string() && sz->get<std::string>().empty()) return "未设置";
  return docxutils::py_str(*sz);
}

std::optional<std::pair<long long, std::string>> _want_line(const Json& cs) {
  const Json* rule_v = find_value(cs, "line_rule");
  const std::string rule = rule_v && rule_v->is_string() ? rule_v->get<std::string>() : "";
  if (rule == "single") return std::make_pair(240LL, std::string("auto"));
  const auto val = docxutils::read_num(find_value(cs, "line_val"));
  if (!val || val->value() == 0.0) return std::nullopt;
  const long long whole = static_cast<long long>(std::trunc(val->value()));
  if (rule == "exact") return std::make_pair(whole * 20, std::string("exact"));
  if (rule == "atLeast") return std::make_pair(whole * 20, std::string("atLeast"));
  if (rule == "auto") return std::make_pair(whole, std::string("auto"));
  return std::nullopt;
}

bool _is_caption_para(std::string_view t) {
  static const Regex kCaption(
      "^\\s*(?:续\\s*)?(?:表\\s*\\d|Table\\s+\\d|Tab\\.?\\s*\\d|图\\s*\\d|Figure\\s+\\d|Fig\\.?\\s*\\d)",
      Regex::IGNORECASE);
  static const Regex kNote("^\\s*(?:资料来源|数据来源|来源|注|Source|Note)\\s*[:：]", Regex::IGNORECASE);
  const std::string s = text::strip(t);
  if (s.empty() || text::length(s) > 60) return false;
  return kCaption.matches(s) || kNote.matches(s);
}

std::set<std::size_t> _demoted_chapter_indices(const std::vector<ParagraphRecord>& paras) {
  static const Regex kChap{std::string(docxutils::CHAP_CAND)};
  std::vector<std::size_t> hits;
  for (std::size_t i = 0; i < paras.size(); ++i)
    if (kChap.matches(text::strip(paras[i].text))) hits.push_back(i);
  std::set<std::size_t> out;
  // The hits are ascending, so a neighbour within reach is the one before or after.
  for (std::size_t k = 0; k < hits.size(); ++k) {
    const bool near_prev = k > 0 && hits[k] - hits[k - 1] <= static_cast<std::size_t>(docxutils::K_CLUSTER);
    const bool near_next =
        k + 1 < hits.size() && hits[k + 1] - hits[k] <= static_cast<std::size_t>(docxutils::K_CLUSTER);
    if (near_prev || near_next) out.insert(hits[k]);
  }
  return out;
}

namespace {

struct Target {
  std::string prefix;  // "一级标题「E」" or "正文「E…」"
  bool body = false;
};

std::optional<long long> paper_int(const docxutils::OptStr& v) {
  if (!docxutils::non_empty(v)) return std::nullopt;
  return text::parse_int(*v);
}

// An amount num/den for a message: rounded down to a whole number, as the messages give
// amounts, or with one decimal rounded half up where that whole number would state the
// requirement itself: 2.25 characters against 2 reads "2.3", never "2", which would name the
// requirement as the fault.
std::string shown_amount(long long num, long long den, double want) {
  const double v = static_cast<double>(num) / static_cast<double>(den);
  const double whole = std::floor(v);
  if (whole != want) return std::to_string(static_cast<long long>(whole));
  const auto tenths = static_cast<long long>(std::floor(v * 10.0 + 0.5));
  const long long a = tenths < 0 ? -tenths : tenths;
  return (tenths < 0 ? "-" : "") + std::to_string(a / 10) + "." + std::to_string(a % 10);
}

// A requirement as the message prints it before its unit: as stored, except a text the
// confirmation dialog kept with its unit ("2字符", "12磅"), which prints as the number it
// reads as, so the unit stands once.
std::string value_before_unit(const Json& v) {
  if (v.is_string())
    if (const auto n = docxutils::read_num(&v))
      return n->is_int ? std::to_string(n->i) : docxutils::fmt_g(n->d);
  return docxutils::py_str(v);
}

// The properties a finding names, so that it can be asked whether a fix changes them.
enum class Prop { Font, Size, Indent, Align, Before, After, Line };

struct Found {
  Prop prop;
  FormatIssue issue;
};

// The property checks of one paragraph as Word shows it. Fonts compare by identity (SimHei is
// 黑体); a spacing Word shows in lines or as automatic never meets a requirement in points.
std::vector<Found> property_checks(const docxutils::ShownPara& sp, const Json& cs, const Target& tg) {
  std::vector<Found> out;
  const std::string& L = tg.prefix;
  auto add = [&](Prop prop, const char* severity, std::string message) {
    out.push_back({prop, {severity, std::move(message)}});
  };
  // A paragraph without text runs shows its mark's formatting.
  const std::vector<docxutils::ShownRun> mark_only = {sp.base};
  const std::vector<docxutils::ShownRun>& runs = sp.runs.empty() ? mark_only : sp.runs;
  const docxutils::ShownRun& first = runs.front();
  // Chinese font: the first run that shows another font is named.
  if (const Json* want = find_value(cs, "zh_font"); docxutils::asks(want)) {
    const std::string w = docxutils::py_str(*want);
    for (const docxutils::ShownRun& r : runs) {
      const std::string actual = r.east_face();
      if (actual.empty() || docxutils::same_font(actual, w)) continue;  // a theme font unknown here
      add(Prop::Font, "低", L + "中文字体应为 " + w + "（模板），实为 " + actual + "。");
      break;
    }
  }
  // Size, in whole half-points as the fixer writes them; 24 and "24" are the same
  // requirement, and a size that does not read as a number ("三号" typed into the dialog) asks
  // for nothing, as the fixer cannot write it either.
  if (const Json* want = find_value(cs, "sz"); docxutils::asks(want)) {
    const auto w = docxutils::read_num(want);
    if (w && std::trunc(w->value()) > 0.0)
      for (const docxutils::ShownRun& r : runs) {
        if (static_cast<double>(r.size()) == std::trunc(w->value())) continue;
        const Json actual_json = std::to_string(r.size());
        add(Prop::Size, "低", L + "字号应为 " + _sz_disp(want) + "（模板），实为 " + _sz_disp(&actual_json) + "。");
        break;
      }
  }
  auto indent_checks = [&] {
    const auto want = docxutils::read_num(find_value(cs, "indent_chars"));
    if (!want || want->value() == 0.0) return;
    const std::string shown = value_before_unit(*find_value(cs, "indent_chars"));
    if (sp.special() != docxutils::SpecialIndent::FirstLine) {
      add(Prop::Indent, "中", L + "未设置首行缩进，模板要求首行缩进 " + shown + " 字符。");
      return;
    }
    // An indent in twips is so many characters of the paragraph's size (one character is the
    // size in points: ten twips per half-point).
    const long long num = sp.special_amount();
    const long long den = sp.special_in_chars() ? 100 : 10 * std::max<long long>(first.size(), 1);
    const double chars = static_cast<double>(num) / static_cast<double>(den);
    if (std::fabs(chars - want->value()) * 100.0 > 20.0)
      add(Prop::Indent, "中", L + "首行缩进应为 " + shown + " 字符，当前约 " + shown_amount(num, den, want->value()) +
                                  " 字符。");
  };
  if (tg.body) indent_checks();
  // Alignment, in the fixer's vocabulary ("居中" is center), shown as the template wrote it.
  if (const Json* want = find_value(cs, "align"); docxutils::asks(want)) {
    const std::string w = docxutils::py_str(*want);
    const std::string jc = sp.jc.empty() ? "left" : sp.jc;
    if (docxutils::jc_as_align(jc) != docxutils::_align(want))
      add(Prop::Align, "低", L + "对齐方式应为 " + w + "（模板），实为 " + jc + "。");
  }
  // Spacing before and after: 0 is a requirement too.
  auto spacing = [&](Prop prop, const char* key, const std::optional<long long>& have, bool autos,
                     const std::optional<long long>& lines, const char* label) {
    const Json* v = find_value(cs, key);
    const auto want = docxutils::read_num(v);
    if (!want) return;
    const std::string head = L + label + "应为 " + value_before_unit(*v) + " 磅（模板），实为 ";
    if (!have) {
      // Shown in lines or as automatic: what Word lays out follows the font, not the points.
      add(prop, "低", head + (autos ? std::string("自动") : docxutils::fmt_g(static_cast<double>(*lines) / 100.0) + " 行") +
                          "。");
      return;
    }
    // Compared with what a fix writes: a negative requirement is written as none.
    if (std::fabs(static_cast<double>(*have) - headings_fix::spacing_twips(want->value())) > 20.0)
      add(prop, "低", head + shown_amount(*have, 20, want->value()) + " 磅。");
  };
  spacing(Prop::Before, "before_pt", sp.before_points(), sp.before_auto, sp.before_lines, "段前");
  spacing(Prop::After, "after_pt", sp.after_points(), sp.after_auto, sp.after_lines, "段后");
  // Line spacing. A rule that cannot be turned into document values asks for nothing, as
  // the fixer then writes nothing either.
  const Json* rule = find_value(cs, "line_rule");
  const Json* val = find_value(cs, "line_val");
  const auto val_num = docxutils::read_num(val);
  const bool asked = docxutils::asks(rule) &&
                     ((val_num && val_num->value() != 0.0) || (rule->is_string() && *rule == "single"));
  if (asked) {
    if (const auto want = _want_line(cs)) {
      if (sp.line_value() != want->first || sp.line_rule_value() != want->second) {
        std::string shown = docxutils::py_str(*rule);
        if (docxutils::is_given(val)) shown += " " + docxutils::py_str(*val);
        add(Prop::Line, "低", L + "行距应为 " + shown + "（模板）。");
      }
    }
  }
  return out;
}

// A finding the check files stands under the manual list when a fix would leave what it names:
// the paragraph passes the fixer's own conformance test (it rewrites nothing there) and what it
// shows with the definitions a fix writes still differs.
const std::string STYLE_KEEPS_NOTE =
    "（此处格式来自段落样式，一键修正判定该段已符合、不会改写，请在样式中手动调整）";

}  // namespace

Issues template_driven_checks(const std::vector<ParagraphRecord>& paras, const PaperStats& st,
                              const Json& profile, std::optional<std::size_t> ref_start,
                              const docxutils::StyleTable* styles) {
  // Where the body and its headings are is the reading's to say.
  (void)ref_start;
  return template_driven_checks(paras, st, profile, structure::read(paras, styles), styles);
}

namespace {

// The style the fixer gives a heading of level `n` passes: the template's id, or the paper's
// own style of that heading role (the one the template's definition moves to when the paper
// uses the template's id for a style of its own, or the one a missing id resolves to).
bool school_heading_style(const std::string& have, const std::string& sid, const std::string& name,
                          int n, const docxutils::StyleTable* styles) {
  if (have == sid) return true;
  const docxutils::StyleRecord* own = styles ? styles->get(have) : nullptr;
  if (!own || !own->name) return false;
  return docxutils::same_heading_role(*own->name, name) ||
         docxutils::heading_level_of_style_name(*own->name) == n;
}

}  // namespace

std::vector<bool> kept_beside_objects(const xml::Element& root, const std::vector<ParagraphRecord>& paras,
                                      const structure::Reading& reading, const Json& profile,
                                      const docxutils::StyleTable& styles) {
  std::vector<bool> out(paras.size(), false);
  if (!reading.first_chapter) return out;
  // The fixer's own rule on the fixer's own view of the paper, so that the two never differ.
  std::vector<xml::Element*> elems;
  headings_fix::ParaSet in_tables;
  for (const ParagraphRecord& r : paras) {
    if (!r.elem) return out;
    elems.push_back(r.elem);
    if (r.in_table) in_tables.insert(r.elem);
  }
  const headings_fix::ParaIndex index(elems);
  const headings_fix::ParaSet kept = headings_fix::_find_small_text_near_objects(
      root, headings_fix::spec_num(format_profile::requirement(profile, "body"), "sz"),
      headings_fix::caption_targets(reading, elems), reading.first_chapter, reading.body_end, in_tables, styles,
      {}, &index);
  for (std::size_t i = 0; i < paras.size(); ++i) out[i] = kept.count(paras[i].elem) > 0;
  return out;
}

namespace {

// Files under the manual list each finding on a paragraph that a fix would leave as it is:
// the fixer's own conformance test finds nothing to rewrite there (a heading in the style it
// is given, whose runs and paragraph contradict nothing explicitly; a body paragraph stating
// every property itself), and the paragraph shown with the definitions the fix writes into
// the styles part still differs in that property.
void settle(std::vector<Found>& found, const ParagraphRecord& p, const Json& cs, const std::optional<int>& level,
            const ShownViews* views, const docxutils::StyleTable* styles) {
  if (views == nullptr || views->plan == nullptr || styles == nullptr || p.elem == nullptr) return;
  // The fixer judges a paragraph as the output shows it, with the definitions it writes.
  const docxutils::ShownStyles* after = views->fixed ? views->fixed : views->paper;
  if (after == nullptr) return;
  bool rewrites = true;
  try {
    if (level) {
      const std::string target = views->plan->target_for(p.style, *level, *styles);
      rewrites = !target.empty() &&
                 headings_fix::_heading_needs_fix(
                     p.elem, cs, target, headings_fix::title_runs(*styles, target, views->plan->need_defs.get(target)),
                     after);
    } else {
      rewrites = headings_fix::_para_needs_fix(p.elem, cs, headings_fix::body_runs(), after);
    }
  } catch (const std::exception&) {
    return;  // the fix stops at such a paragraph: the finding stands as it is
  }
  if (rewrites) return;
  const std::vector<Found> left = property_checks(after->shown_para(p), cs, {"", !level});
  for (Found& f : found) {
    const bool stays = std::any_of(left.begin(), left.end(), [&](const Found& l) { return l.prop == f.prop; });
    if (!stays) continue;
    f.issue.manual = true;
    f.issue.message += STYLE_KEEPS_NOTE;
  }
}

}  // namespace

Issues template_driven_checks(const std::vector<ParagraphRecord>& paras, const PaperStats& st,
                              const Json& profile, const structure::Reading& reading,
                              const docxutils::StyleTable* styles,
                              const std::function<bool(std::size_t)>& kept, const ShownViews* views) {
  Issues out;
  const Json& page = format_profile::object_member(format_profile::object_member(profile, "spec"), "page");
  if (!page.empty()) {
    const struct {
      const char* key;
      const char* side;
      const docxutils::OptStr& got;
    } sides[] = {{"top_cm", "上", st.margins.top},
                 {"bottom_cm", "下", st.margins.bottom},
                 {"left_cm", "左", st.margins.left},
                 {"right_cm", "右", st.margins.right}};
    // A pair a fix leaves unwritten, since it would leave the text less than half the page,
    // is the user's: the finding says why and stands with the manual items.
    headings_fix::PageSize size;
    if (auto v = paper_int(st.margins.page_w); v && *v > 0) size.width = *v;
    if (auto v = paper_int(st.margins.page_h); v && *v > 0) size.height = *v;
    const headings_fix::CrowdedPairs crowded = headings_fix::crowded_pairs(
        page,
        {paper_int(st.margins.top), paper_int(st.margins.bottom), paper_int(st.margins.left),
         paper_int(st.margins.right)},
        size);
    auto twips_cm = [](long long t) { return docxutils::fmt_round2(static_cast<double>(t) / 1440.0 * 2.54); };
    auto crowded_note = [&](bool vertical) {
      const long long sum = vertical ? crowded.vertical_sum : crowded.horizontal_sum;
      const std::string pair = vertical ? "上、下" : "左、右";
      return "（按此要求" + pair + "边距共约 " + twips_cm(sum) + "cm，页面" + (vertical ? "高 " : "宽 ") +
             twips_cm(vertical ? size.height : size.width) + "cm，留给正文的" + (vertical ? "高度" : "宽度") + "不到页面的一半" +
             "，一键修正未写入" + pair + "边距，请核对学校要求后手动设置）";
    };
    for (const auto& s : sides) {
      const Json* v = find_value(page, s.key);
      if (!v) continue;
      const auto want = docxutils::_cm_to_twips(v);
      const auto got = paper_int(s.got);
      if (!want || !got) continue;
      if (std::llabs(*got - *want) <= 68) continue;
      FormatIssue issue{"中", std::string("页边距") + s.side + "边应为 " + docxutils::py_str(*v) + "cm（批注要求），当前约 " +
                                  twips_cm(*got) + "cm，不符。"};
      const bool vertical = std::string_view(s.key) == "top_cm" || std::string_view(s.key) == "bottom_cm";
      if (vertical ? crowded.vertical : crowded.horizontal) {
        issue.manual = true;
        issue.message += crowded_note(vertical);
      }
      out.push_back(std::move(issue));
    }
  }

  // What went unread is not reported as conforming: without a chapter heading the report
  // says that the headings, and without a start of the body the body text too, were never
  // held against the profile.
  if (!reading.has_chapter_heading())
    out.push_back({"中",
                   std::string("未识别到章标题（一级标题），") +
                       (reading.first_chapter ? "标题格式未按模板核对（正文格式已核对）"
                                              : "标题格式及正文格式均未按模板核对") +
                       "：请确认各章标题单独成段，并套用标题样式或写作“第1章 绪论”“1 绪论”，然后重新检查。",
                   true});
  if (!reading.first_chapter) return out;
  static const char* const LEVEL_NAMES[] = {"一级标题", "二级标题", "三级标题"};
  const docxutils::ShownStyles no_styles;
  const docxutils::ShownStyles& paper = views && views->paper ? *views->paper : no_styles;
  const Json& body_spec = _eff_level_spec(profile, "body", "body");
  for (std::size_t i = *reading.first_chapter; i < paras.size() && i < reading.body_end; ++i) {
    const ParagraphRecord& p = paras[i];
    const std::optional<int> level = reading.heading_level(i);
    // Headings deeper than the third level, and headings Word numbers for their style alone
    // past that level, keep their own look; everything else but body text is no body text.
    if (!level && !reading.body_text(i)) continue;
    const std::string t = text::strip(p.text);
    if (t.empty()) continue;
    const std::string excerpt = text::left(t, 24);
    const docxutils::ShownPara sp = paper.shown_para(p);
    std::vector<Found> found;
    const Json* cs = &body_spec;
    if (level) {
      const int n = *level;
      const std::string L = LEVEL_NAMES[n - 1];
      const Json& entry = format_profile::heading_style(profile, n);
      const Json* sid_v = find_value(entry, "styleId");
      const Json* name_v = find_value(entry, "name");
      const std::string sid = sid_v && sid_v->is_string() ? sid_v->get<std::string>() : "";
      std::string name = name_v && name_v->is_string() ? name_v->get<std::string>() : "";
      if (name.empty()) name = sid;
      if (!sid.empty() && docxutils::non_empty(p.style) &&
          !school_heading_style(*p.style, sid, name, n, styles))
        out.push_back({"中", "标题「" + excerpt + "」未使用学校指定样式（应为 " + name + " / " + sid +
                                 "），当前样式 " + *p.style + "。"});
      const std::string key = std::to_string(n);
      cs = &_eff_level_spec(profile, key, "h" + key);
      found = property_checks(sp, *cs, {L + "「" + excerpt + "」", false});
    } else {
      found = property_checks(sp, *cs, {"正文「" + excerpt + "…」", true});
      if (!found.empty() && kept && kept(i)) {
        for (Found& f : found) {
          f.issue.manual = true;
          f.issue.message += "（紧邻图表的小字号短段，疑似分图标注、题注或来源说明，一键修正保留其原格式，请手动确认）";
          out.push_back(std::move(f.issue));
        }
        continue;
      }
    }
    if (!found.empty()) settle(found, p, *cs, level, views, styles);
    for (Found& f : found) out.push_back(std::move(f.issue));
  }
  return out;
}

}  // namespace velmora::format_checker
