#include "core/profile/template_specs.h"

#include <algorithm>
#include <vector>

#include "base/regex.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/paper_numbers.h"
#include "core/docx/styles.h"

namespace velmora::format_profile {

using docxutils::non_empty;
using docxutils::OptStr;
using docxutils::PaperNumber;
using docxutils::ParaProps;
using docxutils::RunProps;
using docxutils::w;

namespace {

std::optional<long long> to_int(const OptStr& v) {
  if (!v) return std::nullopt;
  return text::parse_int(*v);
}

// Units convert by floor division, so a negative spacing of -30 twips reads as -2 points,
// the same reading the checker and fixer apply to documents.
long long floor_div(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The value of a non-empty attribute, else nothing.
OptStr attr(const xml::Element& e, std::string_view local) {
  auto v = e.get(w(local));
  if (!v || v->empty()) return std::nullopt;
  return v;
}

void put_if(OptStr& dst, const OptStr& src) {
  if (src) dst = src;
}

}  // namespace

std::optional<int> _style_level(const OptStr& sid, const OptStr& name) {
  static const text::Regex LEVEL(R"((?:标题|Heading)\s*(\d))", text::Regex::IGNORECASE);
  for (const OptStr* t : {&sid, &name}) {
    auto m = LEVEL.search(t->value_or(""));
    if (m) return text::digit_value(text::first_cp(m->str(1)));
  }
  return std::nullopt;
}

FormatSpec _style_spec(const RunProps& rpr, const ParaProps& ppr) {
  FormatSpec spec = Json::object();

  // The ascii slot stands in for the Chinese font only when it names one: a style with only a
  // Latin font ("Times New Roman") says nothing about Chinese text.
  if (non_empty(rpr.eastAsia))
    spec["zh_font"] = *rpr.eastAsia;
  else if (non_empty(rpr.ascii) && docxutils::is_cjk_font(*rpr.ascii))
    spec["zh_font"] = *rpr.ascii;

  // A Chinese font in hAnsi leaves the Latin slot unset; ascii is deliberately not consulted
  // then, since hAnsi is the slot Word uses for Latin text.
  OptStr en;
  if (non_empty(rpr.hAnsi))
    en = docxutils::normalize_en_font(rpr.hAnsi);
  else if (non_empty(rpr.ascii))
    en = docxutils::normalize_en_font(rpr.ascii);
  if (non_empty(en)) spec["en_font"] = *en;

  if (non_empty(rpr.sz))
    if (auto sz = to_int(rpr.sz)) spec["sz"] = *sz;
  if (rpr.bold) spec["bold"] = *rpr.bold;
  if (non_empty(ppr.jc)) spec["align"] = *ppr.jc;

  if (non_empty(ppr.hangingChars)) {
    spec["indent_type"] = "hanging";
    if (auto v = to_int(ppr.hangingChars)) spec["hanging_chars"] = static_cast<double>(*v) / 100.0;
  } else if (non_empty(ppr.hanging)) {
    spec["indent_type"] = "hanging";
    if (auto v = to_int(ppr.hanging)) spec["hanging_cm"] = static_cast<double>(*v) / 567.0;
  } else if (non_empty(ppr.firstLineChars)) {
    spec["indent_type"] = "first";
    if (auto v = to_int(ppr.firstLineChars)) spec["indent_chars"] = floor_div(*v, 100);
  } else if (non_empty(ppr.firstLine)) {
    spec["indent_type"] = "first";
    if (auto v = to_int(ppr.firstLine)) spec["indent_chars"] = floor_div(*v, 240);
  }

  if (auto line = to_int(ppr.line)) {
    const std::string rule = ppr.lineRule.value_or("");
    if (rule == "exact" || rule == "atLeast") {
      spec["line_rule"] = rule;
      spec["line_val"] = floor_div(*line, 20);
    } else {
      spec["line_rule"] = "auto";
      spec["line_val"] = *line;
    }
  }
  if (auto v = to_int(ppr.before)) spec["before_pt"] = floor_div(*v, 20);
  if (auto v = to_int(ppr.after)) spec["after_pt"] = floor_div(*v, 20);
  return spec;
}

FormatSpec _shown_spec(const xml::Element& p, const docxutils::ShownStyles& shown) {
  const std::vector<const xml::Element*> runs = docxutils::shown_text_runs(p);
  const docxutils::ShownPara para = shown.shown_para(p, runs);
  // The formatting most of the text shows: a bold lead-in or a Latin term does not speak for
  // the paragraph. Runs that format alike count together; ties go to the first.
  const docxutils::ShownRun* run = &para.base;
  std::vector<std::pair<const docxutils::ShownRun*, std::size_t>> tally;
  for (std::size_t i = 0; i < runs.size() && i < para.runs.size(); ++i) {
    std::size_t chars = 0;
    for (const xml::Element* t : runs[i]->findall(w("t"))) chars += text::length(t->text);
    auto it = std::find_if(tally.begin(), tally.end(),
                           [&](const auto& e) { return *e.first == para.runs[i]; });
    if (it == tally.end())
      tally.emplace_back(&para.runs[i], chars);
    else
      it->second += chars;
  }
  std::size_t most = 0;
  for (const auto& [r, chars] : tally)
    if (chars > most) run = r, most = chars;

  FormatSpec spec = Json::object();
  if (run->east.decided() && !run->east.name.empty()) spec["zh_font"] = run->east.name;
  // A Latin font taken from the theme is the document's default, not one the template chose.
  if (run->latin.theme.empty() && !run->latin.name.empty())
    if (const OptStr en = docxutils::normalize_en_font(run->latin.name); non_empty(en))
      spec["en_font"] = *en;
  if (run->sz) spec["sz"] = *run->sz;
  spec["bold"] = run->bold;
  if (!para.jc.empty()) spec["align"] = para.jc;

  const bool indent_written = para.first_line || para.first_line_chars || para.hanging ||
                              para.hanging_chars;
  const long long amount = para.special_amount();
  switch (para.special()) {
    case docxutils::SpecialIndent::Hanging:
      spec["indent_type"] = "hanging";
      if (para.special_in_chars())
        spec["hanging_chars"] = static_cast<double>(amount) / 100.0;
      else
        spec["hanging_cm"] = static_cast<double>(amount) / 567.0;
      break;
    case docxutils::SpecialIndent::FirstLine:
      spec["indent_type"] = "first";
      spec["indent_chars"] = floor_div(amount, para.special_in_chars() ? 100 : 240);
      break;
    case docxutils::SpecialIndent::None:
      // Written as 0: the paragraph starts flush, which is a requirement of its own.
      if (indent_written) {
        spec["indent_type"] = "first";
        spec["indent_chars"] = 0;
      }
      break;
  }

  if (para.line) {
    const std::string rule = para.line_rule_value();
    if (rule == "exact" || rule == "atLeast") {
      spec["line_rule"] = rule;
      spec["line_val"] = floor_div(*para.line, 20);
    } else {
      spec["line_rule"] = "auto";
      spec["line_val"] = *para.line;
    }
  }
  // Spacing written in lines or as automatic spacing has no value in points.
  if (para.before)
    if (const auto v = para.before_points()) spec["before_pt"] = floor_div(*v, 20);
  if (para.after)
    if (const auto v = para.after_points()) spec["after_pt"] = floor_div(*v, 20);
  return spec;
}

FormatSpec _style_spec(const docxutils::StyleRecord& info) {
  return _style_spec(info.rPr, info.pPr);
}

DirectFormat _para_direct_fmt(const xml::Element& p) {
  RunProps run;
  ParaProps para;
  for (const xml::Element* child : p.children()) {
    std::string_view name = child->local();
    if (name == "pPr") {
      for (const xml::Element* c : child->children()) {
        std::string_view cn = c->local();
        if (cn == "jc") {
          if (auto v = attr(*c, "val")) {
            para.has_jc = true;
            para.jc = v;
          }
        } else if (cn == "ind") {
          // A number no document Word saved holds is not written (paper_numbers.h).
          auto number = [&](const char* a, PaperNumber kind) { return docxutils::paper_text(attr(*c, a), kind); };
          if (auto v = number("hangingChars", PaperNumber::IndentChars)) {
            para.indent = docxutils::IndentCase::HangingChars;
            para.hangingChars = v;
            para.leftChars = number("leftChars", PaperNumber::SideIndentChars);
          } else if (auto h = number("hanging", PaperNumber::Indent)) {
            para.indent = docxutils::IndentCase::Hanging;
            para.hanging = h;
            para.left = number("left", PaperNumber::SideIndent);
          } else if (auto f = number("firstLineChars", PaperNumber::IndentChars)) {
            para.indent = docxutils::IndentCase::FirstLine;
            para.firstLineChars = f;
          } else if (auto fl = number("firstLine", PaperNumber::Indent)) {
            para.indent = docxutils::IndentCase::FirstLine;
            para.firstLine = fl;
          }
        } else if (cn == "spacing") {
          para.line = docxutils::paper_text(attr(*c, "line"), PaperNumber::Line);
          para.before = docxutils::paper_text(attr(*c, "before"), PaperNumber::SpaceBefore);
          para.after = docxutils::paper_text(attr(*c, "after"), PaperNumber::SpaceAfter);
          para.lineRule = attr(*c, "lineRule");
          para.has_spacing = para.line || para.before || para.after || para.lineRule;
        }
      }
    } else if (name == "r" && run.empty()) {
      // The run that anchors a drawing or a text box formats the anchor, not the text.
      if (child->find_descendant(w("drawing")) || child->find_descendant(w("pict"))) continue;
      const xml::Element* rpr = nullptr;
      for (const xml::Element* c : child->children())
        if (c->local() == "rPr") {
          rpr = c;
          break;
        }
      if (!rpr) continue;
      for (const xml::Element* c : rpr->children()) {
        std::string_view cn = c->local();
        if (cn == "rFonts") {
          run.eastAsia = attr(*c, "eastAsia");
          run.ascii = attr(*c, "ascii");
          run.hAnsi = attr(*c, "hAnsi");
          run.has_fonts = run.eastAsia || run.ascii || run.hAnsi;
        } else if (cn == "sz") {
          run.sz = docxutils::paper_text(attr(*c, "val"), PaperNumber::Size);
          run.has_sz = run.sz.has_value();
        } else if (cn == "b") {
          const std::string v = c->get_or(w("val"));
          run.bold = !(v == "0" || v == "false" || v == "off");
        }
      }
    }
  }
  return {std::move(run), std::move(para)};
}

bool _is_hint_para(const xml::Element& p) {
  for (const xml::Element* r : p.descendants(w("r"))) {
    const xml::Element* rpr = r->find(w("rPr"));
    if (!rpr) continue;
    const xml::Element* color = rpr->find(w("color"));
    if (!color) continue;
    const std::string v = text::lower(color->get_or(w("val")));
    if (v != "auto" && v != "000000" && v != "00000000" && v != "ffffff") return true;
  }
  return false;
}

FormatSpec _para_xml_spec(const xml::Element& p, const docxutils::StyleTable& styles,
                          const std::string& default_style) {
  auto [direct_run, direct_para] = _para_direct_fmt(p);
  RunProps run;
  ParaProps para;
  if (!styles.empty()) {
    OptStr sid;
    if (const xml::Element* ppr = p.find(w("pPr")))
      if (const xml::Element* ps = ppr->find(w("pStyle"))) sid = ps->get(w("val"));
    if (!non_empty(sid) && !default_style.empty()) sid = default_style;
    if (non_empty(sid))
      if (const docxutils::StyleRecord* rec = styles.get(sid)) {
        run = rec->rPr;
        para = rec->pPr;
      }
  }
  // Key by key, so a style's first-line indent stays beside a direct hanging indent and
  // _style_spec's indent order decides between them.
  put_if(run.ascii, direct_run.ascii);
  put_if(run.eastAsia, direct_run.eastAsia);
  put_if(run.hAnsi, direct_run.hAnsi);
  put_if(run.sz, direct_run.sz);
  if (direct_run.bold) run.bold = direct_run.bold;
  put_if(para.hangingChars, direct_para.hangingChars);
  put_if(para.leftChars, direct_para.leftChars);
  put_if(para.hanging, direct_para.hanging);
  put_if(para.left, direct_para.left);
  put_if(para.firstLineChars, direct_para.firstLineChars);
  put_if(para.firstLine, direct_para.firstLine);
  put_if(para.line, direct_para.line);
  put_if(para.before, direct_para.before);
  put_if(para.after, direct_para.after);
  put_if(para.lineRule, direct_para.lineRule);
  put_if(para.jc, direct_para.jc);
  return _style_spec(run, para);
}

FormatSpec _merge_specs(const Json& base, const Json& override_spec, bool line_stated) {
  FormatSpec out = base.is_object() ? base : Json::object();
  const Json over = override_spec.is_object() ? override_spec : Json::object();
  if (line_stated || over.contains("line_rule") || over.contains("line_val"))
    for (const char* key : {"line_rule", "line_val"}) {
      const auto it = over.find(key);
      // In place where both give one, so the key keeps its position.
      if (it == over.end() || it->is_null()) out.erase(key);
    }
  for (const auto& [k, v] : over.items())
    if (!v.is_null()) out[k] = v;
  return out;
}

}  // namespace velmora::format_profile
