// The program entry: a command line when the first argument names a command, else the windows.
#include <iostream>
#include <string>
#include <vector>

#include "gui/startup.h"
#include "gui/tk.h"
#include "platform/message_box.h"

namespace {

const char* const TK_MISSING =
    "无法启动：当前环境缺少 Tk 图形库。\n\n请使用官方安装包重新安装（勾选 tcl/tk 组件），\n"
    "或下载本软件官方发布的 Windows / macOS / Linux 版本。";

const char* const COMMANDS[] = {"check", "fix", "profile", "selfcheck"};

bool names_command(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  for (const char* c : COMMANDS)
    if (args[0] == c) return true;
  return false;
}

void _show_error_win(const std::string& msg) {
  if (!velmora::platform::show_error_box("Velmora", msg)) std::cerr << msg << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (names_command(args)) {
    // The command line is not part of this build yet.
    std::cerr << "usage: velmora [check|fix|profile|selfcheck] ...: commands are not available "
                 "in this build\n";
    return 2;
  }

  std::string why;
  auto tk = velmora::gui::tk::Interp::create(argc > 0 ? argv[0] : "velmora", &why);
  if (!tk) {
    _show_error_win(TK_MISSING);
    std::cerr << "velmora: " << why << "\n";
    return 1;
  }
  try {
    velmora::gui::main(*tk);
  } catch (const std::exception& e) {
    std::cerr << "velmora: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
