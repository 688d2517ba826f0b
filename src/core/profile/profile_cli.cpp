// The profile builder's command line. The engine facade runs it in process and saves exactly
// what it prints as the profile file, so nothing but the profile text may go to `out`
// unless -o was given.
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "core/profile/format_profile.h"
#include "core/profile/profile_validate.h"

namespace velmora::format_profile {

namespace {

[[noreturn]] void usage(std::ostream& out) {
  out << USAGE << "\n";
  throw ExitRequest(1);
}

}  // namespace

int main(const std::vector<std::string>& argv, std::ostream& out) {
  if (argv.size() < 2) usage(out);
  const std::string& template_path = argv[1];
  std::string out_path;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (argv[i] != "-o") continue;
    if (i + 1 >= argv.size() || argv[i + 1] == "-o") usage(out);
    out_path = argv[i + 1];
    break;
  }
  // Writing the profile over the template would destroy the very document it came from.
  if (!out_path.empty()) {
    if (files::same_place(out_path, template_path))
      throw Error("ProfileError", "输出文件 " + out_path + " 与模板文件 " + template_path +
                                      " 是同一个文件：模板从不改写，请另选输出路径。");
    files::check_output_target(out_path, false);
  }

  // A value read out of its range (a template style of a size no document holds, say) is
  // left out and named; anything else the checker and the fixer would refuse is refused here
  // already, with the same message.
  Json profile = extract(template_path);
  drop_out_of_range(profile);
  validate_profile(profile);
  const std::string text = profile_text(profile);
  if (!out_path.empty()) {
    files::write_text_file_atomic(out_path, text);
    out << WRITTEN_PREFIX << out_path << "\n";
  } else {
    out << text << "\n";
  }
  return 0;
}

}  // namespace velmora::format_profile
