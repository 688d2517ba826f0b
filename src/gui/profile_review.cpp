/*
 * Takes a profile through the user's confirmation and back to disk. Dialog rows built on the
 * EDIT_FIELDS table become text corrections in edits_from_fields, which drops what cannot be used;
 * apply_profile_edits then turns that text into typed JSON and updates the keys that repeat the
 * same value in another unit. confirm_profile_file drives the sequence of read, ask, apply and
 * write, and records the outcome in two flags owned by the caller. The edits change the profile in
 * memory first, so a failed write leaves the file on disk as it was.
 */
#include "gui/profile_review.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "core/docx/values.h"
#include "core/profile/format_profile.h"
#include "core/profile/profile_validate.h"

namespace velmora::gui {

using Json = nlohmann::ordered_json;

// FieldState keeps a plain pointer to a row of this table. The function-local static is built on
// first use and stays at one address until the program ends, so those pointers remain valid.
const std::vector<EditField>& EDIT_FIELDS() {
  static const std::vector<EditField> fields = [] {
    auto p = [](std::initializer_list<const char*> dotted) {
      std::vector<KeyPath> out;
      // "levels.1.sz" becomes the keys levels, 1 and sz. The "1" is an object key, not an array
      // index, because _deep_get walks through objects alone.
      for (const char* d : dotted) out.push_back(text::split(d, "."));
      return out;
    };
    // The last key of a row's first path selects the conversion in edits_from_fields, so a new
    // size row must start with a path ending in sz. Later paths are fallbacks for display and may
    // use another unit: page.top holds twips where spec.page.top_cm holds centimetres.
    return std::vector<EditField>{
        {"正文字体", p({"levels.body.zh_font", "spec.body.zh_font", "spec.body.font", "body.font"}), "text"},
        {"正文字号", p({"levels.body.sz", "levels.body.size", "spec.body.sz", "spec.body.size"}), "text"},
        {"正文行距(磅)", p({"levels.body.line_val", "spec.body.line_val", "body.line_val", "body.line"}), "text"},
        {"首行缩进(字符)",
         p({"levels.body.indent_chars", "spec.body.indent_chars", "body.indent_chars", "body.firstLineChars"}),
         "text"},
        {"一级标题字体", p({"levels.1.zh_font", "spec.h1.zh_font", "spec.h1.font", "headings.1.font"}), "text"},
        {"一级标题字号", p({"levels.1.sz", "levels.1.size", "spec.h1.sz", "spec.h1.size"}), "text"},
        {"一级标题对齐", p({"levels.1.align", "spec.h1.align"}), "align"},
        {"二级标题字体", p({"levels.2.zh_font", "spec.h2.zh_font", "spec.h2.font", "headings.2.font"}), "text"},
        {"二级标题字号", p({"levels.2.sz", "levels.2.size", "spec.h2.sz", "spec.h2.size"}), "text"},
        {"三级标题字体", p({"levels.3.zh_font", "spec.h3.zh_font", "spec.h3.font", "headings.3.font"}), "text"},
        {"三级标题字号", p({"levels.3.sz", "levels.3.size", "spec.h3.sz", "spec.h3.size"}), "text"},
        {"页边距 上(厘米)", p({"spec.page.top_cm", "page.top"}), "text"},
        {"页边距 下(厘米)", p({"spec.page.bottom_cm", "page.bottom"}), "text"},
        {"页边距 左(厘米)", p({"spec.page.left_cm", "page.left"}), "text"},
        {"页边距 右(厘米)", p({"spec.page.right_cm", "page.right"}), "text"},
        {"参考文献格式", p({"levels.reference", "spec.reference", "refExample", "reference"}), "ref"},
        {"摘要标题字体",
         p({"levels.abstract_title.zh_font", "spec.abstract_title.zh_font", "levels.abstract.zh_font"}), "text"},
        {"摘要标题字号",
         p({"levels.abstract_title.sz", "levels.abstract_title.size", "spec.abstract_title.sz", "levels.abstract.sz"}),
         "text"},
        {"摘要正文字体", p({"levels.abstract.zh_font", "spec.abstract.zh_font"}), "text"},
        {"摘要正文字号", p({"levels.abstract.sz", "levels.abstract.size", "spec.abstract.sz"}), "text"},
        {"摘要正文行距(磅)", p({"levels.abstract.line_val", "spec.abstract.line_val"}), "text"},
        {"致谢标题字体", p({"levels.ack_title.zh_font", "spec.ack_title.zh_font", "levels.ack.zh_font"}), "text"},
        {"致谢标题字号",
         p({"levels.ack_title.sz", "levels.ack_title.size", "spec.ack_title.sz", "levels.ack.sz"}), "text"},
        {"致谢正文字体", p({"levels.ack.zh_font", "spec.ack.zh_font"}), "text"},
        {"附录标题字体",
         p({"levels.appendix_title.zh_font", "spec.appendix_title.zh_font", "levels.appendix.zh_font"}), "text"},
        {"附录标题字号",
         p({"levels.appendix_title.sz", "levels.appendix_title.size", "spec.appendix_title.sz", "levels.appendix.sz"}),
         "text"},
    };
  }();
  return fields;
}

// Decides by the last key of a path, matched exactly. The size key sz is absent because
// edits_from_fields and apply_profile_edits both treat it separately, as half-points.
bool is_num_field(const std::string& key) {
  static const char* const NUM[] = {"indent_chars", "line_val", "top_cm",   "bottom_cm", "left_cm",
                                    "right_cm",     "before_pt", "after_pt", "hanging_cm"};
  for (const char* k : NUM)
    if (key == k) return true;
  return false;
}

namespace {

// The twips key written beside a centimetre margin.
std::optional<std::string> margin_twips_key(const KeyPath& path) {
  static const std::pair<const char*, const char*> MARGIN_TWIPS[] = {
      {"top_cm", "top"}, {"bottom_cm", "bottom"}, {"left_cm", "left"}, {"right_cm", "right"}};
  // Just the three-key form spec.page.top_cm has a twin; page.top already holds twips itself.
  if (path.size() != 3 || path[0] != "spec" || path[1] != "page") return std::nullopt;
  for (const auto& [cm, tw] : MARGIN_TWIPS)
    if (path[2] == cm) return std::string(tw);
  return std::nullopt;
}

// A size as the school's rules name it: the Chinese size name when the points are one, else
// the points ("12.5pt"), the two forms template comments are read into.
std::string size_text(long long half_points) {
  // The points in the size table are whole or halves, which a double holds exactly, so comparing
  // with == works. 21 half-points give 10.5 and the name 五号; 25 give 12.5, which has no name, and
  // so "12.5pt".
  const double pt = static_cast<double>(half_points) / 2.0;
  for (const auto& [name, points] : _CN_SIZE_PT)
    if (points == pt) return std::string(name);
  return plain_number(pt) + "pt";
}

// A number as the engines want it: an integer when whole, else a real.
Json number_json(double v) {
  // The bound lies below 2^53, where a double still holds each integer exactly, and it keeps the
  // cast in range. 28.0 is stored as 28 and 1.5 stays real; NaN fails the first comparison and is
  // kept as a real.
  if (v == std::trunc(v) && std::fabs(v) < 9e15) return Json(static_cast<long long>(v));
  return Json(v);
}

}  // namespace

ProfileEdits edits_from_fields(const std::vector<FieldState>& rows) {
  ProfileEdits edits;
  for (const FieldState& row : rows) {
    const EditField& f = *row.field;
    // A reference row is for reading and yields no correction.
    if (f.kind == "ref" || f.paths.empty()) continue;
    const std::string t = text::strip(row.current);
    if (t == row.initial || t.empty()) continue;
    const KeyPath& first = f.paths.front();
    if (f.kind == "align") {
      // 居中 is stored as center. Text that is no display name is passed on as typed.
      edits.emplace_back(first, align_code(t).value_or(t));
      continue;
    }
    const std::string& k = first.back();
    // A value the profile check would refuse is bad input like one that reads as no number:
    // the row gives no edit, so the corrected profile is still one every command takes.
    if (k == "sz") {
      auto pt = _cn_size_to_pt(t);
      // Infinity and NaN must be stopped before the cast below, and the limit keeps the doubled
      // value well inside long long.
      if (!pt || !std::isfinite(*pt) || std::fabs(*pt) > 1e9) continue;
      // Profiles count sizes in half-points: 小四 is 12 points and gives 24, while 12.3 gives 24.6
      // and is rounded to 25.
      const long long half = static_cast<long long>(docxutils::round_half_even(*pt * 2));
      if (!format_profile::value_passes(k, Json(half), Json::object())) continue;
      edits.emplace_back(first, std::to_string(half));
      continue;
    }
    if (is_num_field(k)) {
      // The number is parsed here for checking; the edit carries the typed text, which
      // apply_profile_edits parses again.
      const std::optional<double> n = text::parse_float(t);
      // A line spacing typed here is fixed spacing, in points.
      const Json beside = k == "line_val" ? Json{{"line_rule", "exact"}} : Json::object();
      if (!n || !format_profile::value_passes(k, Json(*n), beside)) continue;
      edits.emplace_back(first, t);
      KeyPath twin = first;
      if (k == "indent_chars") {
        // The indent's kind goes with its amount: typing 2 yields indent_chars "2" followed by
        // indent_type "first".
        twin.back() = "indent_type";
        edits.emplace_back(twin, "first");
      } else if (k == "line_val") {
        // Without this rule a stored "auto" would survive, and a typed 28 would be read as 28/240
        // of a line instead of 28 points.
        twin.back() = "line_rule";
        edits.emplace_back(twin, "exact");
      }
      continue;
    }
    edits.emplace_back(first, t);
  }
  return edits;
}

// An edit's text is interpreted by the last key of its path. When two edits share a path the later
// one wins.
void apply_profile_edits(Json& profile, const ProfileEdits& edits) {
  for (const auto& [path, value] : edits) {
    if (path.empty()) continue;
    const std::string& k = path.back();
    // The text itself is the default, so font names, alignment codes and values such as "exact"
    // stay strings even where they would parse as numbers.
    Json stored = value;
    std::optional<double> n = text::parse_float(value);
    if (k == "sz" && n) {
      // edits_from_fields already sends whole half-points, so "24" becomes 24 here.
      stored = static_cast<long long>(docxutils::round_half_even(*n));
    } else if (is_num_field(k) && n) {
      stored = number_json(*n);
    }
    _deep_set(profile, path, stored);
    // The reports read the size as written ("小四") before the half-points: a stale name would
    // report the old size beside the new one applied.
    if (k == "sz" && stored.is_number_integer()) {
      // For levels.body.sz set to 24 this also writes levels.body.size as 小四. An sz that did not
      // parse was stored as text and leaves the size name alone.
      KeyPath named = path;
      named.back() = "size";
      _deep_set(profile, named, size_text(stored.get<long long>()));
    }
    if (auto tw = margin_twips_key(path); tw && n) {
      // The fraction is cut off, not rounded: 2.5 cm is 1417.5 twips and is stored as 1417.
      _deep_set(profile, {"spec", "page", *tw}, static_cast<long long>(std::trunc(*n * _TWIPS_PER_CM)));
      // The template's own margins (document twips) head the reports; they must state the
      // corrected margin too, as the fixer will write it.
      auto root_page = profile.find("page");
      // The template's page record is corrected where it exists; one is not created for a profile
      // that lacks it.
      if (root_page != profile.end() && root_page->is_object()) {
        Json& page = *root_page;
        Json cm = number_json(*n);
        if (auto twips = docxutils::_cm_to_twips(&cm)) {
          const auto it = page.find(*tw);
          // A margin held as a number stays a number; one held as text, or absent, is written as
          // text. _field_value reads both forms.
          if (it != page.end() && it->is_number())
            (*it) = *twips;
          else
            page[*tw] = std::to_string(*twips);
        }
      }
    }
  }
}

std::optional<Json> read_profile_file(const std::string& path) {
  const std::optional<std::string> data = files::read_file_no_link(path);
  if (!data) return std::nullopt;
  try {
    Json j = parse_json(*data, path);
    // _deep_set replaces a root that is no object by an empty one, so an array let through here
    // would be wiped by the first edit.
    if (!j.is_object()) return std::nullopt;
    return j;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void write_profile_file(const std::string& path, const Json& profile) {
  files::write_text_file_atomic(path, format_profile::profile_text(profile));
}

// Runs on the worker thread and blocks in `ask` until the user answers. Both flags belong to the
// caller and outlive the call, so one answer also covers later steps.
std::optional<std::string> confirm_profile_file(
    const std::optional<std::string>& p, bool& confirmed, bool& abandoned,
    const std::function<std::pair<bool, ProfileEdits>(const Json&)>& ask,
    const std::function<void(const std::string&)>& debug) {
  std::error_code ec;
  // An earlier confirmation ends the matter before the file is opened. A missing path or file is
  // handed back as it came, with both flags untouched.
  if (!p || p->empty() || !std::filesystem::exists(*p, ec) || confirmed) return p;
  std::optional<Json> profile = read_profile_file(*p);
  // With nothing readable to show there is no question to ask; `confirmed` stays false, so the
  // next step tries again.
  if (!profile) return p;
  std::pair<bool, ProfileEdits> answer{false, {}};
  try {
    answer = ask(*profile);
  } catch (const std::exception&) {
    // A dialog that fails counts as a refusal, so an unseen profile is not taken as confirmed.
    answer = {false, {}};
  }
  if (!answer.first) {
    // While this flag is set, App::_ensure_profile_ready returns no profile, so later steps do not
    // ask again about the one given up.
    abandoned = true;
    return std::nullopt;
  }
  abandoned = false;
  if (!answer.second.empty()) {
    apply_profile_edits(*profile, answer.second);
    try {
      write_profile_file(*p, *profile);
    } catch (const std::exception& e) {
      // The step goes on with the file as it is on disk; the old file is still whole.
      debug(std::string("[画像修改保存失败] ") + e.what());
    }
  }
  // Set even when saving failed: the user has answered, and asking again would not mend the write.
  confirmed = true;
  return p;
}

}  // namespace velmora::gui
