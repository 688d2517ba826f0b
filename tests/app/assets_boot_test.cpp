// Asset lookup and the template redirect both start from the real executable (here the test
// program in the build folder, where the build lays out vlm_app and docx/templates).
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "app/assetpath.h"
#include "app/buildinfo.h"
#include "app/docx_boot.h"
#include "base/text.h"
#include "docxobj/document.h"
#include "docxobj/templates.h"
#include "platform/user_temp.h"
#include "test_util.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

void write(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

TEST(AssetPath, CandidatesComeFromTheExecutableOnly) {
  const std::string P = platform::executable_dir();
  ASSERT_FALSE(P.empty());
  TempDir work;
  const auto cwd = fs::current_path();
  fs::current_path(work.path());
  auto c = assetpath::candidates("cacert.pem");
  // A CA bundle planted in the working folder is never taken.
  write(fs::path(work.path()) / "cacert.pem", "planted");
  write(fs::path(work.path()) / "assets" / "cacert.pem", "planted");
  auto found = assetpath::find_asset("cacert.pem");
  fs::current_path(cwd);
  EXPECT_EQ(c, (std::vector<std::string>{P + "/vlm_app/assets/cacert.pem", P + "/assets/cacert.pem",
                                         P + "/cacert.pem"}));
  if (found) {
    EXPECT_NE(found->rfind(work.path(), 0), 0u);
  }
  EXPECT_EQ(assetpath::asset_dir(), P + "/vlm_app/assets");
}

TEST(AssetPath, NamesWithAFolderPartAreNoAssets) {
  EXPECT_FALSE(assetpath::find_asset("../VERSION"));
  EXPECT_FALSE(assetpath::find_asset("/etc/passwd"));
  EXPECT_FALSE(assetpath::find_asset(""));
}

TEST(AssetPath, AFolderIsNoAsset) {
  // "docx" beside the executable is a candidate place, but a folder.
  EXPECT_TRUE(fs::is_directory(platform::executable_dir() + "/docx"));
  EXPECT_FALSE(assetpath::find_asset("docx"));
  EXPECT_EQ(std::string(buildinfo::APP_VERSION),
            velmora::text::strip(velmora::testing::read_file(VELMORA_SOURCE_DIR "/VERSION")));
}

std::uint32_t le16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t be32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// What the build makes (not copies) into the package folder, read as Windows, macOS and
// OpenSSL read it: a file that merely exists would hide a broken generation step.
TEST(AssetPath, TheBuildMakesTheBundleAndTheIcons) {
  const std::string dir = platform::executable_dir() + "/vlm_app/assets";
  ASSERT_EQ(assetpath::find_asset("cacert.pem"), dir + "/cacert.pem");

  // The update check trusts this file alone: it must hold the system's roots.
  const std::string pem = velmora::testing::read_file(dir + "/cacert.pem");
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  ASSERT_NE(bio, nullptr);
  int certs = 0;
  while (X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    ++certs;
    X509_free(x);
  }
  BIO_free(bio);
  EXPECT_GT(certs, 50);

  // ICO: reserved 0, type 1, a directory of images, one of them the source's 64 pixels;
  // every image lies inside the file.
  const std::string ico = velmora::testing::read_file(dir + "/icon.ico");
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(le16(ico, 0), 0u);
  EXPECT_EQ(le16(ico, 2), 1u);
  const std::uint32_t images = le16(ico, 4);
  ASSERT_GE(images, 1u);
  ASSERT_GE(ico.size(), 6u + 16u * images);
  bool has64 = false;
  for (std::uint32_t i = 0; i < images; ++i) {
    const std::size_t e = 6 + 16 * i;
    has64 = has64 || static_cast<unsigned char>(ico[e]) == 64;
    const std::uint32_t size = le16(ico, e + 8) | le16(ico, e + 10) << 16;
    const std::uint32_t offset = le16(ico, e + 12) | le16(ico, e + 14) << 16;
    EXPECT_LE(std::uint64_t{offset} + size, ico.size()) << "image " << i;
  }
  EXPECT_TRUE(has64);

  // icns: the magic, the whole file's length, then elements that add up to it exactly.
  const std::string icns = velmora::testing::read_file(dir + "/icon.icns");
  ASSERT_GE(icns.size(), 16u);
  EXPECT_EQ(icns.substr(0, 4), "icns");
  EXPECT_EQ(be32(icns, 4), icns.size());
  std::size_t at = 8;
  int elements = 0;
  while (at + 8 <= icns.size()) {
    const std::uint32_t len = be32(icns, at + 4);
    ASSERT_GE(len, 8u);
    at += len;
    ++elements;
  }
  EXPECT_EQ(at, icns.size());
  EXPECT_GE(elements, 2);
}

TEST(DocxBoot, ShippedLayoutIsFoundAndPatched) {
  EXPECT_EQ(docx_boot::_program_dirs(), (std::vector<std::string>{platform::executable_dir()}));
  const int n = docx_boot::apply();
  EXPECT_EQ(n, 5);
  Json r = docx_boot::report();
  EXPECT_EQ(r["templates_dir"], platform::executable_dir() + "/docx/templates");
  EXPECT_EQ(r["patched"], Json({"HeaderPart._default_header_xml", "FooterPart._default_footer_xml",
                                "SettingsPart._default_settings_xml", "StylesPart._default_styles_xml",
                                "CommentsPart._default_comments_xml"}));
  EXPECT_EQ(r["reasons"], Json::array());
  EXPECT_EQ(r["templates_ok"],
            fs::file_size(platform::executable_dir() + "/docx/templates/default-header.xml"));
  // Once per process: a second call without a base does not search again.
  EXPECT_EQ(docx_boot::apply(), n);
}

TEST(DocxBoot, SearchRules) {
  TempDir t;
  const fs::path base = t.path();
  // Only three of the five, but both must-haves: a templates folder.
  write(base / "a" / "templates" / "default-header.xml", "<h/>");
  EXPECT_FALSE(docx_boot::_looks_like_templates((base / "a" / "templates").string()));
  write(base / "a" / "templates" / "default-footer.xml", "<f/>");
  EXPECT_TRUE(docx_boot::_looks_like_templates((base / "a" / "templates").string()));
  // Found by the walk; a case variant is not.
  write(base / "b" / "Templates" / "default-header.xml", "<h/>");
  write(base / "b" / "Templates" / "default-footer.xml", "<f/>");
  EXPECT_EQ(docx_boot::_find_templates_dir({(base / "b").string()}), "");
  EXPECT_EQ(docx_boot::_find_templates_dir({(base / "a").string()}), (base / "a" / "templates").string());
  // docx/templates under a later base wins over a walk hit under the first.
  write(base / "c" / "docx" / "templates" / "default-header.xml", "<h/>");
  write(base / "c" / "docx" / "templates" / "default-footer.xml", "<f/>");
  EXPECT_EQ(docx_boot::_find_templates_dir({(base / "a").string(), (base / "c").string()}),
            (base / "c" / "docx" / "templates").string());
  // Five levels below the base are walked, six are not.
  fs::path deep5 = base / "d" / "1" / "2" / "3" / "4" / "templates";
  write(deep5 / "default-header.xml", "<h/>");
  write(deep5 / "default-footer.xml", "<f/>");
  EXPECT_EQ(docx_boot::_find_templates_dir({(base / "d").string()}), deep5.string());
  fs::path deep6 = base / "e" / "1" / "2" / "3" / "4" / "5" / "templates";
  write(deep6 / "default-header.xml", "<h/>");
  write(deep6 / "default-footer.xml", "<f/>");
  EXPECT_EQ(docx_boot::_find_templates_dir({(base / "e").string()}), "");
}

TEST(DocxBoot, BaseFolderCallsAlwaysRunAndReadersCacheTheirFile) {
  TempDir t;
  const fs::path tpl = fs::path(t.path()) / "docx" / "templates";
  write(tpl / "default-header.xml", "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>");
  write(tpl / "default-footer.xml", "<f/>");
  EXPECT_EQ(docx_boot::apply(t.path()), 5);
  EXPECT_EQ(docx_boot::report()["templates_dir"], tpl.string());
  const std::string first = docxobj::read_template("HeaderPart");
  fs::remove(tpl / "default-header.xml");
  EXPECT_EQ(docxobj::read_template("HeaderPart"), first);  // cached after the first read
  // The settings file was never there: each use fails until it is.
  EXPECT_THROW(docxobj::read_template("SettingsPart"), std::exception);
  // Nothing under an empty folder: no readers replaced, the reason names the base.
  TempDir empty;
  EXPECT_EQ(docx_boot::apply(empty.path()), 0);
  Json r = docx_boot::report();
  EXPECT_EQ(r["templates_dir"], "");
  ASSERT_EQ(r["reasons"].size(), 1u);
  EXPECT_EQ(r["reasons"][0], "未在候选目录下找到 docx/templates（候选：" + empty.path() + "）");
  // An empty base folder still runs the search, over the program's own folder.
  EXPECT_EQ(docx_boot::apply(std::string()), 5);
  EXPECT_EQ(docx_boot::report()["templates_dir"], platform::executable_dir() + "/docx/templates");
  // Back to the shipped templates for the other tests.
  EXPECT_EQ(docx_boot::apply(platform::executable_dir()), 5);
}

}  // namespace
}  // namespace velmora
