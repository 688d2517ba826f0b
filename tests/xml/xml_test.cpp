#include <gtest/gtest.h>

#include "base/error.h"
#include "xml/element.h"
#include "xml/parse.h"
#include "xml/serialize.h"

namespace velmora::xml {
namespace {

const std::string W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

TEST(Xml, ParsesQualifiedNamesTextTailAndAttributeOrder) {
  auto root = parse(
      "<w:document xmlns:w='" + W + "' xmlns:x='urn:x'>"
      "<w:p w:rsidR='1' x:extra='2' plain='3'>a<w:r/>b</w:p></w:document>");
  ASSERT_EQ(root->tag, "{" + W + "}document");
  Element* p = root->find("{" + W + "}p");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->parent(), root.get());
  EXPECT_EQ(p->text, "a");
  EXPECT_EQ(p->child(0)->tail, "b");
  ASSERT_EQ(p->attrs.size(), 3u);
  EXPECT_EQ(p->attrs[0].name, "{" + W + "}rsidR");
  EXPECT_EQ(p->attrs[1].name, "{urn:x}extra");
  EXPECT_EQ(p->attrs[2].name, "plain");
  EXPECT_EQ(p->local(), "p");
  EXPECT_EQ(p->ns(), W);
}

TEST(Xml, RoundTripKeepsPrefixesDeclarationsAndIgnorable) {
  std::string src =
      "<w:document xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
      "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
      "xmlns:w=\"" + W + "\" xmlns:w16du=\"urn:unused\" mc:Ignorable=\"w14 w16du\">"
      "<w:body><w:p w14:paraId=\"1A2B\"><w:r><w:t xml:space=\"preserve\"> a &amp; &lt;b&gt; "
      "</w:t></w:r></w:p></w:body></w:document>";
  auto root = parse(src);
  EXPECT_EQ(serialize(*root), src);
  // Serialising twice gives the same text.
  EXPECT_EQ(serialize(*parse(serialize(*root))), src);
}

TEST(Xml, RegisteredPrefixReplacesAForeignOne) {
  register_namespace("w", W);
  auto root = parse("<ns0:document xmlns:ns0=\"" + W + "\"><ns0:body/></ns0:document>");
  EXPECT_EQ(serialize(*root), "<w:document xmlns:w=\"" + W + "\"><w:body/></w:document>");
}

TEST(Xml, NewElementsUseInScopeOrRegisteredPrefixes) {
  register_namespace("w", W);
  auto root = parse("<w:body xmlns:w=\"" + W + "\"/>");
  Element* p = root->append("{" + W + "}p");
  p->set("{" + W + "}rsidR", "00AB");
  Element* ext = p->append("{urn:new}thing");
  ext->set("{urn:new}a", "1");
  std::string out = serialize(*root);
  EXPECT_EQ(out,
            "<w:body xmlns:w=\"" + W + "\"><w:p w:rsidR=\"00AB\">"
            "<ns0:thing xmlns:ns0=\"urn:new\" ns0:a=\"1\"/></w:p></w:body>");
  // The output parses back to the same names.
  auto back = parse(out);
  EXPECT_TRUE(back->find("{" + W + "}p")->find("{urn:new}thing"));
}

TEST(Xml, DefaultNamespaceStaysDefault) {
  std::string src =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"xml\"/></Types>";
  EXPECT_EQ(serialize(*parse(src)), src);
}

TEST(Xml, SubtreeCarriesInheritedDeclarations) {
  auto root = parse("<w:styles xmlns:w=\"" + W + "\" xmlns:x=\"urn:x\">"
                    "<w:style w:styleId=\"a\"><w:name w:val=\"A\"/></w:style></w:styles>");
  std::string out = serialize(*root->child(0));
  auto back = parse(out);  // stands alone
  EXPECT_EQ(back->tag, "{" + W + "}style");
  EXPECT_NE(out.find("xmlns:w="), std::string::npos);
}

TEST(Xml, EscapesAttributeAndPreservesSpaceOnRequest) {
  auto root = parse("<a b=\"x&quot;&#10;y\"> t </a>");
  EXPECT_EQ(root->get("b"), "x\"\ny");
  EXPECT_EQ(serialize(*root), "<a b=\"x&quot;&#10;y\"> t </a>");
  EXPECT_EQ(serialize(*root, "a"), "<a xml:space=\"preserve\" b=\"x&quot;&#10;y\"> t </a>");
}

TEST(Xml, TreeEditing) {
  auto root = parse("<r><a/><b/><a><a/></a></r>");
  EXPECT_EQ(root->findall("a").size(), 2u);
  EXPECT_EQ(root->iter("a").size(), 3u);
  EXPECT_EQ(root->descendants().size(), 4u);
  Element* b = root->find("b");
  auto owned = root->take(b);
  EXPECT_EQ(owned->parent(), nullptr);
  root->insert(0, std::move(owned));
  EXPECT_EQ(root->child(0)->tag, "b");
  auto copy = root->clone();
  EXPECT_EQ(serialize(*copy), serialize(*root));
  EXPECT_TRUE(root->remove(root->child(0)));
  EXPECT_EQ(serialize(*root), "<r><a/><a><a/></a></r>");
}

TEST(Xml, RefusesMalformedAndDangerousInput) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"unclosed", "<a><b></a>"},
      {"empty", ""},
      {"invalid utf-8", "<a>\xff\xfe</a>"},
      {"doctype", "<!DOCTYPE a [<!ENTITY x 'y'>]><a>&x;</a>"},
      {"billion laughs",
       "<!DOCTYPE l [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>]><l>&b;</l>"},
      {"undefined entity", "<a>&nope;</a>"},
      {"unbound prefix", "<w:a/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse(c.text, "测试部件");
      ADD_FAILURE() << "parsed";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "XmlError");
      EXPECT_NE(e.message().find("测试部件"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace velmora::xml
