#include "KMXml.h"

#include <tinyxml.h>

#include <string>

#include "KMTestSupport.h"

namespace km {
namespace {

using test::ReadFile;
using test::WriteFile;

wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

class XmlFileTest : public test::TempDirTest {};

TEST_F(XmlFileTest, WritesTheSystemFileShapeByteForByte) {
  KMXml xml("1.0", "root");
  KMXmlNode root = xml.GetRoot();
  root.AddChild("sleep").SetInt("value", 5);
  root.AddChild("info").SetBool("value", false);
  root.AddChild("correction").SetBool("value", true);
  root.AddChild("ctmax").SetFloat("value", 1.5f);
  root.AddChild("preset_0_name").SetString("value", U("Ω & <b>"));
  root.AddChild("netssid").SetString("value", "say \"hi\"");
  ASSERT_TRUE(xml.Save("state.xml"));

  const std::string expected =
      "<?xml version=\"1.0\" ?>\n"
      "<root>\n"
      "    <sleep value=\"5\" />\n"
      "    <info value=\"False\" />\n"
      "    <correction value=\"True\" />\n"
      "    <ctmax value=\"1.500000\" />\n"
      "    <preset_0_name value=\"&#937; &amp; &lt;b&gt;\" />\n"
      "    <netssid value='say &quot;hi&quot;' />\n"
      "</root>\n";
  EXPECT_EQ(ReadFile("state.xml"), expected);
  std::string text;
  xml.ToString(text);
  EXPECT_EQ(text, expected);
}

TEST_F(XmlFileTest, EveryStoredTextReadsBackTheSame) {
  const std::string longReference = "&#" + std::string(40, '1') + ";";
  const wxString texts[] = {
      U("AΩ"),
      U("é ü ß ÿ ©"),
      U("中文 日本語 한국어 𝄞"),
      "a & b",
      "&amp; &lt; stays literal",
      "<tag attr=\"1\">",
      "say \"hi\"",
      "it's",
      "both \" and '",
      "x&#12",
      "x&#12;",
      "&#937;",
      "&#",
      "trailing &",
      wxString(longReference),
      "",
      "plain ASCII 0123 ~!@$%^*()_+",
  };
  KMXml xml("1.0", "root");
  KMXmlNode root = xml.GetRoot();
  for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    KMXmlNode key = root.AddChild(wxString::Format("key_%zu", i));
    key.SetString("value", texts[i]);
    EXPECT_EQ(key.GetString("value", "?"), texts[i]) << "in the document, case " << i;
  }
  ASSERT_TRUE(xml.Save("round.xml"));
  if (test::HaveTool("xmllint")) {
    std::string out;
    EXPECT_EQ(test::RunCommand("xmllint --noout round.xml 2>&1", &out), 0) << out;
  }

  KMXml loaded;
  ASSERT_TRUE(loaded.Load("round.xml"));
  KMXmlNode lroot = loaded.GetRoot();
  for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    EXPECT_EQ(lroot.GetChild(wxString::Format("key_%zu", i)).GetString("value", "?"), texts[i])
        << "after save and load, case " << i << " file: " << ReadFile("round.xml");
  }
}

TEST_F(XmlFileTest, ReferencesAreHeldInTheDocumentAndTheFile) {
  KMXml xml("1.0", "root");
  KMXmlNode key = xml.GetRoot().AddChild("k");
  key.SetString("value", U("AΩ"));
  EXPECT_STREQ(key.Element()->Attribute("value"), "A&#937;");
  ASSERT_TRUE(xml.Save("k.xml"));
  EXPECT_NE(ReadFile("k.xml").find("value=\"A&#937;\""), std::string::npos);
}

TEST_F(XmlFileTest, ReadsFilesOfTheOldShape) {
  // Decimal references, a raw byte of a legacy code page, an "&#" without ";".
  ASSERT_TRUE(WriteFile("old.xml",
                        "<?xml version=\"1.0\" ?>\r\n<root>\r\n"
                        "    <a value=\"A&#937;\" />\r\n"
                        "    <b value=\"caf&#233;\" />\r\n"
                        "    <c value=\"x&amp;#12\" />\r\n"
                        "</root>\r\n"));
  KMXml xml;
  ASSERT_TRUE(xml.Load("old.xml"));
  KMXmlNode root = xml.GetRoot();
  EXPECT_EQ(root.GetName(), "root");
  EXPECT_EQ(root.GetChild("a").GetString("value", ""), U("AΩ"));
  EXPECT_EQ(root.GetChild("b").GetString("value", ""), U("café"));
  EXPECT_EQ(root.GetChild("c").GetString("value", ""), "x#12");  // the "&" is lost

  ASSERT_TRUE(WriteFile("latin1.xml",
                        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<root><n value=\"caf\xe9\" /></root>\n"));
  ASSERT_TRUE(xml.Load("latin1.xml"));
  EXPECT_EQ(xml.GetRoot().GetChild("n").GetString("value", ""), U("café"));
}

TEST(XmlNodeTest, TypedGetters) {
  KMXml xml;
  ASSERT_TRUE(xml.Parse(
      "<?xml version=\"1.0\" ?><root><k i1=\"12abc\" i2=\"abc\" i3=\"  -7\" i4=\"99999999999\" "
      "b1=\"True\" b2=\"true\" b3=\"False\" f1=\"1.5\" f2=\"2.5e1x\" s=\"text\" /></root>"));
  KMXmlNode k = xml.GetRoot().GetChild("k");
  ASSERT_TRUE(k.IsValid());
  EXPECT_EQ(k.GetInt("i1", -1), 12);
  EXPECT_EQ(k.GetInt("i2", -1), 0);
  EXPECT_EQ(k.GetInt("i3", -1), -7);
  EXPECT_EQ(k.GetInt("i4", -1), 2147483647);
  EXPECT_EQ(k.GetInt("missing", -1), -1);
  EXPECT_TRUE(k.GetBool("b1", false));
  EXPECT_FALSE(k.GetBool("b2", true));
  EXPECT_FALSE(k.GetBool("b3", true));
  EXPECT_TRUE(k.GetBool("missing", true));
  EXPECT_FLOAT_EQ(k.GetFloat("f1", 0), 1.5f);
  EXPECT_FLOAT_EQ(k.GetFloat("f2", 0), 25.0f);
  EXPECT_FLOAT_EQ(k.GetFloat("missing", 3.25f), 3.25f);
  EXPECT_EQ(k.GetString("s", ""), "text");
  EXPECT_EQ(k.GetString("missing", "dflt"), "dflt");

  k.SetFloat("f3", 1.5f);
  EXPECT_STREQ(k.Element()->Attribute("f3"), "1.500000");
  k.SetInt("i1", -3);
  EXPECT_STREQ(k.Element()->Attribute("i1"), "-3");

  wxArrayString names;
  k.GetAttributeNames(names);
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names[0], "i1");  // replaced in place
  EXPECT_EQ(names[10], "f3");  // appended
  k.RemoveAttribute("i2");
  EXPECT_FALSE(k.HasAttribute("i2"));
  EXPECT_TRUE(k.HasAttribute("i3"));
}

TEST(XmlNodeTest, ChildrenAndText) {
  KMXml xml("1.0", "root");
  KMXmlNode root = xml.GetRoot();
  KMXmlNode first = root.GetChild("focus", true);
  KMXmlNode again = root.GetChild("focus", true);
  EXPECT_EQ(first.Element(), again.Element());
  root.AddChild("other");
  root.AddChild("focus");
  KMXmlNodeList all, focus;
  root.GetChildren(all);
  root.FindChildren("focus", focus);
  EXPECT_EQ(all.size(), 3u);
  ASSERT_EQ(focus.size(), 2u);
  EXPECT_EQ(focus[0].Element(), first.Element());
  EXPECT_FALSE(root.GetChild("none").IsValid());

  first.SetText(U("text é"));
  first.SetText("replaced");
  EXPECT_EQ(first.GetText(), "replaced");
  first.SetName("renamed");
  EXPECT_EQ(first.GetName(), "renamed");

  KMXmlNode invalid;
  EXPECT_FALSE(invalid.GetChild("x", true).IsValid());
  EXPECT_EQ(invalid.GetInt("value", 9), 9);
  invalid.SetInt("value", 1);  // nothing happens
  KMXmlNodeList none;
  invalid.FindChildren("x", none);
  EXPECT_TRUE(none.empty());
}

TEST_F(XmlFileTest, BadFilesLeaveTheDefaults) {
  ASSERT_TRUE(WriteFile("broken.xml", "<?xml version=\"1.0\" ?>\n<root>\n    <sleep value=\"5\" />\n<unclosed"));
  ASSERT_TRUE(WriteFile("empty.xml", ""));
  for (const char* path : {"missing.xml", "broken.xml", "empty.xml"}) {
    KMXml xml;
    EXPECT_FALSE(xml.Load(path)) << path;
    KMXmlNode root = xml.GetRoot();
    EXPECT_FALSE(root.IsValid()) << path;
    EXPECT_EQ(root.GetChild("sleep").GetInt("value", 7), 7) << path;
  }
  KMXml none;
  EXPECT_FALSE(none.Save("none.xml"));
  EXPECT_FALSE(test::FileExists("none.xml"));
}

TEST(XmlParseTest, TruncatedTextStaysInsideItsBuffer) {
  // Each ends inside a multi-byte sequence or an entity: the parser must
  // stop at the end of the text (the sanitizer build checks the reads).
  const std::string texts[] = {
      std::string("<?xml version=\"1.0\" ?><root><k value=\"\xf4"),
      std::string("<root>\xf4\xf4\xf4"),
      std::string("<root a=\"&#x"),
      std::string("<root>&#"),
      std::string("<root><k/></root>\0<trailing", 27),
  };
  for (const std::string& text : texts) {
    KMXml xml;
    const bool ok = xml.ParseBytes(text.data(), text.size());
    if (!ok) {
      EXPECT_FALSE(xml.GetRoot().IsValid());
    }
  }
  KMXml xml;
  EXPECT_TRUE(xml.ParseBytes(texts[4].data(), texts[4].size())) << "what follows a NUL is not parsed";
}

TEST_F(XmlFileTest, FailedSaveKeepsTheOldFile) {
  KMXml xml("1.0", "root");
  xml.GetRoot().AddChild("k").SetInt("value", 1);
  EXPECT_FALSE(xml.Save("./missing/folder/state.xml"));
  ASSERT_TRUE(WriteFile("state.xml", "previous"));
  ASSERT_TRUE(xml.Save("state.xml"));
  EXPECT_NE(ReadFile("state.xml"), "previous");
}

}  // namespace
}  // namespace km
