#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// A namespace name may hold "}" (it is any URI reference); a local name never does, so the
// qualified name splits at its last brace and the written text parses to the same tree.
TEST(Xml, NamespaceUriHoldingABraceRoundTrips) {
  const std::string src =
      "<x:r xmlns:x=\"urn:a}b\" xmlns:y=\"urn:}}\" x:at=\"1\" y:z=\"2\"><x:c/><y:d/></x:r>";
  auto root = parse(src);
  EXPECT_EQ(root->tag, "{urn:a}b}r");
  EXPECT_EQ(root->ns(), "urn:a}b");
  EXPECT_EQ(root->local(), "r");
  const std::string out = serialize(*root);
  EXPECT_EQ(out, src);
  auto again = parse(out);
  EXPECT_EQ(again->child(1)->tag, "{urn:}}}d");
  EXPECT_EQ(again->attrs[1].name, "{urn:}}}z");
  // New names in such a namespace, declared nowhere yet, are written under a fresh prefix.
  again->append("{urn:new}x}e")->set("{urn:new}x}f", "3");
  auto third = parse(serialize(*again));
  EXPECT_EQ(third->child(2)->tag, "{urn:new}x}e");
  EXPECT_EQ(third->child(2)->attrs[0].name, "{urn:new}x}f");
}

// A namespace registered as the default one cannot name attributes, so the writer declares
// the source prefix for them where needed; writing the text again must not add a second,
// redundant default declaration there.
TEST(Xml, WritingTwiceGivesTheSameTextWhenTheDefaultPrefixIsRegistered) {
  register_namespace("", "urn:moved");
  auto root = parse("<x:a xmlns:x=\"urn:moved\"><x:b x:c=\"1\"><x:d/></x:b></x:a>");
  const std::string once = serialize(*root);
  EXPECT_EQ(serialize(*parse(once)), once);
  EXPECT_EQ(parse(once)->child(0)->attrs[0].name, "{urn:moved}c");
  // Leave the default prefix as package writing leaves it.
  register_namespace("", "http://schemas.openxmlformats.org/package/2006/relationships");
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
  EXPECT_TRUE(root->descendants("never-a-name-here").empty());
  EXPECT_EQ(root->find_descendant("never-a-name-here"), nullptr);
  EXPECT_EQ(root->find_descendant("a"), root->child(0));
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

std::string nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

TEST(Xml, DeepestAcceptedNestingIsParsedWrittenAndFreed) {
  auto root = parse(nested(1000));
  Element* e = root.get();
  int depth = 1;
  while (e->child_count()) {
    e = e->child(0);
    ++depth;
  }
  EXPECT_EQ(depth, 1000);
  EXPECT_EQ(serialize(*root).size(), 999 * 7 + 4u);
  root.reset();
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
      {"nested too deep", nested(1001)},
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


TEST(Xml, CharacterDataLandsInTextAndTailExactly) {
  struct Case {
    const char* src;
    const char* text;       // of the root
    const char* tail;       // of the root's first child
    const char* last_tail;  // of the root's last child
  };
  // Expat hands character data over in pieces (at line ends, references, CDATA); each
  // piece must be appended to the string it belongs to.
  const std::vector<Case> cases = {
      {"<a>x&amp;y\nz<b>in</b>t&lt;\r\nu<c/>&#x4E2D;\t </a>", "x&y\nz", "t<\nu", "\xE4\xB8\xAD\t "},
      {"<a><![CDATA[<&>]]>k<b/><![CDATA[]]>\n</a>", "<&>k", "\n", "\n"},
      {"<a>\n  <b/>\n  <c>deep<d/>below</c>\n</a>", "\n  ", "\n  ", "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    auto root = parse(c.src);
    EXPECT_EQ(root->text, c.text);
    EXPECT_EQ(root->child(0)->tail, c.tail);
    EXPECT_EQ(root->child(root->child_count() - 1)->tail, c.last_tail);
    EXPECT_EQ(root->tail, "");
  }
  auto root = parse("<a>\n  <b/>\n  <c>deep<d/>below</c>\n</a>");
  EXPECT_EQ(root->child(1)->text, "deep");
  EXPECT_EQ(root->child(1)->child(0)->tail, "below");
  EXPECT_EQ(root->child(1)->child(0)->parent(), root->child(1));
}

TEST(Xml, NamesFollowBindingsThatChangeInsideTheTree) {
  // The same prefixed names appear under different bindings, before and after each change,
  // so a resolution remembered from one part of the tree must not leak into another.
  std::string src =
      "<p:r xmlns:p=\"urn:1\" xmlns=\"urn:d\"><p:x p:a=\"1\"/><e/>"
      "<p:x xmlns:p=\"urn:2\" p:a=\"2\"><p:x p:a=\"3\"/><e xmlns=\"\"/><e/></p:x>"
      "<p:x p:a=\"4\"/><e/></p:r>";
  auto root = parse(src);
  EXPECT_EQ(root->child(2)->tag, "{urn:2}x");
  EXPECT_EQ(root->child(2)->child(1)->tag, "e");
  EXPECT_EQ(root->child(3)->tag, "{urn:1}x");
  EXPECT_EQ(root->child(3)->attrs[0].name, "{urn:1}a");
  EXPECT_EQ(serialize(*root), src);
  // A name created in code under the inner binding gets the inner prefix.
  root->child(2)->append("{urn:2}new");
  root->append("{urn:2}new");
  EXPECT_NE(serialize(*root->child(2)).find("<p:new/>"), std::string::npos);
  std::string out = serialize(*root);
  EXPECT_NE(out.find("<p:x p:a=\"4\"/><e/><ns0:new xmlns:ns0=\"urn:2\"/></p:r>"), std::string::npos)
      << out;
}

TEST(Xml, LargeElementIsWrittenTheSameOnSeveralThreads) {
  std::string body;
  for (int i = 0; i < 3000; ++i) {
    body += "<w:p w:n=\"" + std::to_string(i) + "\"><w:r><w:t> a&amp;b " + std::to_string(i) +
            "</w:t></w:r></w:p>\n";
    if (i % 500 == 7) body += "<x:ext xmlns:x=\"urn:ext\"><x:y/></x:ext>";
  }
  auto root = parse("<w:document xmlns:w=\"" + W + "\"><w:body>" + body + "</w:body></w:document>");
  const std::string t = "{" + W + "}t";
  auto threaded = [&] {
    std::string out;
    serialize_to(out, *root, t, 8);
    return out;
  };
  std::string one = serialize(*root, t);
  EXPECT_EQ(threaded(), one);
  EXPECT_EQ(serialize(*parse(one), t), one);

  // Names that need a generated prefix are numbered in document order, however the
  // children were shared out.
  Element* b = root->child(0);
  b->child(2500)->append("{urn:late}z");
  b->child(10)->append("{urn:early}z");
  one = serialize(*root, t);
  EXPECT_EQ(threaded(), one);
  auto early = one.find("xmlns:ns0=\"urn:early\"");
  auto late = one.find("xmlns:ns1=\"urn:late\"");
  EXPECT_NE(early, std::string::npos);
  EXPECT_NE(late, std::string::npos);
  EXPECT_LT(early, late);
}

TEST(Xml, ElementsOutliveTheirTreeAndMayDieOnAnotherThread) {
  std::string src = "<r>";
  for (int i = 0; i < 5000; ++i) src += "<c n=\"" + std::to_string(i) + "\"><d>t" + std::to_string(i) + "</d></c>";
  src += "</r>";
  auto tree = parse(src);
  std::unique_ptr<Element> kept = tree->take(tree->child(2500));
  std::thread([t = std::move(tree)]() mutable { t.reset(); }).join();
  // Memory freed with the tree is handed out again; the element taken out must not share it.
  std::vector<std::unique_ptr<Element>> others;
  for (int i = 0; i < 3; ++i) others.push_back(parse(src));
  ASSERT_EQ(kept->parent(), nullptr);
  EXPECT_EQ(kept->get("n"), "2500");
  ASSERT_EQ(kept->child_count(), 1u);
  EXPECT_EQ(kept->child(0)->text, "t2500");
  EXPECT_EQ(kept->child(0)->parent(), kept.get());

  // A tree built on a thread that has ended is used and destroyed here.
  std::unique_ptr<Element> made;
  std::thread([&] { made = parse(src); }).join();
  EXPECT_EQ(made->child_count(), 5000u);
  EXPECT_EQ(made->child(4999)->child(0)->text, "t4999");
  made.reset();
  others.clear();
  EXPECT_EQ(serialize(*kept), "<c n=\"2500\"><d>t2500</d></c>");

  // Threads that make any number of elements, free them all and end, whether the
  // elements' memory came out even or not.
  for (int n = 1; n <= 600; ++n) {
    std::thread([n] {
      std::string s = "<r>";
      for (int i = 1; i < n; ++i) s += "<c/>";
      auto t = parse(s + "</r>");
      EXPECT_EQ(t->child_count(), static_cast<std::size_t>(n - 1));
    }).join();
  }
}

TEST(Xml, TextInPiecesParsesAsTheWhole) {
  // What parse() makes of each text, tree or error message, must not depend on where the
  // text was cut: inside a name, a reference, a multi-byte character or between tags.
  const std::vector<std::string> texts = {
      "<w:document xmlns:w=\"" + W + "\"><w:body><w:p w:a=\"1&amp;2\"><w:r><w:t> 中文 &lt;x&gt; "
          "</w:t></w:r></w:p>\n<w:p/></w:body></w:document>",
      "<a>\n<b>\xe4\xb8\xad</b>\n<c>\xff</c></a>",
      "<a>\n\n<w:b/></a>",
      "<!DOCTYPE a><a/>",
      "<a><b></a>",
      "<a/>junk",
      "",
      nested(1001),
  };
  auto outcome = [](const std::function<std::unique_ptr<Element>()>& run) {
    try {
      return "tree " + serialize(*run());
    } catch (const Error& e) {
      return "error " + e.kind() + " " + e.message();
    }
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    std::string whole = outcome([&] { return parse(text, "部件"); });
    for (std::size_t size : {1u, 2u, 3u, 7u, 64u}) {
      SCOPED_TRACE(size);
      std::size_t at = 0;
      auto next = [&]() -> std::string_view {
        std::string_view piece = std::string_view(text).substr(std::min(at, text.size()), size);
        at += size;
        return piece;
      };
      EXPECT_EQ(outcome([&] { return parse_pieces(next, "部件"); }), whole);
    }
  }
}

// Names are shared from a bounded table; past the bound each Name keeps its own copy and
// must behave exactly the same: compare, copy, move, and serialise.
TEST(Xml, NamesBeyondTheSharedTableBehaveTheSame) {
  std::vector<Name> many;
  for (int i = 0; i < 300000; ++i) many.emplace_back("{urn:many}n" + std::to_string(i));
  const Name& late = many.back();
  EXPECT_EQ(late, "{urn:many}n299999");
  Name copy = late;
  EXPECT_EQ(copy, late);
  EXPECT_NE(copy, many.front());
  Name moved = std::move(copy);
  EXPECT_EQ(moved, "{urn:many}n299999");
  EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from name reads as the empty name
  copy = moved;
  EXPECT_EQ(copy.str(), moved.str());
  EXPECT_EQ(Name("{urn:many}n5"), many[5]);  // still found in the table

  Element root(late);
  root.set(many[299998], "v");
  root.append(Name("{urn:many}fresh-child"))->text = "t";
  // Walks find elements by name whether the table holds the name or the element its own copy.
  EXPECT_EQ(root.descendants("{urn:many}fresh-child").size(), 1u);
  EXPECT_EQ(root.find_descendant("{urn:many}fresh-child"), root.child(0));
  EXPECT_EQ(root.iter("{urn:many}n299999").size(), 1u);
  EXPECT_TRUE(root.descendants("{urn:many}never-named").empty());
  // Lookups by a Name: shared names compare by pointer, a name past the table by its text.
  EXPECT_EQ(root.find(Name("{urn:many}fresh-child")), root.child(0));
  EXPECT_EQ(root.findall(Name("{urn:many}fresh-child")).size(), 1u);
  EXPECT_EQ(root.find(many[5]), nullptr);
  EXPECT_EQ(root.get(Name(many[299998].str())), "v");
  EXPECT_TRUE(root.has(many[299998]));
  EXPECT_FALSE(root.has(many[5]));
  EXPECT_EQ(root.get_or(many[5], "none"), "none");
  auto clone = root.clone();
  EXPECT_EQ(serialize(*clone), serialize(root));
  root.append(Name("{urn:many}n5"));
  EXPECT_EQ(root.descendants("{urn:many}n5").size(), 1u);
  EXPECT_EQ(root.find(many[5]), root.child(1));
  EXPECT_EQ(clone->descendants("{urn:many}n5").size(), 0u);
  root.remove(root.child(1));
  EXPECT_EQ(serialize(root),
            "<ns0:n299999 xmlns:ns0=\"urn:many\" ns0:n299998=\"v\"><ns0:fresh-child>t</ns0:fresh-child></ns0:n299999>");
}

// Everything the tree keeps, for comparing two trees exactly.
void dump(const Element& e, std::string& out) {
  out += "<" + e.tag.str() + "|" + e.prefix.str();
  for (const auto& d : e.nsdecls) out += " ns(" + d.prefix + "=" + d.uri + ")";
  for (const auto& a : e.attrs) out += " " + a.name.str() + "|" + a.prefix.str() + "=" + a.value;
  out += ">" + e.text;
  for (std::size_t i = 0; i < e.child_count(); ++i) dump(*e.child(i), out);
  out += "</>" + e.tail + "\x01";
}

// A large text parsed in runs on several threads must give the tree (or the error) of one
// parse, wherever the runs are cut and whatever the markup around the cuts holds.
TEST(Xml, LargeTextParsedInRunsGivesTheWholeParse) {
  auto paper = [](const std::string& head, const std::string& piece, const std::string& odd,
                  const std::string& tail) {
    std::string t = head;
    for (int i = 0; t.size() < 1300000; ++i) {
      t += piece;
      if (i % 997 == 500) t += odd;
    }
    return t + tail;
  };
  const std::string ns = " xmlns:w=\"" + W + "\" xmlns:x=\"urn:x\"";
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document" + ns +
                           "><w:background w:color=\"FFFFFF\"/>\n<w:body>\n ";
  const std::string tail = "<w:sectPr/></w:body>\n<x:after>t</x:after></w:document>\n";
  const std::string p =
      "<w:p w:rsidR=\"00AB\" x:k=\"a&gt;b\"><w:r><w:t xml:space=\"preserve\"> 中文 &amp; text </w:t></w:r></w:p>\n";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"plain paragraphs", paper(head, p, "", tail)},
      {"tables, declarations and quotes with markup characters",
       paper(head, p,
             "<w:tbl><w:tr><w:tc><w:p/><w:p x:q='\"/>'/></w:tc></w:tr></w:tbl>"
             "<y:p xmlns:y=\"urn:y\" xmlns=\"urn:d\"><e a=\"1\"/></y:p>",
             tail)},
      {"comments, CDATA and instructions holding tags",
       paper(head, p, "<!-- <w:p> </w:body> --><![CDATA[</w:p><w:p>]]><?pi <w:p a='>'?>", tail)},
      {"no declaration, unprefixed names", paper("<doc xmlns=\"urn:d\"><body>", "<p a=\"1\">x</p>", "", "</body></doc>")},
      {"a broken tag late in the text", paper(head, p, "", "<w:p><w:r></w:p></w:body></w:document>")},
      {"unbalanced in the middle", paper(head, p, "</w:p>", tail)},
      {"nesting too deep in one run", paper(head, p, nested(1001), tail)},
      {"invalid UTF-8 in a run", paper(head, p, "<w:p><w:t>\xff</w:t></w:p>", tail)},
      {"other encoding declared", paper("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><b>", "<c>\xe9</c>", "", "</b></a>")},
  };
  auto outcome = [](const std::function<std::unique_ptr<Element>()>& run) {
    try {
      std::string out;
      dump(*run(), out);
      return "tree " + out;
    } catch (const Error& e) {
      return "error " + e.kind() + " " + e.message();
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = outcome([&] { return parse(c.text, "部件"); });
    for (unsigned threads : {2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(outcome([&] { return parse(c.text, "部件", threads); }), whole);
    }
  }
}

}  // namespace
}  // namespace velmora::xml
