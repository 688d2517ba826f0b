// The program entry: a command line when the first argument names a command, else the windows.
#include <iostream>
#include <string>
#include <vector>

#include "app/docx_boot.h"
#include "cli/cli.h"
#include "gui/startup.h"
#include "gui/tk.h"
#include "platform/message_box.h"

namespace {

const char* const TK_MISSING =
    "无法启动：当前环境缺少 Tk 图形库。\n\n请使用官方安装包重新安装（勾选 tcl/tk 组件），\n"
    "或下载本软件官方发布的 Windows / macOS / Linux 版本。";

// Tk is there but has no screen to open a window on (a terminal over SSH, a service).
const char* const NO_DISPLAY =
    "无法启动窗口：当前环境没有可用的图形显示（未设置 DISPLAY，或无法连接到显示）。\n\n"
    "请在图形桌面中运行本软件；在终端中可使用命令行：velmora check / fix / profile / selfcheck。";

void _show_error_win(const std::string& msg) {
  if (!velmora::platform::show_error_box("Velmora", msg)) std::cerr << msg << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    velmora::docx_boot::apply();
  } catch (...) {
    // Without the shipped templates the document layer keeps its own readers.
  }
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Once a command is named, its outcome is the command's (0, 1 or 2, a failure as its JSON
  // result): the windows never start after it.
  if (velmora::cli::wants_cli(args)) return velmora::cli::run_cli(args);

  std::string why;
  auto tk = velmora::gui::tk::Interp::create(argc > 0 ? argv[0] : "velmora", &why);
  if (!tk) {
    const bool no_display = why.rfind(velmora::gui::tk::TK_INIT_FAILED, 0) == 0;
    _show_error_win(no_display ? NO_DISPLAY : TK_MISSING);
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
