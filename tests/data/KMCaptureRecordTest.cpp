/*
 * Checks how a capture record gets its file name, is written to an XML file and is read back. The
 * tests fill a record, call SaveXml or LoadXml on it and compare field by field through the text
 * that Describe builds. The date and number, or fileStem when it is set, decide which file is
 * used, so a record must carry one or the other before it is loaded or saved. The fixture creates
 * the data folder first, because the paths in the tests are relative to the current directory.
 */
#include "data/KMCaptureRecord.h"

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "KMDefine.h"
#include "KMTestSupport.h"

namespace km {
namespace {

using test::ReadFile;
using test::WriteFile;

// Names the encoding of the bytes, so the non-ASCII literals below do not depend on the conversion
// of the current locale, which one of the tests changes.
wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

// Every stored and unstored field, for comparisons and messages.
std::string Describe(const KMCaptureRecord& r) {
  // Nine significant digits tell any two different floats apart, so equal texts mean equal ctmin
  // and ctmax. The group enters only as null or not null, since its address would differ from run
  // to run.
  return std::string(r.name.utf8_str()) +
         FormatCLocale("|%d-%d-%d %d:%d:%d #%d|exp %d filter %d ", r.year, r.month, r.day, r.hour,
                       r.minute, r.second, r.number, r.exptime, r.filter) +
         std::string(r.sfilter.utf8_str()) +
         FormatCLocale("|iris %d focus %d zoom %d light %d|inv %d auto %d ct %.9g %.9g|group %d sel %d",
                       r.iris, r.focus, r.zoom, r.light, r.invert, r.ctauto, r.ctmin, r.ctmax,
                       r.group != nullptr, r.selected);
}

using test::Dated;

class CaptureRecordTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    // The base class goes first: the folder below is a relative path and depends on the current
    // directory that the base leaves.
    TempDirTest::SetUp();
    ASSERT_TRUE(MakeFolderPath("./storage/sd/data", 0777));
  }
  // A record file of 5 March 2017, number 1, with the given elements.
  static void WriteRecordFile(const std::string& elements) {
    // The file name is fixed, so a test reads it back with Dated(2017, 3, 5, 1). ASSERT_TRUE
    // returns from this helper only; the calling test goes on after a failed write.
    ASSERT_TRUE(WriteFile("./storage/sd/data/20170305001.xml",
                          "<?xml version=\"1.0\" ?>\n<root>\n" + elements + "</root>\n"));
  }
  // Evaluates the expression with xmllint, a reader independent of LoadXml, so a mistake shared by
  // SaveXml and LoadXml still shows. The expression stands between single quotes for the shell and
  // must hold none itself.
  static std::string Xpath(const std::string& expression, const std::string& file) {
    std::string out;
    EXPECT_EQ(test::RunCommand("xmllint --xpath '" + expression + "' " + file + " 2>&1", &out), 0) << out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
};

TEST(CaptureRecordNames, StemAndFileStemFromDateAndNumber) {
  struct Case {
    uint16_t year;
    uint8_t month, day;
    uint16_t number;
    const char* stem;
  };
  // The year is padded to four digits, month and day to two and the number to at least three: 5
  // March 2017 with number 7 gives 20170305007. Nothing is cut when the number needs more room.
  const Case cases[] = {
      {2017, 3, 5, 7, "20170305007"},
      {2099, 12, 31, 999, "20991231999"},
      {2017, 1, 1, 1000, "201701011000"},  // a fourth digit makes the name longer
      {0, 0, 0, 0, "00000000000"},
  };
  for (const Case& c : cases) {
    const KMCaptureRecord r = Dated(c.year, c.month, c.day, c.number);
    EXPECT_EQ(r.GetStemName(), c.stem);
    EXPECT_EQ(r.GetFileStem(), wxString("./storage/sd/data/") + c.stem);
  }
}

// With a decimal comma in force, locale-dependent formatting would write 0,123457, and a reader in
// another locale would stop at the comma. The name and sfilter hold &, < and >, which have to be
// escaped in an attribute.
TEST_F(CaptureRecordTest, EveryStoredFieldRoundTripsUnderACommaDecimalLocale) {
  test::ScopedCommaLocale comma;
  ASSERT_TRUE(comma.Ok());
  KMCaptureRecord r = Dated(2023, 12, 31, 999);
  r.name = U("螢光凝膠 & Co 20231231999H");
  r.hour = 23;
  r.minute = 59;
  r.second = 58;
  r.exptime = 23;
  r.filter = 5;
  r.sfilter = U("濾鏡 <590nm>");
  r.iris = 1234;
  r.focus = -56;
  r.zoom = 99;
  r.light = 12;
  r.invert = true;
  r.ctauto = false;
  r.ctmin = 0.1234567f;
  r.ctmax = 0.98765432f;
  ASSERT_TRUE(r.SaveXml());
  const std::string file = "./storage/sd/data/20231231999.xml";

  // Only the date and number are given, since they lead LoadXml to the file; the other fields have
  // to come from it.
  KMCaptureRecord back = Dated(2023, 12, 31, 999);
  ASSERT_TRUE(back.LoadXml());
  KMCaptureRecord expected = r;
  // 0.1234567 is rounded up to 0.123457 and 0.98765432 down to 0.987654, so the loaded record is
  // compared with these values and not with the ones saved.
  expected.ctmin = 0.123457f;  // six decimals in the file
  expected.ctmax = 0.987654f;
  EXPECT_EQ(Describe(back), Describe(expected));

  // Written whole: nothing but the record file is left in the folder.
  wxArrayString files, folders;
  ListFolder("./storage/sd/data", files, folders);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], "20231231999.xml");

  ASSERT_TRUE(test::HaveTool("xmllint"));
  std::string out;
  ASSERT_EQ(test::RunCommand("xmllint --noout " + file + " 2>&1", &out), 0) << out;
  // 19 elements in order, zoom before focus.
  const std::string all = Xpath("/root/*", file);
  std::vector<std::string> names;
  // Matches a lower-case name right after < and followed by a space, which is an opening tag with
  // an attribute. Closing tags have a slash there and are not counted a second time.
  const std::regex element("<([a-z]+) ");
  for (auto it = std::sregex_iterator(all.begin(), all.end(), element); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  const std::vector<std::string> order = {"name",   "year",   "month",  "day",   "hour",  "minute", "second",
                                          "number", "exptime", "invert", "ctmin", "ctmax", "ctauto", "filter",
                                          "sfilter", "iris",  "zoom",   "focus", "light"};
  EXPECT_EQ(names, order);
  EXPECT_EQ(Xpath("string(/root/name/@value)", file), "螢光凝膠 & Co 20231231999H");
  EXPECT_EQ(Xpath("string(/root/sfilter/@value)", file), "濾鏡 <590nm>");
  EXPECT_EQ(Xpath("string(/root/ctmin/@value)", file), "0.123457");
  EXPECT_EQ(Xpath("string(/root/ctmax/@value)", file), "0.987654");
  EXPECT_EQ(Xpath("string(/root/invert/@value)", file), "True");
  EXPECT_EQ(Xpath("string(/root/ctauto/@value)", file), "False");
}

TEST_F(CaptureRecordTest, MissingKeysTakeTheirReadDefaultsNotTheNewRecordsValues) {
  // A new record starts with exptime 5, ctauto true, ctmax 1 and the lens
  // fields at 0; a file lacking those keys reads exptime 0, ctauto false
  // and ctmax 0, and light 14. An element without its attribute counts as
  // missing.
  const KMCaptureRecord fresh;
  EXPECT_EQ(Describe(fresh), "|0-0-0 0:0:0 #0|exp 5 filter 0 |iris 0 focus 0 zoom 0 light 14|"
                             "inv 0 auto 1 ct 0 1|group 0 sel 0");
  WriteRecordFile(
      "<year value=\"2017\" /><month value=\"3\" /><day value=\"5\" /><number value=\"1\" />"
      "<light /><ctmax other=\"0.5\" />");
  // The fields are filled with values that differ from the read defaults, so one that LoadXml left
  // alone would show up as 7, 9 or "old".
  KMCaptureRecord r = Dated(2017, 3, 5, 1);
  r.name = "old";
  r.hour = r.minute = r.second = 9;
  r.exptime = r.filter = r.iris = r.focus = r.zoom = r.light = 7;
  r.sfilter = "old";
  r.invert = true;
  r.ctmin = 0.25f;
  ASSERT_TRUE(r.LoadXml());
  EXPECT_EQ(Describe(r), "|2017-3-5 0:0:0 #1|exp 0 filter 0 |iris 0 focus 0 zoom 0 light 14|"
                         "inv 0 auto 0 ct 0 0|group 0 sel 0");
}

TEST_F(CaptureRecordTest, ValuesAreReadAsTheirTypeAndCutToTheFieldWidth) {
  struct Case {
    const char* element;
    std::function<bool(const KMCaptureRecord&)> holds;
  };
  // Whole numbers keep their low bits: 300 - 256 = 44 for a month, 70000 - 65536 = 4464 for a
  // number, and -1 becomes 255. Text after leading digits is ignored, and text without any reads
  // as 0. A boolean is true only in the spelling "True" that SaveXml writes.
  const Case cases[] = {
      {"<month value=\"300\" />", [](const KMCaptureRecord& r) { return r.month == 44; }},
      {"<year value=\"2017x\" />", [](const KMCaptureRecord& r) { return r.year == 2017; }},
      {"<number value=\"70000\" />", [](const KMCaptureRecord& r) { return r.number == 4464; }},
      {"<second value=\"-1\" />", [](const KMCaptureRecord& r) { return r.second == 255; }},
      {"<day value=\"abc\" />", [](const KMCaptureRecord& r) { return r.day == 0; }},
      {"<exptime value=\"12min\" />", [](const KMCaptureRecord& r) { return r.exptime == 12; }},
      {"<iris value=\"-40\" />", [](const KMCaptureRecord& r) { return r.iris == -40; }},
      {"<ctauto value=\"true\" />", [](const KMCaptureRecord& r) { return !r.ctauto; }},
      {"<invert value=\"True\" />", [](const KMCaptureRecord& r) { return r.invert; }},
      {"<ctmax value=\"0,75\" />", [](const KMCaptureRecord& r) { return r.ctmax == 0.0f; }},
      {"<ctmin value=\"0.5\" />", [](const KMCaptureRecord& r) { return r.ctmin == 0.5f; }},
      {"<name value=\"&#34722;&#937; &amp; x\" />",
       [](const KMCaptureRecord& r) { return r.name == U("螢Ω & x"); }},
      // The file's own date wins over its name.
      {"<year value=\"2018\" /><month value=\"7\" />",
       [](const KMCaptureRecord& r) { return r.year == 2018 && r.month == 7 && r.day == 0; }},
  };
  for (const Case& c : cases) {
    // Each file holds just the elements of its case, so the other keys are missing. That is why
    // the last case expects day 0 although the record was prepared with day 5.
    WriteRecordFile(c.element);
    KMCaptureRecord r = Dated(2017, 3, 5, 1);
    ASSERT_TRUE(r.LoadXml()) << c.element;
    EXPECT_TRUE(c.holds(r)) << c.element << " gave " << Describe(r);
  }
}

// LoadXml must not change a field before it knows that the file has a root element; a caller can
// then go on with the record it had.
TEST_F(CaptureRecordTest, AFileThatIsNoRecordLeavesTheRecordAsItWas) {
  const char* const files[] = {
      nullptr,  // no file at all
      "",
      "<root><year value=\"2018\"",
      "not xml at all",
      "<?xml version=\"1.0\" ?>\n<!-- no root element -->\n",
  };
  const std::string path = "./storage/sd/data/20170305001.xml";
  for (const char* bytes : files) {
    if (bytes) {
      ASSERT_TRUE(WriteFile(path, bytes));
    } else {
      remove(path.c_str());
    }
    KMCaptureRecord r = Dated(2017, 3, 5, 1);
    r.name = "kept";
    r.exptime = 11;
    r.ctmax = 0.5f;
    // Taken before the load, so the comparison covers all the fields Describe prints and not just
    // the three set here.
    const std::string before = Describe(r);
    EXPECT_FALSE(r.LoadXml()) << (bytes ? bytes : "(missing)");
    EXPECT_EQ(Describe(r), before);
  }
}

TEST_F(CaptureRecordTest, ARecordNamingAnotherCaptureRewritesOnlyItsOwnFile) {
  // The record file of capture 001 says it is number 2: writing it back must
  // not overwrite the record of capture 002.
  ASSERT_TRUE(WriteFile("storage/sd/data/20170305002.xml", "other capture"));
  KMCaptureRecord record;
  record.year = 2017;
  record.month = 3;
  record.day = 5;
  record.number = 2;
  // A set fileStem takes precedence over the stem built from date and number, which would be
  // 20170305002 here.
  record.fileStem = "20170305001";
  record.name = "renamed";
  ASSERT_TRUE(record.SaveXml());
  EXPECT_EQ(ReadFile("storage/sd/data/20170305002.xml"), "other capture");
  EXPECT_NE(ReadFile("storage/sd/data/20170305001.xml").find("renamed"), std::string::npos);
  // Date and number stay 0 in this record, so the load can succeed only through fileStem.
  KMCaptureRecord again;
  again.fileStem = "20170305001";
  ASSERT_TRUE(again.LoadXml());
  EXPECT_EQ(again.name, "renamed");
}

TEST_F(CaptureRecordTest, AFailedWriteIsLoggedAndReported) {
  test::LogCapture log;
  // Without its folder the file cannot be created, which makes the write fail whatever rights the
  // test runs with.
  test::RunCommand("rm -rf ./storage/sd/data");
  const KMCaptureRecord r = Dated(2017, 3, 6, 1);
  EXPECT_FALSE(r.SaveXml());
  EXPECT_TRUE(log.Contains("Record file ./storage/sd/data/20170306001.xml not written"));
  EXPECT_FALSE(test::FileExists("./storage/sd/data/20170306001.xml"));
}

}  // namespace
}  // namespace km
