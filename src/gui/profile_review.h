// Reviewing a profile before check and fix: the editable items of the confirmation dialog,
// the corrections formed from what the user typed, and applying them to the profile file.
// No widget here; the dialog and the hand-over between the threads live in the App sources.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "gui/profile_values.h"

namespace velmora::gui {

// A correction of the confirmation dialog: key path and text value (as in gui/app.h).
using ProfileEdits = std::vector<std::pair<std::vector<std::string>, std::string>>;

struct EditField {
  std::string label;
  std::vector<KeyPath> paths;  // the most authoritative first; corrections go to the first
  std::string kind;            // "text", "align" or "ref"
};

const std::vector<EditField>& EDIT_FIELDS();
// Keys whose value is a number.
bool is_num_field(const std::string& key);

// What one dialog row holds when the user confirms.
struct FieldState {
  const EditField* field;
  std::string initial;  // the text shown when the dialog opened
  std::string current;  // the text now
};
// The corrections of the rows, in table order: unchanged and empty rows keep the extracted
// value; a size becomes half-points, a number that does not read or that the profile check
// would refuse gives nothing, a line spacing becomes exact and an indent a first-line indent.
ProfileEdits edits_from_fields(const std::vector<FieldState>& rows);

// Applies `edits` in order. Sizes, spacings, indents and margins are stored as JSON numbers
// (an integer when whole; `sz` always an integer) so the engines read them as numbers; a
// centimetre margin also sets its twips twin under spec.page.
void apply_profile_edits(nlohmann::ordered_json& profile, const ProfileEdits& edits);

// The profile at `path` as an object, read without following a link; nullopt when it cannot
// be read or is not a JSON object.
std::optional<nlohmann::ordered_json> read_profile_file(const std::string& path);
// The profile file text (indent 2, Chinese kept), written whole or not at all; throws.
void write_profile_file(const std::string& path, const nlohmann::ordered_json& profile);

// The confirmation decision for the extracted profile `p`, with the flags of the window:
// returns the path to use, or nullopt when the user gave the profile up. `ask` shows the
// dialog and gives (confirmed, edits); `debug` receives a diagnostic line.
std::optional<std::string> confirm_profile_file(
    const std::optional<std::string>& p, bool& confirmed, bool& abandoned,
    const std::function<std::pair<bool, ProfileEdits>(const nlohmann::ordered_json&)>& ask,
    const std::function<void(const std::string&)>& debug);

}  // namespace velmora::gui
