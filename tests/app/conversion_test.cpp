/*
 * Runs normalize_input mostly against small shell scripts named soffice and placed first on PATH,
 * which record their arguments, write a result or fail on demand. The tests then compare the
 * returned path and note, the error text and the conversion folders listed by _conv_dirs(). That
 * list outlives a call, as do PATH, TMPDIR and the working folder, so the tests or their helpers
 * must put each back before the next test relies on it. Further tests cover the zip check, the
 * script encoding and process running directly. Two last tests convert with a real LibreOffice and
 * skip when none is found.
 */
#include "app/conversion.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/text.h"
#include "core/docx/package.h"
#include "core/docx/paragraphs.h"
#include "platform/office.h"
#include "platform/process.h"
#include "test_util.h"

namespace velmora::engine {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

// The explicit length takes exactly eight bytes, so nothing depends on a terminating zero after
// them.
const std::string OLE2(reinterpret_cast<const char*>(OLE2_MAGIC.data()), 8);

// The temporary stream closes at the end of the statement, so the file is complete when the next
// line reads or runs it. A missing parent folder makes the write fail silently; callers create it
// first.
void write(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// The first line names the interpreter and the mode adds the execute bit; without either, the file
// could not be started as a program by path.
void write_script(const std::string& p, const std::string& body) {
  write(p, "#!/bin/sh\n" + body);
  ::chmod(p.c_str(), 0755);
}

// Sets PATH for one test and puts it back.
class PathScope {
 public:
  // The old value is copied into a string before setenv runs, because setenv may invalidate the
  // pointer getenv returned.
  explicit PathScope(const std::string& path) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PathScope() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// Sets TMPDIR for one test and puts it back.
class TmpdirScope {
 public:
  explicit TmpdirScope(const std::string& dir)
      : had_(std::getenv("TMPDIR") != nullptr), old_(had_ ? std::getenv("TMPDIR") : "") {
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpdirScope() {
    // An unset TMPDIR must become unset again: putting back an empty string would leave a variable
    // that was not there before.
    if (had_)
      ::setenv("TMPDIR", old_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

 private:
  // Must stay declared before old_: members are initialised in declaration order, and the
  // initialiser of old_ reads this one.
  bool had_;
  std::string old_;
};

// A temp folder whose name a URL must encode: a space, "%" (followed by what reads as an
// escape) and Chinese.
const std::string AWKWARD_DIR = "t a%20b%中文";
// The name already contains the characters "%20", so their "%" has to become "%25", giving
// "%2520"; a reader that decodes once gets "%20" back, not a space. The real space becomes "%20",
// and the two Chinese characters become their six UTF-8 bytes.
const std::string AWKWARD_DIR_URL = "t%20a%2520b%25%E4%B8%AD%E6%96%87";

class Conversion : public ::testing::Test {
 protected:
  // Runs before tmp_ is destroyed, and also after a failed ASSERT, so a test that counts
  // conversion folders starts from none.
  void TearDown() override { cleanup_conv_dirs(); }
  // A stand-in LibreOffice in its own folder, first on PATH.
  std::string fake_soffice(const std::string& body) {
    // A second call in the same test overwrites the script, which lets a loop swap behaviours. The
    // system folders follow in the returned PATH so that a script still finds ordinary commands.
    fs::create_directories(tmp_.file("bin"));
    write_script(tmp_.file("bin/soffice"), body);
    return tmp_.file("bin") + ":/usr/bin:/bin";
  }
  TempDir tmp_;
};

TEST_F(Conversion, WhichFilesPassUnchanged) {
  struct Case {
    std::string name, content;
    bool unchanged;
  };
  // The extension is compared without regard to case, and .docx passes even with compound-file
  // content. Other names are converted if the extension is an old office one (x.doc, x.WPS,
  // whatever they hold) or if the full eight-byte signature is there (ole.dat, noext). Three bytes
  // in short.bin are too few. The name ".doc" counts as having no extension, and its four
  // signature bytes do not suffice either.
  const std::vector<Case> cases = {
      {"a.DOCX", "whatever", true},      {"ole.docx", OLE2 + "rest", true},
      {"notes.txt", "plain text", true}, {"r.rtf", "{\\rtf1}", true},
      {"short.bin", "\xD0\xCF\x11", true}, {"ole.dat", OLE2 + "x", false},
      {"noext", OLE2, false},            {"x.doc", "not a compound file", false},
      {"x.WPS", "", false},              {".doc", OLE2.substr(0, 4), true},
  };
  // The folder is never created, so the search for soffice ends empty. The resulting message is
  // the sign that a case was sent to conversion rather than passed through.
  PathScope path(tmp_.file("empty-bin"));  // no LibreOffice: conversions fail plainly
  for (const auto& c : cases) {
    const std::string p = tmp_.file(c.name);
    write(p, c.content);
    if (c.unchanged) {
      NormalizedInput n = normalize_input(p);
      EXPECT_EQ(n.docx_path, p) << c.name;
      EXPECT_FALSE(n.note) << c.name;
    } else {
      try {
        normalize_input(p);
        ADD_FAILURE() << c.name << " was not converted";
      } catch (const Error& e) {
        EXPECT_EQ(e.what(), std::string(NO_CONVERTER_MESSAGE)) << c.name;
      }
    }
  }
}

TEST_F(Conversion, MissingInputFailsBeforeAnyFolderIsMade) {
  // The second path exists but is a folder; it is reported just like a missing file.
  for (const std::string& p : {tmp_.file("none.doc"), tmp_.path()}) {
    try {
      normalize_input(p);
      FAIL();
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "FileNotFound");
      EXPECT_EQ(e.what(), "文件不存在：" + p);
    }
  }
  EXPECT_TRUE(_conv_dirs().empty());
}

TEST_F(Conversion, LibreOfficeArgumentsAndResult) {
  // Records its arguments and writes a .docx into --outdir.
  PathScope path(fake_soffice(
      "printf '%s\\n' \"$@\" > \"" + tmp_.file("args.txt") + "\"\n"
      "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=\"${2#file://}\"; shift; done\n"
      "printf 'PK' > \"$out/-paper.DOCX\"\nprintf '\\377\\376 not text\\n'\nexit 0\n"));
  // A name starting with "-" in the working folder: the child gets an absolute path.
  const std::string input = tmp_.file("-paper.doc");
  write(input, OLE2);
  const auto cwd = fs::current_path();
  fs::current_path(tmp_.path());
  NormalizedInput n = normalize_input("-paper.doc");
  // Put back before the first ASSERT, since a failing ASSERT leaves the test at once and would
  // strand later tests in a folder about to be deleted.
  fs::current_path(cwd);
  EXPECT_EQ(n.note, std::string(NOTE_LIBREOFFICE));
  ASSERT_EQ(_conv_dirs().size(), 1u);
  EXPECT_EQ(n.docx_path, _conv_dirs()[0] + "/-paper.DOCX");
  const auto args = velmora::text::splitlines(velmora::testing::read_file(tmp_.file("args.txt")));
  ASSERT_EQ(args.size(), 7u);
  // The profile lies inside the conversion folder, so removing that folder removes the profile
  // with it.
  EXPECT_EQ(args[0], "-env:UserInstallation=file://" + _conv_dirs()[0] + "/lo_profile");
  EXPECT_EQ((std::vector<std::string>(args.begin() + 1, args.end())),
            (std::vector<std::string>{"--headless", "--convert-to", "docx", "--outdir", "file://" + _conv_dirs()[0],
                                      input}));
  EXPECT_EQ(velmora::testing::read_file(input), OLE2);  // the user's file is untouched
}

TEST_F(Conversion, ProfileAndOutputFolderAreEncodedUrls) {
  PathScope path(fake_soffice("printf '%s\\n' \"$@\" > \"" + tmp_.file("args.txt") + "\"\nexit 0\n"));
  fs::create_directories(tmp_.file(AWKWARD_DIR));
  TmpdirScope tmpdir(tmp_.file(AWKWARD_DIR));
  write(tmp_.file("a.doc"), OLE2);
  // The call fails for want of a result, but by then the script has recorded its arguments, and
  // the conversion folder stays listed for the checks below.
  EXPECT_THROW(normalize_input(tmp_.file("a.doc")), Error);  // the stand-in writes nothing
  ASSERT_EQ(_conv_dirs().size(), 1u);
  const std::string conv = _conv_dirs()[0];
  ASSERT_EQ(conv.rfind(tmp_.file(AWKWARD_DIR) + "/vlm_conv_", 0), 0u) << conv;
  const auto args = velmora::text::splitlines(velmora::testing::read_file(tmp_.file("args.txt")));
  ASSERT_EQ(args.size(), 7u);
  // Just the awkward part is replaced by its encoded form; the rest of the path is expected to
  // need no encoding.
  const std::string conv_url =
      "file://" + tmp_.path() + "/" + AWKWARD_DIR_URL + "/" + fs::path(conv).filename().string();
  EXPECT_EQ(args[0], "-env:UserInstallation=" + conv_url + "/lo_profile");
  EXPECT_EQ(args[5], conv_url);
}

TEST_F(Conversion, LibreOfficeFailures) {
  struct Case {
    std::string script, message;
  };
  const std::string long_err(2000, 'e');
  // Exit status 0 without a result file is still a failure. With a non-zero status the message
  // takes stderr first, and stdout if stderr is empty, trimmed of surrounding spaces; with neither
  // it ends at the colon. The last case writes 2000 letters to stderr, of which 600 are kept, and
  // its stdout text "out" does not appear.
  const std::vector<Case> cases = {
      {"exit 0\n", "LibreOffice 未生成 .docx 文件，请确认文件未损坏。"},
      {"exit 3\n", "LibreOffice 转换失败："},
      {"echo '  only stdout  '\nexit 1\n", "LibreOffice 转换失败：only stdout"},
      {"echo out; echo '  " + long_err + "' >&2\nexit 1\n", "LibreOffice 转换失败：" + long_err.substr(0, 600)},
  };
  const std::string input = tmp_.file("a.doc");
  write(input, OLE2);
  for (const auto& c : cases) {
    PathScope path(fake_soffice(c.script));
    try {
      normalize_input(input);
      ADD_FAILURE() << c.script;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  // Each attempt kept its folder until the clean-up, which removes them all.
  EXPECT_EQ(_conv_dirs().size(), cases.size());
  // A copy is needed because the clean-up empties the list. The second clean-up below shows that
  // calling it with nothing left does no harm.
  std::vector<std::string> dirs = _conv_dirs();
  cleanup_conv_dirs();
  for (const auto& d : dirs) EXPECT_FALSE(fs::exists(d));
  cleanup_conv_dirs();
  EXPECT_TRUE(_conv_dirs().empty());
}

TEST_F(Conversion, NeverRunsAProgramFromTheWorkingFolder) {
  fs::create_directories(tmp_.file("cwd"));
  write_script(tmp_.file("cwd/soffice"), "touch \"" + tmp_.file("ran") + "\"\n");
  const auto cwd = fs::current_path();
  fs::current_path(tmp_.file("cwd"));
  {
    // Both "." and "bin" are relative entries; "." would lead straight to the script just written.
    // A lookup that honoured it would find soffice, and running it would leave the file "ran".
    PathScope path(":.:bin:" + tmp_.file("empty-bin"));
    EXPECT_FALSE(find_soffice());
    EXPECT_FALSE(platform::find_executable("soffice"));
    write(tmp_.file("a.doc"), OLE2);
    EXPECT_THROW(normalize_input(tmp_.file("a.doc")), Error);
  }
  fs::current_path(cwd);
  EXPECT_FALSE(fs::exists(tmp_.file("ran")));
}

TEST_F(Conversion, OfficeAutomationIsNotAvailableHere) {
  EXPECT_FALSE(platform::office_automation_available());
  auto [p, note] = _convert_doc_via_ms_app(tmp_.file("a.doc"));
  EXPECT_FALSE(p);
  EXPECT_FALSE(note);
  // The conversion folder is made before automation is found to be unavailable, so even this empty
  // result leaves one to clean up.
  EXPECT_EQ(_conv_dirs().size(), 1u);
}

// The member must match in full and in case, but its content is not judged: "<x/>" is enough. A
// missing or empty file gives false, not an exception.
TEST(ValidDocx, MemberNameExactly) {
  TempDir tmp;
  write(tmp.file("empty.docx"), "");
  velmora::testing::write_zip(tmp.file("other.zip"), {{"word/other.xml", "<x/>"}});
  velmora::testing::write_zip(tmp.file("case.zip"), {{"Word/Document.xml", "<x/>"}});
  velmora::testing::write_zip(tmp.file("ok.zip"), {{"word/document.xml", "<x/>"}});
  EXPECT_FALSE(platform::_is_valid_docx(tmp.file("missing.docx")));
  EXPECT_FALSE(platform::_is_valid_docx(tmp.file("empty.docx")));
  EXPECT_FALSE(platform::_is_valid_docx(tmp.file("other.zip")));
  EXPECT_FALSE(platform::_is_valid_docx(tmp.file("case.zip")));
  EXPECT_TRUE(platform::_is_valid_docx(tmp.file("ok.zip")));
}

TEST(ConvertScript, Utf16WithBomAndCrLf) {
  std::string b = platform::vbs_file_bytes("a\n汉");
  // Ten bytes: the two-byte mark, then "a", CR, LF and U+6C49 at two bytes each, low byte first.
  // The length is given because the text holds zero bytes, and the literal is split because "\xFE"
  // followed directly by "a" would be read as one longer escape.
  EXPECT_EQ(b, std::string("\xFF\xFE" "a\0\r\0\n\0\x49\x6C", 10));
  EXPECT_EQ(platform::VBS_CONVERT.substr(0, 1), "\n");
}

TEST(Process, DeadlineKillsTheWholeGroup) {
  TempDir tmp;
  const std::string pidfile = tmp.file("pid");
  const auto start = std::chrono::steady_clock::now();
  try {
    // The shell starts a 30-second sleep, records its process id and waits. Killing the shell
    // alone at the one-second deadline would leave the sleep running, which is what the check on
    // the helper looks for.
    platform::run_process({"/bin/sh", "-c", "sleep 30 & echo $! > " + pidfile + "; wait"}, 1);
    FAIL() << "no time-out";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "TimeoutError");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  pid_t helper = std::stoi(velmora::testing::read_file(pidfile));
  // Gone, or a zombie waiting for a parent that does not reap (as in some containers).
  auto running = [&] {
    // The third field of this file is the state. Reading by words works because the command name
    // "sleep" has no space; a file that cannot be read means the process is gone.
    std::ifstream st("/proc/" + std::to_string(helper) + "/stat");
    std::string pid, comm, state;
    if (!(st >> pid >> comm >> state)) return false;
    return state != "Z";
  };
  // Allows up to 20 times 50 ms, one second, for the killed process to disappear.
  for (int i = 0; i < 20 && running(); ++i) usleep(50000);
  EXPECT_FALSE(running()) << "the helper the child started is still running";
}

TEST(Process, CapturesBothStreamsAndStatus) {
  auto r = platform::run_process({"/bin/sh", "-c", "printf out; printf err >&2; exit 4"}, 10);
  EXPECT_EQ(r.exit_status, 4);
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "err");
  EXPECT_THROW(platform::run_process({"/no/such/program"}, 5), Error);
}

TEST(Process, AttachedRunWaitsAndGivesTheStatus) {
  TempDir t;
  const std::string mark = t.file("done");
  // It returns only once the child has ended: the mark the child leaves last is there.
  EXPECT_EQ(platform::run_attached({"/bin/sh", "-c", "sleep 0.2; : > '" + mark + "'; exit 3"}), 3);
  EXPECT_TRUE(std::filesystem::exists(mark));
  // Death by a signal is reported the way shells do it, 128 plus the signal number: 143 for
  // SIGTERM. The bare name "sh" also shows that PATH is searched.
  EXPECT_EQ(platform::run_attached({"sh", "-c", "kill -TERM $$"}), 128 + SIGTERM);
  EXPECT_THROW(platform::run_attached({"/no/such/program"}), Error);
  EXPECT_THROW(platform::run_attached({}), Error);
}

// A real legacy document: LibreOffice makes a .doc from a .docx, and normalisation turns it
// back into a .docx the package layer reads, with its text.
TEST(LegacyInput, DocMadeByLibreOfficeIsConverted) {
  const std::string so = velmora::testing::soffice_path();
  if (so.empty()) GTEST_SKIP() << "LibreOffice not installed";
  TempDir tmp;
  const std::string src = velmora::testing::make_docx(
      tmp.file("paper.docx"), {velmora::testing::para("第一章 绪论", "") + velmora::testing::para("正文内容一段。")});
  ASSERT_TRUE(velmora::testing::run_program(
      {so, "-env:UserInstallation=file://" + tmp.path() + "/lo", "--headless", "--convert-to", "doc",
       "--outdir", tmp.path(), src},
      180));
  const std::string doc = tmp.file("paper.doc");
  ASSERT_TRUE(fs::exists(doc));
  const std::string before = velmora::testing::read_file(doc);
  NormalizedInput n = normalize_input(doc);
  EXPECT_EQ(n.note, std::string(NOTE_LIBREOFFICE));
  EXPECT_TRUE(platform::_is_valid_docx(n.docx_path));
  auto loaded = docxutils::load(n.docx_path);
  // Joining the paragraphs keeps the check independent of which one holds the title after two
  // conversions.
  std::string all;
  for (const auto& p : docxutils::paragraphs(*loaded.root)) all += p.text;
  EXPECT_NE(all.find("第一章 绪论"), std::string::npos);
  EXPECT_EQ(velmora::testing::read_file(doc), before);
  // No fixture does this here, and it has to come last because the converted file lies in the
  // folder being removed.
  cleanup_conv_dirs();
}

// LibreOffice itself under a temp folder with a space, "%" and Chinese: the conversion
// finishes, its profile lands in the conversion folder, and clean-up leaves nothing behind.
TEST(LegacyInput, ConvertsUnderATempFolderAUrlMustEncode) {
  const std::string so = velmora::testing::soffice_path();
  if (so.empty()) GTEST_SKIP() << "LibreOffice not installed";
  TempDir tmp;
  const std::string src = velmora::testing::make_docx(tmp.file("paper.docx"), {velmora::testing::para("正文内容一段。")});
  ASSERT_TRUE(velmora::testing::run_program(
      {so, "-env:UserInstallation=file://" + tmp.path() + "/lo", "--headless", "--convert-to", "doc",
       "--outdir", tmp.path(), src},
      180));
  const std::string awkward = tmp.file(AWKWARD_DIR);
  fs::create_directories(awkward);
  // Set only after the .doc has been made, so the preparing LibreOffice run does not depend on the
  // awkward folder.
  TmpdirScope tmpdir(awkward);
  const auto start = std::chrono::steady_clock::now();
  NormalizedInput n = normalize_input(tmp.file("paper.doc"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
  ASSERT_EQ(_conv_dirs().size(), 1u);
  const std::string conv = _conv_dirs()[0];
  EXPECT_EQ(n.note, std::string(NOTE_LIBREOFFICE));
  EXPECT_EQ(fs::path(n.docx_path).parent_path(), fs::path(conv));
  EXPECT_TRUE(platform::_is_valid_docx(n.docx_path));
  EXPECT_TRUE(fs::is_directory(conv + "/lo_profile"));
  cleanup_conv_dirs();
  EXPECT_TRUE(fs::is_empty(awkward));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tmp.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // Any extra entry would betray a folder created under a wrongly encoded or decoded name beside
  // the real one.
  EXPECT_EQ(names, (std::vector<std::string>{"lo", "paper.doc", "paper.docx", AWKWARD_DIR}));
}

}  // namespace
}  // namespace velmora::engine
