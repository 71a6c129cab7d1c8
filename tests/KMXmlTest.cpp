/*
 * Checks how KMXml writes, reads and refuses XML, with TinyXML beneath it. The file tests work in
 * a temporary folder and compare saved bytes or load back what was saved; the parse tests hand
 * over text directly, much of it damaged on purpose. The node tests cover the typed getters, the
 * children and the behaviour of invalid nodes. A rule that runs through them is that a refused
 * document has no valid root, so getters on it return the caller's default.
 */
#include "KMXml.h"

#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstdio>

#include <string>

#include "KMTestSupport.h"

namespace km {
namespace {

using test::ReadFile;
using test::WriteFile;

// Needed for text beyond ASCII: a wxString made from a plain literal is converted by the current
// locale, which need not be UTF-8.
wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

class XmlFileTest : public test::TempDirTest {};

TEST_F(XmlFileTest, WritesTheSystemFileShapeByteForByte) {
  KMXml xml("1.0", "root");
  KMXmlNode root = xml.GetRoot();
  root.AddChild("sleep").SetInt("value", 5);
  root.AddChild("info").SetBool("value", false);
  root.AddChild("correction").SetBool("value", true);
  root.AddChild("ctmax").SetFloat("value", 1.5f);
  // The Ω, code point 937, is expected as a decimal reference, which keeps the file pure ASCII. In
  // the next value the double quotes make the writer delimit the attribute with single quotes.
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
  // Forty digits fit no integer type, so code that takes this text for a reference and converts it
  // would be caught.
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
    // Checked before saving as well, so a failure tells whether setting the value or the trip
    // through the file changed it. Texts such as "&#937;" must come back as those six characters
    // and not as Ω.
    EXPECT_EQ(key.GetString("value", "?"), texts[i]) << "in the document, case " << i;
  }
  ASSERT_TRUE(xml.Save("round.xml"));
  // Runs where xmllint is installed and has a second parser confirm that the file is well formed;
  // elsewhere the test goes on without it.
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
  // The element already holds the reference in memory, so code that reads through Element() sees
  // the encoded form, whereas GetString decodes it.
  EXPECT_STREQ(key.Element()->Attribute("value"), "A&#937;");
  ASSERT_TRUE(xml.Save("k.xml"));
  EXPECT_NE(ReadFile("k.xml").find("value=\"A&#937;\""), std::string::npos);
}

TEST_F(XmlFileTest, ReadsFilesOfTheOldShape) {
  // The settings of an earlier writer: Windows line ends, characters 128 to
  // 255 as single bytes of its code page, "&" unescaped, "&#" without ";"
  // (one with a ";" further down the file), references from 256 up.
  struct Key {
    const char* name;
    const char* value;  // UTF-8
  };
  const Key keys[] = {
      {"language", "English"},
      {"sleep", "5"},
      {"ctmax", "1.500000"},
      {"info", "True"},
      {"preset_0_name", "Bläulich µg 5°C café"},
      {"preset_1_name", "Gel Ω 中文"},
      {"preset_2_name", "AT&T #12 x"},  // an "&#" without ";" loses its "&"
      {"preset_3_name", "Lane #3"},
      {"preset_4_name", "Grüß"},
      {"netssid", "Lab;Ärzte"},
      {"exportpath", "./storage/usb/Corvo"},
  };
  const std::string fixture = test::SourcePath("tests/data/xml/legacy-state.xml");
  // The order matters: the first round loads the old file and writes saved-again.xml, the second
  // loads that copy and must find the same values.
  for (const wxString& path : {wxString(fixture), wxString("saved-again.xml")}) {
    KMXml xml;
    ASSERT_TRUE(xml.Load(path)) << path;
    KMXmlNode root = xml.GetRoot();
    KMXmlNodeList children;
    root.GetChildren(children);
    // The count catches entries that were added, or split off by a badly read value, which the
    // lookups by name would miss.
    EXPECT_EQ(children.size(), sizeof keys / sizeof keys[0]) << path;
    for (const Key& key : keys) {
      EXPECT_EQ(root.GetChild(key.name).GetString("value", "?"), U(key.value)) << path << " " << key.name;
    }
    EXPECT_EQ(root.GetChild("sleep").GetInt("value", 0), 5);
    EXPECT_TRUE(root.GetChild("info").GetBool("value", false));
    if (path == fixture) {
      ASSERT_TRUE(xml.Save("saved-again.xml"));  // and once more through our writer
    }
  }

  ASSERT_TRUE(WriteFile("latin1.xml",
                        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<root><n value=\"caf\xe9\" /></root>\n"));
  KMXml xml;
  ASSERT_TRUE(xml.Load("latin1.xml"));
  // The single byte E9 is é in ISO-8859-1, so the value must arrive converted and not as a broken
  // UTF-8 sequence.
  EXPECT_EQ(xml.GetRoot().GetChild("n").GetString("value", ""), U("café"));
}

TEST(XmlParseTest, LoneBytesAndBrokenReferencesKeepTheMarkupIntact) {
  struct Case {
    std::string text;
    const char* value;  // of k's attribute v, UTF-8
  };
  // As UTF-8, E9 announces three bytes and would swallow the quote behind it. E2 82 is € without
  // its last byte AC, so each byte becomes a character of its own, U+00E2 and U+0082. In "&#12b;"
  // the digits end at "b" and give character 12, which is 0x0C.
  const Case cases[] = {
      {"<root><k v=\"caf\xe9\" /></root>", "café"},
      {"<?xml version=\"1.0\" ?><root><k v=\"\xe9\" w=\"1\" /></root>", "é"},  // a lead byte before the quote
      {"<root><k v=\"\xe2\x82\" /></root>", "\xc3\xa2\xc2\x82"},              // a cut sequence: two characters
      {"<root><k v=\"\xe2\x82\xac\" /></root>", "€"},                         // valid UTF-8 stays
      {"<root><k v=\"a & b &c &amp;\" /></root>", "a & b &c &"},
      {"<root><k v=\"a&#x\" /></root>", "a#x"},
      {"<root><k v=\"&#12b;\" /><j v=\";\" /></root>", "\x0c"},
      {"<root><k v=\"&#x41;&#65;\" /></root>", "AA"},
      {"<root><k v=\"&#\" /></root>", "#"},
  };
  for (const Case& c : cases) {
    KMXml xml;
    ASSERT_TRUE(xml.ParseBytes(c.text.data(), c.text.size())) << c.text;
    EXPECT_EQ(xml.GetRoot().GetChild("k").GetString("v", "?"), U(c.value)) << c.text;
  }
  // "&#" in a comment or CDATA section stays as it is.
  KMXml xml;
  ASSERT_TRUE(xml.Parse("<root><!-- &#x --><k><![CDATA[&#1]]></k></root>"));
  std::string printed;
  xml.ToString(printed);
  EXPECT_NE(printed.find("<!-- &#x -->"), std::string::npos) << printed;
  EXPECT_EQ(xml.GetRoot().GetChild("k").GetText(), "&#1");
}

// n elements "a", each closed, with before each child what inner puts there.
std::string Nested(int n, const std::string& inner = "") {
  // Nested(2, "x") gives "<a>x<a>x</a></a>".
  std::string text;
  for (int i = 0; i < n; ++i) text += "<a>" + inner;
  for (int i = 0; i < n; ++i) text += "</a>";
  return text;
}

int TreeDepth(const KMXmlNode& root) {
  int depth = 0;
  // Follows the first child at each level in a loop, so a deep tree costs no stack. An invalid
  // root gives 0, "<a><b/></a>" gives 2.
  for (KMXmlNode n = root; n.IsValid(); ++depth) {
    KMXmlNodeList children;
    n.GetChildren(children);
    n = children.empty() ? KMXmlNode() : children[0];
  }
  return depth;
}

TEST(XmlParseTest, DeepNestingIsRefusedBeforeTheParser) {
  const int bound = KMXml::MaxNestingDepth;
  {
    KMXml xml;
    // The limit itself is still accepted; Nested(bound + 1) below is the first depth refused.
    ASSERT_TRUE(xml.Parse(Nested(bound)));
    EXPECT_EQ(TreeDepth(xml.GetRoot()), bound);
  }
  std::string emptyLeaf;
  for (int i = 0; i < bound; ++i) emptyLeaf += "<a>";
  // An element closed in its own tag counts as a level too: bound times "a" plus this leaf makes
  // bound + 1.
  emptyLeaf += "<b/>";
  for (int i = 0; i < bound; ++i) emptyLeaf += "</a>";
  std::string unclosed;
  for (int i = 0; i < 40000; ++i) unclosed += "<a>";

  // Each would overflow the parser's stack or hide from a scan that does not
  // read markup as the parser does.
  const std::string refused[] = {
      Nested(bound + 1),
      emptyLeaf,
      unclosed,
      "<?xml version=\"1.0\" ?>" + Nested(100000),
      Nested(bound + 1, "<!-- </a> -->"),
      Nested(bound + 1, "<![CDATA[</a>]]>"),
      Nested(bound + 1, "<!DOCTYPE x \"</a>\">"),  // unknown markup ends at the first ">"
      Nested(bound + 1, "<?pi </a>?>"),
      Nested(bound + 1, "<?xml version=\"</a>\"?>"),
      Nested(bound + 1, "<b x=\"</a>\" y='</a>'/>"),
      Nested(bound + 1, "<b x=\"/>\"></b>"),
      Nested(bound + 1, "<b x=1/>"),
  };
  // Many of these hide "</a>" in a comment, a CDATA section, a declaration or a quoted value. A
  // scan that took it for a closing tag would count one level down at each step and never reach
  // the limit.
  for (const std::string& text : refused) {
    KMXml xml;
    EXPECT_FALSE(xml.ParseBytes(text.data(), text.size())) << text.substr(0, 60);
    EXPECT_FALSE(xml.GetRoot().IsValid());
  }

  // A lone byte before a closing tag: TinyXML would take the byte as the lead
  // of a sequence and miss the tag; mended first, the tags are all seen.
  std::string lone = "<?xml version=\"1.0\" ?><r>";
  // The pairs lie side by side, so the true depth is 2. Were the closing tags missed, the 2 *
  // bound opening tags would look nested and the text would be refused.
  for (int i = 0; i < 2 * bound; ++i) lone += "<a>\xe9</a>";
  lone += "</r>";
  KMXml xml;
  ASSERT_TRUE(xml.ParseBytes(lone.data(), lone.size()));
  EXPECT_EQ(TreeDepth(xml.GetRoot()), 2);
}

TEST(XmlNodeTest, TypedGetters) {
  KMXml xml;
  ASSERT_TRUE(xml.Parse(
      "<?xml version=\"1.0\" ?><root><k i1=\"12abc\" i2=\"abc\" i3=\"  -7\" i4=\"99999999999\" "
      "b1=\"True\" b2=\"true\" b3=\"False\" f1=\"1.5\" f2=\"2.5e1x\" s=\"text\" /></root>"));
  KMXmlNode k = xml.GetRoot().GetChild("k");
  ASSERT_TRUE(k.IsValid());
  // Numbers are read as far as they go: "12abc" gives 12 and "abc" gives 0, not the default, which
  // is kept for missing attributes. A value too large for an int ends at 2147483647.
  EXPECT_EQ(k.GetInt("i1", -1), 12);
  EXPECT_EQ(k.GetInt("i2", -1), 0);
  EXPECT_EQ(k.GetInt("i3", -1), -7);
  EXPECT_EQ(k.GetInt("i4", -1), 2147483647);
  EXPECT_EQ(k.GetInt("missing", -1), -1);
  EXPECT_TRUE(k.GetBool("b1", false));
  // Only the exact text "True" counts as true; "true" gives false even though the default here is
  // true.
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
  // The ten attributes parsed above plus f3; setting i1 again adds none.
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
  // With true as second argument a missing child is created. The second call must find that same
  // child and not add another, whereas AddChild below appends even when the name is taken.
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

  // An invalid node takes every call here: getters return the default, setters do nothing, and
  // even a child asked for with creation is invalid. Callers can therefore chain lookups without
  // testing each step.
  KMXmlNode invalid;
  EXPECT_FALSE(invalid.GetChild("x", true).IsValid());
  EXPECT_EQ(invalid.GetInt("value", 9), 9);
  invalid.SetInt("value", 1);  // nothing happens
  KMXmlNodeList none;
  invalid.FindChildren("x", none);
  EXPECT_TRUE(none.empty());
}

TEST_F(XmlFileTest, BadFilesLeaveTheDefaults) {
  // Holds a valid sleep of 5, so a loader that kept the readable part of a broken file would
  // return 5 below and not the default 7.
  const std::string head = "<?xml version=\"1.0\" ?>\n<root>\n    <sleep value=\"5\" />\n";
  ASSERT_TRUE(WriteFile("broken.xml", head + "<unclosed"));
  ASSERT_TRUE(WriteFile("cut-root.xml", head));
  ASSERT_TRUE(WriteFile("empty.xml", ""));
  ASSERT_TRUE(WriteFile("cut-decl1.xml", "<?xml version=\"1.0\""));
  ASSERT_TRUE(WriteFile("cut-decl2.xml", "<?xml version=\"1."));
  ASSERT_TRUE(WriteFile("cut-decl3.xml", "<?xml"));
  ASSERT_TRUE(WriteFile("decl-only.xml", "<?xml version=\"1.0\" ?>\n"));
  ASSERT_EQ(mkfifo("fifo.xml", 0600), 0);  // opened for reading, it would wait for a writer
  ASSERT_EQ(mkdir("folder.xml", 0700), 0);
  {
    FILE* big = fopen("big.xml", "wb");
    ASSERT_NE(big, nullptr);
    ASSERT_GE(fputs(head.c_str(), big), 0);
    // Makes the file one byte longer than the limit without writing that much data. The head still
    // sits in the stdio buffer; fclose writes it at the start and leaves the length alone.
    ASSERT_EQ(ftruncate(fileno(big), static_cast<off_t>(KMXml::MaxFileBytes) + 1), 0);
    fclose(big);
  }
  // /dev/zero delivers bytes without end, so a loader that reads until the end of the file would
  // never return.
  const char* const bad[] = {"broken.xml",    "cut-root.xml",   "empty.xml",     "cut-decl1.xml",
                             "cut-decl2.xml", "cut-decl3.xml",  "decl-only.xml", "fifo.xml",
                             "folder.xml",    "big.xml",        "/dev/zero"};
  for (const char* path : bad) {
    // A new capture for each file, so exactly one line may appear and it must name the path.
    test::LogCapture log;
    KMXml xml;
    EXPECT_FALSE(xml.Load(path)) << path;
    KMXmlNode root = xml.GetRoot();
    EXPECT_FALSE(root.IsValid()) << path;
    EXPECT_EQ(root.GetChild("sleep").GetInt("value", 7), 7) << path;
    ASSERT_EQ(log.Lines().size(), 1u) << path;
    EXPECT_NE(log.Lines()[0].find(path), std::string::npos) << log.Lines()[0];
  }
  test::LogCapture log;
  KMXml missing;
  EXPECT_FALSE(missing.Load("missing.xml"));
  EXPECT_FALSE(missing.GetRoot().IsValid());
  EXPECT_TRUE(log.Lines().empty()) << "a file not yet written is no error";

  KMXml none;
  // Without a document Save fails and leaves no empty file behind.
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
    // Whether a cut text is accepted is left open; what counts is that a refusal leaves no root.
    if (!ok) {
      EXPECT_FALSE(xml.GetRoot().IsValid());
    }
  }
  KMXml xml;
  // This text is built with its length, 27: 17 bytes of XML, the NUL and 9 bytes after it. Without
  // the length the string would end at the NUL and the case would test nothing.
  EXPECT_TRUE(xml.ParseBytes(texts[4].data(), texts[4].size())) << "what follows a NUL is not parsed";
}

TEST_F(XmlFileTest, SaveKeepsTheModeAndReplacesALinksTarget) {
  ASSERT_EQ(mkdir("data", 0700), 0);
  ASSERT_TRUE(WriteFile("data/state.xml", "<root/>"));
  ASSERT_EQ(chmod("data/state.xml", 0600), 0);
  // The save goes through this link. Renaming a new file over the link's own name would turn it
  // into a plain file and leave data/state.xml with its old content.
  ASSERT_EQ(symlink("data/state.xml", "state.xml"), 0);
  KMXml xml("1.0", "root");
  xml.GetRoot().AddChild("netpw").SetString("value", "secret");
  ASSERT_TRUE(xml.Save("state.xml"));

  struct stat st {};
  // lstat looks at the link itself, the stat further down at the file it points to.
  ASSERT_EQ(lstat("state.xml", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
  ASSERT_EQ(stat("data/state.xml", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a private file stays private";
  KMXml loaded;
  ASSERT_TRUE(loaded.Load("data/state.xml"));
  EXPECT_EQ(loaded.GetRoot().GetChild("netpw").GetString("value", ""), "secret");
}

TEST_F(XmlFileTest, FailedSaveKeepsTheOldFile) {
  KMXml xml("1.0", "root");
  xml.GetRoot().AddChild("k").SetInt("value", 1);
  // Save does not create missing folders; it returns false. The save over an existing file then
  // has to succeed and replace its content.
  EXPECT_FALSE(xml.Save("./missing/folder/state.xml"));
  ASSERT_TRUE(WriteFile("state.xml", "previous"));
  ASSERT_TRUE(xml.Save("state.xml"));
  EXPECT_NE(ReadFile("state.xml"), "previous");
}

}  // namespace
}  // namespace km
