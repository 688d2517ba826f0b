// The Tk binding layer: list-safe calls, commands into C++, variables, posting from another
// thread, and the refusal when the libraries are missing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gui/tk.h"
#include "gui_test_util.h"

namespace velmora::gui::tk {
namespace {

using velmora::gui::testing::interp;
using velmora::gui::testing::pump_until;

// The same text goes through a Tcl variable, a widget option and a list. Each comparison wants the
// exact input back, so a single round of substitution or a lost backslash fails it.
TEST(TkLayer, WordsWithTclSyntaxStayPlainText) {
  Interp& tk = interp();
  // Any of these pasted into a script would run a command, read a variable or break the word.
  const std::string nasty = "/tmp/a [exit 3] $env(HOME) {b} \"c\" \\ ; d.docx";
  // The variable starts empty, so the check below can pass only through the text that `call`
  // writes.
  tk.set_var("::test::probe", "");
  tk.call({"set", "::test::probe", nasty});
  EXPECT_EQ(tk.get_var("::test::probe"), nasty);
  std::string lbl = tk.widget("label", ".", {"-text", nasty});
  EXPECT_EQ(tk.call({lbl, "cget", "-text"}), nasty);
  tk.call({"destroy", lbl});
  // A list built here splits back into the same items.
  Words items{nasty, "", "a b", "{"};
  // The empty item and the lone brace are the hard ones: joined with plain blanks, the first would
  // vanish and the second would leave the list unbalanced.
  EXPECT_EQ(tk.split_list(tk.list(items)), items);
}

TEST(TkLayer, CommandsReachCppAndErrorsComeBack) {
  Interp& tk = interp();
  Words seen;
  // The handler receives only the arguments, not the command name, so two words give "got 2". It
  // holds `seen` by reference and has to be deleted before this test returns.
  tk.command("::test::echo", [&](const Words& args) {
    seen = args;
    return std::string("got ") + std::to_string(args.size());
  });
  EXPECT_TRUE(tk.has_command("::test::echo"));
  EXPECT_EQ(tk.call({"::test::echo", "x y", "[z]"}), "got 2");
  EXPECT_EQ(seen, (Words{"x y", "[z]"}));

  // The exception crosses Tcl as an error result and comes back from `call` as a TclError with the
  // same UTF-8 text.
  tk.command("::test::fail", [](const Words&) -> std::string { throw std::runtime_error("坏了"); });
  try {
    tk.call({"::test::fail"});
    FAIL() << "no error";
  } catch (const TclError& e) {
    EXPECT_STREQ(e.what(), "坏了");
  }
  std::string msg;
  EXPECT_FALSE(tk.try_call({"no_such_command_here"}, &msg));
  EXPECT_NE(msg.find("invalid command name"), std::string::npos);
  tk.delete_command("::test::echo");
  tk.delete_command("::test::fail");
  EXPECT_FALSE(tk.has_command("::test::echo"));
}

TEST(TkLayer, VariablesReadBackAsStringsAndBooleans) {
  Interp& tk = interp();
  Var v(&tk, "::test::flag", "1");
  EXPECT_TRUE(v.get_bool());
  v.set_bool(false);
  EXPECT_EQ(v.get(), "0");
  // A write from the Tcl side shows through the Var, and "yes" counts as true just as "1" does.
  tk.call({"set", "::test::flag", "yes"});
  EXPECT_TRUE(v.get_bool());
  Var s(&tk, "::test::text", "论文 [1]");
  EXPECT_EQ(tk.call({"set", "::test::text"}), "论文 [1]");
}

TEST(TkLayer, PostedCallbacksRunOnTheTkThreadInOrder) {
  Interp& tk = interp();
  const auto tk_thread = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<bool> on_tk_thread{true};
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i)
      tk.post([&, i] {
        if (std::this_thread::get_id() != tk_thread) on_tk_thread = false;
        order.push_back(i);
      });
  });
  // Joining before any event is handled means `post` must queue and return; if it waited for its
  // callback, this would deadlock.
  worker.join();
  // This has to be an ASSERT, since the loop below indexes all 50 entries.
  ASSERT_TRUE(pump_until([&] { return order.size() == 50; }));
  EXPECT_TRUE(on_tk_thread);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);

  // A worker that posts while the Tk thread is blocked waiting for events wakes it.
  std::atomic<bool> ran{false};
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tk.post([&] { ran = true; });
  });
  auto start = std::chrono::steady_clock::now();
  // Another event may end the blocking call first, so the loop goes on until the flag is set. The
  // time limit is looked at only between events.
  while (!ran && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    tk.do_one_event(true);
  late.join();
  EXPECT_TRUE(ran);
}

TEST(TkLayer, CallbackExceptionsStayOutOfTcl) {
  Interp& tk = interp();
  bool after_ran = false;
  tk.post([] { throw std::runtime_error("posted failure"); });
  // The second callback shows that the queue goes on after the first one throws.
  tk.post([&] { after_ran = true; });
  EXPECT_TRUE(pump_until([&] { return after_ran; }));
}

TEST(TkLayer, MissingLibrariesAreRefusedWithAReason) {
  std::string why;
  Libraries no_tk;
  // Only the Tk names are replaced, so loading gets past Tcl and the reason names Tk.
  no_tk.tk = {"libtk-not-installed-here.so"};
  EXPECT_EQ(Interp::create("x", &why, no_tk), nullptr);
  EXPECT_NE(why.find("cannot load Tk"), std::string::npos) << why;
  Libraries no_tcl;
  no_tcl.tcl = {};
  EXPECT_EQ(Interp::create("x", &why, no_tcl), nullptr);
  EXPECT_NE(why.find("cannot load Tcl"), std::string::npos) << why;
}

}  // namespace
}  // namespace velmora::gui::tk
