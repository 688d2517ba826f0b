// Reading a format profile for the person who has to confirm it: values at key paths, Chinese
// size names, the text a confirmation field shows, and the short summary lines. Plain
// functions over JSON; no widget, no file, no state, any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::gui {

using KeyPath = std::vector<std::string>;

// The Chinese font-size names with their points, largest first (the order matters to
// `_cn_size_to_pt`).
inline constexpr std::array<std::pair<std::string_view, double>, 16> _CN_SIZE_PT{{
    {"初号", 42}, {"小初", 36}, {"一号", 26}, {"小一", 24}, {"二号", 22}, {"小二", 18},
    {"三号", 16}, {"小三", 15}, {"四号", 14}, {"小四", 12}, {"五号", 10.5}, {"小五", 9},
    {"六号", 7.5}, {"小六", 6.5}, {"七号", 5.5}, {"八号", 5},
}};

// Alignment code (w:jc) to display name, and back, in display order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> ALIGN_DISPLAY{{
    {"center", "居中"}, {"left", "左对齐"}, {"right", "右对齐"}, {"both", "两端对齐"}}};
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> ALIGN_CODE{{
    {"居中", "center"}, {"左对齐", "left"}, {"右对齐", "right"}, {"两端对齐", "both"}}};

inline constexpr double _TWIPS_PER_CM = 567.0;

// The points of an exact size name ("小四" 12), else nullopt.
std::optional<double> size_name_points(std::string_view name);
// The display name of an alignment code / the code of a display name, else nullopt.
std::optional<std::string> align_display(std::string_view code);
std::optional<std::string> align_code(std::string_view name);

// The value at `path` inside `d`, or null (also for a stored null). The empty path gives `d`.
nlohmann::ordered_json _deep_get(const nlohmann::ordered_json& d, const KeyPath& path);
// Stores `value` at `path` (at least one key) inside the object `d`, replacing every step on
// the way that is not an object by an empty one.
void _deep_set(nlohmann::ordered_json& d, const KeyPath& path, nlohmann::ordered_json value);

// A typed font size (a number, a size name, or a text holding one) in points, else nullopt.
// "小四号" is 12 (the small sizes are looked for first); "12pt" is no size.
std::optional<double> _cn_size_to_pt(const std::optional<std::string>& text);

// The text a confirmation field shows for the first of `candidates` that holds a value (not
// null, not ""): half-points as points (21 shows 10.5), twips of the template's own margins as
// centimetres, hundredths of a character as characters, and nothing for a line spacing in
// 240ths of a line (a field counted in points cannot show it). "" when no path holds a value.
std::string _field_value(const nlohmann::ordered_json& profile,
                         const std::vector<KeyPath>& candidates);

// `path` without the extension of its last component ("C:\论文\初稿.final.docx" gives
// "C:\论文\初稿.final"); a leading dot is no extension.
std::string _base_no_ext(const std::string& path);

// The profile as a few Chinese lines: margins, body text, the three heading levels and eight
// further parts; never empty.
std::vector<std::string> _profile_summary(const nlohmann::ordered_json& profile);

// A number as a reader expects it: 12 for a whole value, else the shortest decimal (10.5).
std::string plain_number(double v);

}  // namespace velmora::gui
