/*
 * Checks how caption files in UTF-16LE become key and value pairs, how captions are looked up, and
 * how the language setting selects a file. Small files written by the tests pin down the parsing
 * rules of Load, and the getters then read from the loaded pairs. LangTable.def supplies the list
 * of getters, against which the files written by the build are checked. LoadLang ties the parts
 * together: it reads g_iLang, loads the matching file and leaves the table in g_pCurrentLang.
 */
#include "data/KMLang.h"

#include <string>
#include <utility>
#include <vector>

#include "KMDefine.h"
#include "KMTestSupport.h"
#include "data/KMState.h"

namespace km {
namespace {

using test::ReadFile;
using test::WriteFile;

// Literals beyond ASCII go through here because wxString would convert a plain char string by the
// current locale.
wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

void AppendUnit(std::string& bytes, uint32_t unit) {
  bytes += static_cast<char>(unit & 0xFF);
  bytes += static_cast<char>(unit >> 8);
}

// UTF-8 text as UTF-16LE bytes, without a byte-order mark.
std::string Utf16(const std::string& utf8) {
  std::string bytes;
  for (wxUniChar c : wxString::FromUTF8(utf8.data(), utf8.size())) {
    const uint32_t cp = c.GetValue();
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction; its upper ten bits 0x3D give 0xD83D and its
      // lower ten bits 0x200 give 0xDE00.
      AppendUnit(bytes, 0xD800 + ((cp - 0x10000) >> 10));
      AppendUnit(bytes, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      AppendUnit(bytes, cp);
    }
  }
  return bytes;
}

const std::string Bom = "\xFF\xFE";

using Pairs = std::vector<std::pair<wxString, wxString>>;

Pairs PairsOf(const KMLang& lang) {
  Pairs out;
  for (const KMLangPair& p : lang.pairs) out.emplace_back(p.key, p.value);
  return out;
}

class LangFileTest : public test::TempDirTest {};

// The key ends at the first '=' and the value starts after the last one; the value then loses its
// first and last unit, whatever they are. So K="ab=cd" leaves cd" after the last '=' and d after
// the cut, and a value of fewer than two units becomes empty. The first unit of the file is
// dropped even if it is no byte-order mark. A line counts only once a CR or LF ends it.
TEST_F(LangFileTest, LoaderCases) {
  // Of the 1000 units kept from the long line, K=" takes 3 and leaves 997 for the x's; the last of
  // these is cut as if it were the closing quote, which gives 996.
  const std::string cut(1200, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    Pairs pairs;
  };
  const Case cases[] = {
      {"BOM and CR LF", Bom + Utf16("A=\"1\"\r\nB=\"two words\"\r\n"), {{"A", "1"}, {"B", "two words"}}},
      {"no BOM: the first character is lost", Utf16("Key=\"v\"\r\n"), {{"ey", "v"}}},
      {"LF only", Bom + Utf16("A=\"1\"\nB=\"2\"\n"), {{"A", "1"}, {"B", "2"}}},
      {"CR only", Bom + Utf16("A=\"1\"\rB=\"2\"\r"), {{"A", "1"}, {"B", "2"}}},
      {"empty lines", Bom + Utf16("\r\n\r\nA=\"1\"\r\n\n\n"), {{"A", "1"}}},
      {"\\n in the value, not in the key", Bom + Utf16("K\\n=\"two\\nlines\\x\"\r\n"),
       {{"K\\n", "two\nlines\\x"}}},
      {"the value after the last '='", Bom + Utf16("K=\"ab=cd\"\r\n"), {{"K", "d"}}},
      {"spaces around '=' stay", Bom + Utf16("K = \"v\"\r\n"), {{"K ", "\"v"}}},
      {"values of fewer than two units", Bom + Utf16("A=\r\nB=x\r\nC=\"\"\r\n"), {{"A", ""}, {"B", ""}, {"C", ""}}},
      {"duplicates give two pairs", Bom + Utf16("K=\"first\"\r\nK=\"second\"\r\n"),
       {{"K", "first"}, {"K", "second"}}},
      {"an unterminated last line", Bom + Utf16("A=\"1\"\r\nB=\"2\""), {{"A", "1"}}},
      {"a surrogate pair is one character", Bom + Utf16("K=\"\xF0\x9F\x98\x80 \xE4\xB8\xAD\"\r\n"),
       {{"K", U("\xF0\x9F\x98\x80 \xE4\xB8\xAD")}}},
      {"a lone surrogate", Bom + Utf16("K=\"") + std::string("\x00\xD8", 2) + Utf16("\"\r\n"), {{"K", U("\xEF\xBF\xBD")}}},
      {"an odd last byte is ignored", Bom + Utf16("A=\"1\"\r\n") + "\x0A", {{"A", "1"}}},
      {"an odd byte does not end a line", Bom + Utf16("A=\"1\"") + "\x0A", {}},
      {"a 0 unit ends the text", Bom + Utf16("A=\"1\"\r\n") + std::string(2, '\0') + Utf16("B=\"2\"\r\n"),
       {{"A", "1"}}},
      {"a line without '=' is skipped", Bom + Utf16("A=\"1\"\r\nno entry\r\nB=\"2\"\r\n"),
       {{"A", "1"}, {"B", "2"}}},
      {"a line is cut at 1000 units", Bom + Utf16("K=\"" + cut + "\"\r\nB=\"2\"\r\n"),
       {{"K", wxString(996, 'x')}, {"B", "2"}}},
      {"an empty file", "", {}},
      {"a single unit", Bom, {}},
      {"a single byte", "\xFF", {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFile("case.inf", c.bytes));
    KMLang lang;
    // Must be gone after Load, which replaces the pairs instead of adding to them.
    lang.pairs.push_back({"stale", "pair"});
    // True means that the file could be opened, even when it is empty or holds no valid line.
    EXPECT_TRUE(lang.Load("case.inf")) << c.what;
    EXPECT_EQ(PairsOf(lang), c.pairs) << c.what;
  }
}

TEST_F(LangFileTest, LookupIsExactAndTakesTheFirstPair) {
  ASSERT_TRUE(WriteFile("x.inf", Bom + Utf16("Base_OK=\"OK\"\r\nK=\"first\"\r\nK=\"second\"\r\nS =\"s\"\r\n")));
  KMLang lang;
  ASSERT_TRUE(lang.Load("x.inf"));
  EXPECT_EQ(lang.Lookup("Base_OK"), "OK");
  EXPECT_EQ(lang.GetBase_OK(), "OK");
  EXPECT_EQ(lang.Lookup("base_ok"), "");
  EXPECT_EQ(lang.Lookup("K"), "first");
  EXPECT_EQ(lang.Lookup("S"), "");
  EXPECT_EQ(lang.Lookup("S "), "s");
  EXPECT_EQ(lang.GetBase_Cancel(), "");

  struct Case {
    wxString a, b;
    bool equal;
  };
  // The row with the embedded NUL fails if the comparison stops at the NUL, as C string functions
  // do.
  const Case cases[] = {
      {"", "", true},       {"Base_OK", "Base_OK", true}, {"Base_OK", "Base_Ok", false},
      {"Base", "Base_OK", false}, {wxString("a\0b", 3), "a", false}, {U("中"), U("中"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(StringEquals(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST_F(LangFileTest, NamedAfterThePathAndEmptyWhenTheFileCannotBeOpened) {
  ASSERT_TRUE(MakeFolderPath("./res/pie", 0777));
  ASSERT_TRUE(WriteFile("./res/pie/English.inf", Bom + Utf16("A=\"1\"\r\n")));
  KMLang lang;
  ASSERT_TRUE(lang.Load("./res/pie/English.inf"));
  EXPECT_EQ(lang.name, "English.inf");
  ASSERT_EQ(lang.pairs.size(), 1u);

  test::LogCapture log;
  // A failed Load empties the pairs but keeps the earlier name, so the name alone does not tell
  // whether captions are loaded.
  EXPECT_FALSE(lang.Load("./res/pie/Klingon.inf"));
  EXPECT_TRUE(lang.pairs.empty());
  EXPECT_EQ(lang.name, "English.inf");
  EXPECT_TRUE(log.Contains("./res/pie/Klingon.inf"));
}

TEST(LangTablesTest, EveryTableJoinsTheListUntilItIsDestroyed) {
  // The list may already hold a table, since the one LoadLang creates stays in it after the call.
  // The test therefore counts from the present size.
  const size_t before = LangTables().size();
  {
    KMLang a;
    KMLang b;
    ASSERT_EQ(LangTables().size(), before + 2);
    EXPECT_EQ(LangTables()[before], &a);
    EXPECT_EQ(LangTables()[before + 1], &b);
  }
  EXPECT_EQ(LangTables().size(), before);
}

// The keys of the getters, in their order, as the screens name them.
const char* const GetterKeys[] = {
    "Base_AppName", "Base_Yes", "Base_No", "Login", "Login_New", "Login_Edit", "Login_Delete",
    "Login_Remind", "Login_UserName", "Login_UserPassword", "Login_ErrorPassword", "Login_Waiting",
    "Login_SetPassword", "Main_Menu", "Main_User", "Main_LogOut", "Main_LogOut_Remind",
    "Main_ImageViewer", "Main_Setting", "Capture_Base_Start", "Capture_Base_Stop",
    "Capture_Base_CustomizingTools", "Capture_Base_Sensitivity", "Capture_Base_HR", "Capture_Base_STD",
    "Capture_Base_HS", "Capture_Base_UHS", "Capture_Base_InvertedImage", "Capture_Base_MarkerImage",
    "Capture_Base_ElapsedTime", "Capture_Base_Status", "Capture_Base_ExposureTime",
    "Capture_Base_NoneLight", "Capture_Base_NumberCapturing", "Capture_Base_Times", "Capture_Base_Hour",
    "Capture_Base_Minute", "Capture_Base_Day", "Capture_Base_Light", "Capture_Base_ImageOptimization",
    "Capture_Base_Auto", "Capture_Base_Save", "Capture_Base_Print", "Capture_Tool_Focus",
    "Capture_Tool_IRIS", "Capture_Tool_Filter", "Capture_Tool_Color", "Capture_Tool_Saturation",
    "Capture_Tool_Grid", "Capture_Tool_Invert", "Capture_Menu_Chemi", "Capture_Menu_Chemi_Auto",
    "Capture_Menu_Chemi_AutoMode", "Capture_Menu_Chemi_Sum", "Capture_Menu_Chemi_SumMode",
    "Capture_Menu_Chemi_AutoSum", "Capture_Menu_Chemi_ConstantExposureTime",
    "Capture_Menu_Chemi_MultiExposureTime", "Capture_Menu_Chemi_Advance", "Capture_Menu_Chemi_Single",
    "Capture_Menu_Chemi_SingleMode", "Capture_Menu_Chemi_Repeat", "Capture_Menu_Chemi_RepeatMode",
    "Capture_Menu_Chemi_Interval", "Capture_Menu_Chemi_IntervalMode", "Capture_Menu_Chemi_IntervalTime",
    "Capture_Menu_Chemi_TotalTime", "Capture_Chemi_Tool_Back", "Capture_Menu_Fluor",
    "Capture_Menu_Colorimetry", "ImageView_Export", "ImageView_View", "ImageView_Merge",
    "ImageView_Rename", "Setting_None_Filter", "Setting_Print_CaptureInformation", "Setting_CaptureMode",
    "Setting_BinningSetting", "Setting_TimeDate", "Setting_Clock", "Setting_Year_Month_Day",
    "Setting_Hour_Minute_Second", "Setting_ResetTo00s", "Setting_SaveSetting", "Setting_SaveAllImages",
    "Setting_SaveOnlyTheLastImage", "Setting_AutoExposure", "Setting_SavePrecapturedImage",
    "Setting_FileFormat", "Setting_About", "Setting_AdministratorOnly", "Setting_DarkImage",
    "Setting_Import", "Setting_Capture", "Setting_Binning", "Setting_FlatField",
    "Setting_CreateStage_1Table", "Setting_CreateStage_2Table", "Setting_CreateStage_3Table",
    "Setting_CreateStage_1_FocusValue", "Setting_CreateStage_2_FocusValue",
    "Setting_CreateStage_3_FocusValue", "Setting_Stage", "Setting_FocusPosition", "Setting_Distortion",
    "Setting_Correction", "Setting_FlatField_Correction", "Setting_Chemilumi_Correction",
    "Setting_Fluorescence_Correction", "Setting_Colorimetric_Correction", "Setting_Distortion_Correction",
    "Setting_Dark_Subtraction", "Setting_Except_1min", "Setting_Noise_Filtering", "Setting_Except_20s",
    "Setting_Disable_All_Corrections", "Setting_Default_Setting", "Setting_Pre_Capturing_Time",
    "Setting_Network", "Setting_DHCP", "Setting_STATIC", "Setting_Address", "Setting_Mask",
    "Setting_Gateway", "Setting_Update", "Setting_Camera", "Setting_IO_Board", "Setting_Software",
    "Setting_Model", "Setting_SerialNo", "Setting_OS", "Setting_IP_Adress", "Setting_Software_Version",
    "Setting_Camera_Version", "Setting_Firmware", "Setting_Hardware", "Setting_IO_Board_Version",
    "Setting_Hardware_ID", "Setting_Model_ID", "KMDMsgOK_Input_Value", "KMDMsgOK_Input_Letters",
    "KMDMsgOK_Input_UserName", "KMDMsgOK_Same_UserName", "Base_OK", "Base_Cancel", "KMCapture_Setting",
    "KMCapture_AutoExposure", "KMCapture_ContinuousCapture", "KMCapture_Capture", "KMCapture_ZoomOut",
    "KMCapture_ZoomIn", "KMCapture_Light", "KMImage_Save", "KMImage_Print", "KMImage_Delete",
    "KMImage_DeleteAll", "KMImage_Invert", "KMImage_Rename", "KMImage_FileName", "KMSetting_BitDepth",
    "KMSetting_SaveFormat", "KMSetting_Others", "KMSetting_Sleep", "KMSetting_About",
    "KMSetting_Language", "KMSetting_English", "KMSetting_Traditional_Chinese",
    "KMSetting_Simplified_Chinese", "KMSetting_Done", "KMAbout_Factory", "KMDMsgOK_Setting_Reboot",
    "KMDMsg_ChooseFolder", "KMDMsg_SelectImage", "KMDMsg_DeleteImage", "KMSetting_CaptureInfo",
    "KMDMsg_SleepTime",
};
constexpr size_t GetterKeyCount = sizeof GetterKeys / sizeof GetterKeys[0];

// Ties a key to a pointer to its getter, so that a loop can call the getters on a given table.
struct Getter {
  const char* key;
  wxString (KMLang::*get)() const;
};
// Each row of LangTable.def expands to a string and a member pointer: Base_OK becomes "Base_OK"
// and &KMLang::GetBase_OK. The captions in the row are ignored here. The macro must be defined
// before the include and is removed after it.
const Getter Getters[] = {
#define KM_LANG_ROW(key, english, traditional, simplified) {#key, &KMLang::Get##key},
#include "tools/lang/LangTable.def"
#undef KM_LANG_ROW
};

// GetterKeys is a list of its own, so a renamed or moved row in LangTable.def shows up as a
// mismatch. Each caption carries the index of its key, which reveals a getter that reads another
// key.
TEST_F(LangFileTest, EveryGetterReadsItsOwnKey) {
  static_assert(LangKeyCount == 176, "one getter per key");
  ASSERT_EQ(GetterKeyCount, 176u);
  ASSERT_EQ(sizeof Getters / sizeof Getters[0], GetterKeyCount);
  std::string file = Bom;
  // In reverse order, so that a getter of the wrong key cannot pass by
  // taking its neighbour's line.
  for (size_t i = GetterKeyCount; i-- > 0;)
    file += Utf16(std::string(GetterKeys[i]) + FormatCLocale("=\"caption %zu 字\"\r\n", i));
  ASSERT_TRUE(WriteFile("all.inf", file));
  KMLang lang;
  ASSERT_TRUE(lang.Load("all.inf"));
  ASSERT_EQ(lang.pairs.size(), GetterKeyCount);
  for (size_t i = 0; i < GetterKeyCount; ++i) {
    EXPECT_STREQ(Getters[i].key, GetterKeys[i]) << "getter " << i;
    EXPECT_EQ((lang.*Getters[i].get)(), U(FormatCLocale("caption %zu 字", i).c_str())) << GetterKeys[i];
  }
}

// The language files the build wrote from the caption table.
std::string ShippedFile(const char* language) {
  return std::string(KM_BINARY_DIR) + "/runtime/res/pie/" + language + ".inf";
}

const char* const Languages[] = {"English", "Traditional Chinese", "Simplified Chinese"};

TEST(ShippedLangFiles, EachHoldsEveryKeyOnceWithACaption) {
  std::vector<std::vector<wxString>> captions;
  for (const char* language : Languages) {
    const std::string path = ShippedFile(language);
    const std::string bytes = ReadFile(path);
    // In a shorter file the substr of the last four bytes below would start out of range.
    ASSERT_GE(bytes.size(), 4u) << path;
    EXPECT_EQ(bytes.substr(0, 2), Bom) << path;
    EXPECT_EQ(bytes.size() % 2, 0u) << path;
    // CR LF in UTF-16LE; the length 4 is needed because the bytes include NULs. Without this line
    // end Load would drop the last entry.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4)) << path;
    // Every line feed follows a carriage return.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      // The index starts at 2, past the byte-order mark, so the look back at the previous unit
      // stays inside the file.
      if (bytes[i] == '\n' && bytes[i + 1] == '\0') {
        ASSERT_TRUE(bytes[i - 2] == '\r' && bytes[i - 1] == '\0') << path << " at byte " << i;
      }
    }
    std::string out;
    // iconv takes the byte order from the mark. The quotes around the path are needed for the
    // spaces in two of the file names.
    EXPECT_EQ(test::RunCommand("iconv -f UTF-16 -t UTF-8 '" + path + "' > /dev/null", &out), 0)
        << path << " is no valid UTF-16";

    KMLang lang;
    ASSERT_TRUE(lang.Load(path.c_str()));
    // Together with the two checks that follow, this proves one entry per key: as many pairs as
    // keys, a caption for each getter and no key twice.
    EXPECT_EQ(lang.pairs.size(), GetterKeyCount) << path;
    std::vector<wxString> texts;
    for (const Getter& getter : Getters) {
      texts.push_back((lang.*getter.get)());
      EXPECT_FALSE(texts.back().empty()) << language << ": " << getter.key;
    }
    for (size_t i = 0; i < lang.pairs.size(); ++i)
      for (size_t j = i + 1; j < lang.pairs.size(); ++j)
        EXPECT_FALSE(StringEquals(lang.pairs[i].key, lang.pairs[j].key)) << lang.pairs[i].key;
    captions.push_back(texts);
  }
  // The three files are three languages.
  ASSERT_EQ(captions.size(), 3u);
  size_t sameAsEnglish = 0, sameChinese = 0;
  for (size_t k = 0; k < GetterKeyCount; ++k) {
    sameAsEnglish += captions[0][k] == captions[1][k] || captions[0][k] == captions[2][k];
    sameChinese += captions[1][k] == captions[2][k];
  }
  // Some captions may be the same in two languages: up to 9 may match the English one, and up to
  // 87 of the 176 may agree between the two Chinese files. A file filled with another language's
  // text would exceed these limits.
  EXPECT_LT(sameAsEnglish, 10u);
  EXPECT_LT(sameChinese, GetterKeyCount / 2);
}

// g_iLang is global and LoadLang may change it, so its value is saved before each test and put
// back afterwards.
class LoadLangTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    m_lang = g_iLang.load();
  }
  void TearDown() override {
    g_iLang.store(m_lang);
    TempDirTest::TearDown();
  }
  // Copies the built files to the relative path LoadLang reads. It returns void because the ASSERT
  // macros leave a function with a plain return.
  static void InstallShippedFiles() {
    ASSERT_TRUE(MakeFolderPath("./res/pie", 0777));
    for (const char* language : Languages)
      ASSERT_TRUE(WriteFile(std::string("./res/pie/") + language + ".inf", ReadFile(ShippedFile(language))));
  }

 private:
  int32_t m_lang = 0;
};

// A setting outside 0 to 2 loads English and is itself set to 0, as the rows for 3 and -1 show.
TEST_F(LoadLangTest, LoadsTheFileOfTheLanguageSetting) {
  InstallShippedFiles();
  struct Case {
    int32_t lang;
    const char* name;
    int32_t langAfter;
    const char* ok;
    const char* network;
  };
  const Case cases[] = {
      {0, "English.inf", 0, "OK", "Network"},
      {1, "Traditional Chinese.inf", 1, "確定", "網路"},
      {2, "Simplified Chinese.inf", 2, "确定", "网络"},
      {3, "English.inf", 0, "OK", "Network"},
      {-1, "English.inf", 0, "OK", "Network"},
  };
  for (const Case& c : cases) {
    g_iLang.store(c.lang);
    LoadLang();
    ASSERT_NE(g_pCurrentLang, nullptr);
    // The current table is also the last one in the list, after repeated calls too.
    EXPECT_EQ(LangTables().back(), g_pCurrentLang);
    EXPECT_EQ(g_pCurrentLang->name, c.name);
    EXPECT_EQ(g_iLang.load(), c.langAfter) << c.lang;
    EXPECT_EQ(g_pCurrentLang->GetBase_OK(), U(c.ok)) << c.lang;
    EXPECT_EQ(g_pCurrentLang->GetSetting_Network(), U(c.network)) << c.lang;
  }
}

// A missing file neither changes the setting nor falls back to English. LoadLang still leaves a
// table named after the expected file, with no pairs, so the getters can be called and return
// empty captions.
TEST_F(LoadLangTest, WithoutLanguageFilesEveryCaptionIsEmpty) {
  g_iLang.store(1);
  LoadLang();
  ASSERT_NE(g_pCurrentLang, nullptr);
  EXPECT_EQ(g_pCurrentLang->name, "Traditional Chinese.inf");
  EXPECT_EQ(g_iLang.load(), 1);
  EXPECT_TRUE(g_pCurrentLang->pairs.empty());
  EXPECT_EQ(g_pCurrentLang->GetBase_OK(), "");
}

}  // namespace
}  // namespace km
