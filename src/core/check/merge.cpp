// Folding findings that differ only in their quoted excerpt, and the split into what the
// fixer corrects and what the user must correct by hand.
#include <map>
#include <tuple>

#include "base/regex.h"
#include "base/text.h"
#include "core/check/format_checker.h"

namespace velmora::format_checker {

namespace {

const text::Regex& para_quote_re() {
  static const text::Regex re("「([^」]*)」");
  return re;
}

}  // namespace

Issues _merge_similar_issues(const Issues& issues, std::size_t examples) {
  struct Group {
    std::string first;
    long long count = 0;
    std::vector<std::string> ex;
  };
  using Key = std::tuple<std::string, std::string, bool>;
  std::map<Key, std::size_t> index;
  std::vector<std::pair<Key, Group>> groups;
  for (const FormatIssue& is : issues) {
    const std::string base = text::strip(para_quote_re().sub("", is.message));
    auto key = Key(is.severity, base, is.manual);
    auto [it, fresh] = index.try_emplace(key, groups.size());
    if (fresh) groups.push_back({key, Group{is.message, 0, {}}});
    Group& g = groups[it->second].second;
    ++g.count;
    for (const text::Match& m : para_quote_re().find_all(is.message)) {
      std::string e = m.str(1);
      if (e.empty()) continue;
      bool known = false;
      for (const auto& x : g.ex) known = known || x == e;
      if (!known) g.ex.push_back(std::move(e));
    }
  }
  Issues out;
  for (auto& [key, g] : groups) {
    const auto& [severity, base_text, manual] = key;
    if (g.count <= 1) {
      out.push_back({severity, g.first, manual});
      continue;
    }
    std::string base = base_text;
    while (!base.empty()) {
      const char32_t c = text::last_cp(base);
      if (c != U'。' && c != U'.' && c != U'；' && c != U';') break;
      base.resize(base.size() - text::from_cp(c).size());
    }
    std::string msg = base + "：共 " + std::to_string(g.count) + " 处";
    if (!g.ex.empty()) {
      std::vector<std::string> shown;
      for (std::size_t i = 0; i < g.ex.size() && i < examples; ++i) shown.push_back("「" + g.ex[i] + "」");
      msg += "（例如 " + text::join(shown, "、") + "）";
    }
    out.push_back({severity, msg, manual});
  }
  return out;
}

std::pair<Issues, Issues> _split_issues(const Issues& all_issues) {
  static const std::string_view kManual[] = {"封面", "声明", "结构页", "附录", "原创性声明"};
  Issues autofix, manual;
  for (const FormatIssue& is : all_issues) {
    // Only the finding's own words decide: a body finding may quote a paragraph that
    // happens to mention 声明 or 附录, in corner brackets or as bare examples after 示例：.
    std::string own = para_quote_re().sub("", is.message);
    if (auto at = own.find("示例："); at != std::string::npos) own.resize(at);
    bool is_manual = is.manual;
    for (std::string_view k : kManual) is_manual = is_manual || text::contains(own, k);
    (is_manual ? manual : autofix).push_back(is);
  }
  return {autofix, manual};
}

}  // namespace velmora::format_checker
