/*
 * Checks how the settings file is loaded, saved and reset through KMState. Tests start with the
 * values of Unusual() in the process-wide settings, run the call under test, and compare the
 * Describe() text of a new snapshot with that of an expected one. Expectations for a load start
 * from AllMissing(), which models a file without keys, and are then changed field by field. The
 * fixture keeps the values found before the test and puts them back afterwards, because the
 * settings are shared by the whole process.
 */
#include "data/KMStateFile.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "KMCameraIF.h"
#include "KMClock.h"
#include "KMDefine.h"
#include "KMHwIF.h"
#include "KMTestSupport.h"
#include "StateSnapshot.h"
#include "ui/KMShellValues.h"

namespace km {
namespace {

using test::ReadFile;
using test::StateSnapshot;
using test::WriteFile;

// Values unlike every default, so that a key that keeps its value, takes
// its default or is lost can be told apart.
StateSnapshot Unusual() {
  // The snapshot has no default member values, so starting from Take() leaves nothing
  // uninitialised. A setting added later needs its own line here, or it would hold whatever the
  // process has at that moment.
  StateSnapshot s = StateSnapshot::Take();
  s.iris = 11;
  s.focus = 321;
  s.zoom = 7;
  s.filter = 3;
  s.sleep = 9;
  s.saveType = 3;
  s.imageResHi = false;
  s.saturation = true;
  s.invert = true;
  s.info = true;
  s.lang = 2;
  s.mouse = true;
  // The numbers stay inside the ranges a load enforces, so a save and a load return them
  // unchanged. Preset 3, for example, is iris 4, focus 103, zoom 13, filter 3 and exposure index
  // 17.
  for (int i = 0; i < PresetCount; ++i) s.presets[i] = {"Gel " + std::to_string(i), i + 1, 100 + i, 10 + i, i % 6, 20 - i};
  s.filterNames = {"A", "B", "C", "D", "E", "F"};
  // False and 0 are the opposite of what a start-up load forces (true and 1), as the mouse value
  // above is, so the forcing shows.
  s.net = false;
  s.netMode = 0;
  s.netIP = 1;
  s.ssid = "Lab 4";
  s.addr = {10, 1, 2, 3};
  s.mask = {255, 255, 0, 0};
  s.gateway = {10, 1, 0, 1};
  s.directory = "./storage/usb/run 7";
  s.correction = false;
  return s;
}

// What a load of a file without any key makes of before: the read
// defaults, the values kept where a key keeps its value, the forced three.
StateSnapshot AllMissing(const StateSnapshot& before) {
  // Focus, zoom, filter, the filter names and the directory are not assigned below: a missing key
  // leaves them as they were in before.
  StateSnapshot s = before;
  s.iris = g_iIrisMax;
  s.sleep = 0;
  s.saveType = 0;
  s.imageResHi = true;
  s.saturation = false;
  s.invert = false;
  s.info = false;
  s.lang = 0;
  s.mouse = false;
  // Filled by position in the order name, iris, focus, zoom, filter, exptime, so the 5 is the
  // exposure index.
  for (StateSnapshot::Preset& p : s.presets) p = {"Empty", 0, 0, 0, 0, 5};
  s.net = true;
  s.netMode = 1;
  s.netIP = 0;
  // A missing key gives a different network name from the one ResetToDefaults() sets, which is why
  // the reset test replaces this field.
  s.ssid = "Bandscope9K";
  s.addr = {192, 168, 0, 1};
  s.mask = {255, 255, 255, 0};
  s.gateway = {192, 168, 0, 254};
  s.correction = true;
  return s;
}

// Gives each test the data folder and the Unusual() values in memory, and restores the earlier
// settings at the end.
class StateFileTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(MakeFolderPath("./storage/sd/data", 0777));
    // Must come before Unusual() is applied, or TearDown() would put the test values back instead
    // of the earlier ones.
    m_saved = StateSnapshot::Take();
    Unusual().Apply();
  }
  void TearDown() override {
    m_saved.Apply();
    TempDirTest::TearDown();
  }
  // Wraps the elements in a declaration and a root; an empty string still gives a readable
  // document. A failed ASSERT ends this helper and not the calling test, which goes on with the
  // failure recorded.
  static void WriteState(const std::string& elements) {
    ASSERT_TRUE(WriteFile(StateFilePath, "<?xml version=\"1.0\" ?>\n<root>\n" + elements + "</root>\n"));
  }
  // Evaluates the expression on the saved file with the xmllint tool. The expression is put
  // between single quotes for the shell, so it must not contain one. Error output is joined to the
  // result so that a failure shows it, and trailing newlines are cut so that results compare with
  // plain strings.
  static std::string Xpath(const std::string& expression) {
    std::string out;
    EXPECT_EQ(test::RunCommand("xmllint --xpath '" + expression + "' " + StateFilePath + " 2>&1", &out), 0) << out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

 private:
  StateSnapshot m_saved;
};

TEST_F(StateFileTest, NoReadableFileChangesNothingAndStampsNoTick) {
  const char* const files[] = {
      nullptr,  // no file at all
      "",
      "<root><sleep value=\"3\" />",
      "not xml at all",
      "<?xml version=\"1.0\" ?>\n<!-- no root element -->\n",
  };
  // The clock stands at 5000 while the tick is set to 1234 in the loop, so a stamp made by a
  // failed load would be visible.
  VirtualClock clock(5000);
  ScopedClock useClock(clock);
  for (const char* bytes : files) {
    // Removes the file of the previous case; the nullptr case depends on there being none.
    unlink(StateFilePath);
    if (bytes) {
      ASSERT_TRUE(WriteFile(StateFilePath, bytes));
    }
    g_iLastActivity = 1234;
    test::LogCapture log;
    EXPECT_FALSE(KMState::Load());
    EXPECT_EQ(StateSnapshot::Take().Describe(), Unusual().Describe()) << (bytes ? bytes : "(none)");
    EXPECT_EQ(g_iLastActivity.load(), 1234u);
    // Either message will do for a file that exists, the empty one included. With no file, both
    // must be absent.
    EXPECT_EQ(log.Contains("state.xml cannot be read") || log.Contains("has no root element"), bytes != nullptr)
        << "a broken file is logged, a missing one is not";
  }
  // The counterpart to the cases above: a root without keys is a valid file, so the load succeeds
  // and moves the tick to the clock's 5000.
  WriteState("");
  EXPECT_TRUE(KMState::Load(KMState::LoadMoment::StartUp));
  EXPECT_EQ(g_iLastActivity.load(), 5000u) << "a load stamps the tick";
}

TEST_F(StateFileTest, EveryKeyIsReadAsItsTypeOrTakesItsReadDefault) {
  using Change = std::function<void(StateSnapshot&)>;
  // Each change lists just the differences from AllMissing(Unusual()). The cases fix the reading
  // rules: digits before other text count ("12min" is 12), the first of two equal keys wins,
  // "True" must match in case, and an address byte keeps the low 8 bits, so 300 becomes 300 - 256
  // = 44 and -1 becomes 255. An empty change means that the forced values override what the file
  // says.
  const struct {
    const char* elements;
    Change change;
  } cases[] = {
      {"", [](StateSnapshot&) {}},
      {"<sleep value=\"12min\" />", [](StateSnapshot& s) { s.sleep = 12; }},
      {"<sleep value=\"abc\" />", [](StateSnapshot& s) { s.sleep = 0; }},
      {"<sleep value=\"-3\" /><sleep value=\"4\" />", [](StateSnapshot& s) { s.sleep = -3; }},
      {"<sleep />", [](StateSnapshot& s) { s.sleep = 0; }},  // no attribute: missing
      {"<imagereshi value=\"true\" /><saturation value=\"True\" />",
       [](StateSnapshot& s) { s.imageResHi = false, s.saturation = true; }},
      {"<netaddr0 value=\"300\" /><netmask3 value=\"-1\" /><netgetway1 value=\"7\" />",
       [](StateSnapshot& s) { s.addr[0] = 44, s.mask[3] = 255, s.gateway[1] = 7; }},
      {"<mouse value=\"True\" /><net value=\"False\" /><netmode value=\"0\" />", [](StateSnapshot&) {}},
      {"<focus /><zoom value=\"12\" /><filter value=\"4\" /><filter_2 value=\"Cy5\" /><directory value=\"\" />",
       [](StateSnapshot& s) { s.zoom = 12, s.filter = 4, s.filterNames[2] = "Cy5", s.directory = ""; }},
      {"<iris value=\"4\" /><lang value=\"7\" /><netip value=\"2\" />",
       [](StateSnapshot& s) { s.iris = 4, s.lang = 7, s.netIP = 2; }},
      {"<netssid value=\"R&amp;D &#28670;\" />", [](StateSnapshot& s) { s.ssid = "R&D \xe6\xbf\xbe"; }},
      {"<netssid value=\"\" /><correction value=\"False\" /><info value=\"True\" />",
       [](StateSnapshot& s) { s.ssid = "", s.correction = false, s.info = true; }},
      // One preset read, the others missing.
      {"<preset_2_name value=\"Western\" /><preset_2_iris value=\"5\" /><preset_2_focus value=\"66\" />"
       "<preset_2_zoom value=\"3\" /><preset_2_filter value=\"2\" /><preset_2_exptime value=\"14\" />",
       [](StateSnapshot& s) { s.presets[2] = {"Western", 5, 66, 3, 2, 14}; }},
      // Values that index a table are brought into its range.
      {"<filter value=\"9\" /><savetype value=\"7\" /><zoom value=\"500\" />",
       [](StateSnapshot& s) { s.filter = 5, s.saveType = 3, s.zoom = 99; }},
      {"<filter value=\"-2\" /><savetype value=\"-1\" /><zoom value=\"-5\" />",
       [](StateSnapshot& s) { s.filter = 0, s.saveType = 0, s.zoom = 0; }},
      {"<preset_0_exptime value=\"40\" /><preset_1_exptime value=\"-1\" /><preset_0_filter value=\"6\" />"
       "<preset_1_zoom value=\"100\" />",
       [](StateSnapshot& s) { s.presets[0].exptime = 23, s.presets[1].exptime = 0, s.presets[0].filter = 5,
                              s.presets[1].zoom = 99; }},
  };
  for (const auto& c : cases) {
    // Needed for each case: a load keeps some values when their key is missing, so the result of
    // the previous case would otherwise leak into this one.
    Unusual().Apply();
    WriteState(c.elements);
    ASSERT_TRUE(KMState::Load(KMState::LoadMoment::StartUp)) << c.elements;
    StateSnapshot expected = AllMissing(Unusual());
    c.change(expected);
    EXPECT_EQ(StateSnapshot::Take().Describe(), expected.Describe()) << c.elements;
  }
}

TEST_F(StateFileTest, SaveAndLoadKeepEveryValueButTheThreeForcedOnes) {
  test::ScopedCommaLocale comma;
  ASSERT_TRUE(comma.Ok());
  StateSnapshot values = Unusual();
  values.presets[4].name = "\xe8\x9e\xa2\xe5\x85\x89 <Gel> \"1\"";  // CJK, markup
  // The ampersand itself has to be escaped on writing. Written raw, this text would be read back
  // as "& is not a reference".
  values.presets[9].name = "&#38; is not a reference";
  values.filterNames[1] = "Filtre \xc3\xa9t\xc3\xa9";  // Latin-1 characters
  values.ssid = "R&D";
  values.directory = "./storage/usb/l\xc3\xa1 b";
  // Focus has no range applied on loading, unlike zoom, where a negative value becomes 0; it must
  // return as -56.
  values.focus = -56;
  values.sleep = 2147483647;
  // Neither the forced 1 nor the 0 of Unusual(), so the reload below shows that the stored number
  // itself comes back.
  values.netMode = 5;
  values.Apply();
  ASSERT_TRUE(KMState::Save());

  AllMissing(StateSnapshot::Take()).Apply();  // something else in memory
  ASSERT_TRUE(KMState::Load(KMState::LoadMoment::StartUp));
  // Compared with the values before the save; the three fields changed next are those a start-up
  // load forces whatever the file holds.
  StateSnapshot expected = values;
  expected.mouse = false;
  expected.net = true;
  expected.netMode = 1;
  EXPECT_EQ(StateSnapshot::Take().Describe(), expected.Describe());

  // The settings screen's reload keeps the network choice as stored; only
  // "mouse" is forced.
  AllMissing(StateSnapshot::Take()).Apply();
  ASSERT_TRUE(KMState::Load(KMState::LoadMoment::Reload));
  expected.net = values.net;
  expected.netMode = values.netMode;
  EXPECT_EQ(StateSnapshot::Take().Describe(), expected.Describe());
}

// The count is 12 general keys, 10 presets of 6 keys, 6 filter names, 4 network keys, 3 addresses
// of 4 bytes, the directory and the correction: 12 + 60 + 6 + 4 + 12 + 2 = 96. Element order is
// checked as well as the count, so a new key has to be added to the expected list in its place.
TEST_F(StateFileTest, TheFileHolds96ElementsInOrder) {
  ASSERT_TRUE(test::HaveTool("xmllint"));
  StateSnapshot values = Unusual();
  // These three UTF-8 bytes are code point 0x87A2, which is 34722 in decimal, the number of the
  // reference looked for at the end.
  values.presets[0].name = "\xe8\x9e\xa2";
  values.Apply();
  ASSERT_TRUE(KMState::Save());
  std::string out;
  ASSERT_EQ(test::RunCommand(std::string("xmllint --noout ") + StateFilePath + " 2>&1", &out), 0) << out;
  EXPECT_EQ(Xpath("count(/root/*)"), "96");
  EXPECT_EQ(Xpath("count(/root/*[@value])"), "96");

  std::vector<std::string> expected = {"iris", "focus", "zoom",  "filter",     "sleep",  "savetype",
                                       "imagereshi", "saturation", "invert", "info", "lang", "mouse"};
  for (int i = 0; i < 10; ++i)
    for (const char* key : {"name", "iris", "focus", "zoom", "filter", "exptime"})
      expected.push_back("preset_" + std::to_string(i) + "_" + key);
  for (int i = 0; i < 6; ++i) expected.push_back("filter_" + std::to_string(i));
  for (const char* key : {"net", "netmode", "netip", "netssid"}) expected.push_back(key);
  for (const char* key : {"netaddr", "netmask", "netgetway"})
    for (int i = 0; i < 4; ++i) expected.push_back(key + std::to_string(i));
  expected.push_back("directory");
  expected.push_back("correction");
  const std::string all = Xpath("/root/*");
  std::vector<std::string> names;
  // The iterator keeps a pointer to the regex and positions in the searched string, so both must
  // be named objects that outlive the loop. The space in the pattern ends the element name before
  // its attribute.
  const std::regex element("<([a-z0-9_]+) ");
  for (auto it = std::sregex_iterator(all.begin(), all.end(), element); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  EXPECT_EQ(names, expected);

  EXPECT_EQ(Xpath("string(/root/imagereshi/@value)"), "False");
  EXPECT_EQ(Xpath("string(/root/saturation/@value)"), "True");
  EXPECT_EQ(Xpath("string(/root/preset_0_name/@value)"), "\xe8\x9e\xa2");
  EXPECT_EQ(Xpath("string(/root/netaddr0/@value)"), "10");
  // Unusual() gives preset 3 the exposure index 20 - 3 = 17.
  EXPECT_EQ(Xpath("string(/root/preset_3_exptime/@value)"), "17");
  EXPECT_EQ(ReadFile(StateFilePath).find("&#34722;") != std::string::npos, true)
      << "characters from 256 up are written as references";
}

// A child process is killed in the middle of a save, and the parent then checks that the file is
// byte for byte the one saved before and still loads.
TEST_F(StateFileTest, AKilledWriteLeavesTheOldFile) {
  ASSERT_TRUE(KMState::Save());
  const std::string old = ReadFile(StateFilePath);
  StateSnapshot changed = Unusual();
  // Ten names of 200 characters come to 2000 bytes, which takes the file past the child's limit of
  // 1024 whatever the other keys need.
  for (StateSnapshot::Preset& p : changed.presets) p.name = std::string(200, 'n');
  changed.Apply();
  // The child's files cannot grow past 1 KiB: the write dies half-way.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Going past the file size limit raises SIGXFSZ, which ends the process by default. The core
    // limit of 0 keeps that from leaving a core file. Both limits are set in the child, so the
    // parent can still write.
    const rlimit limit = {1024, 1024}, core = {0, 0};
    setrlimit(RLIMIT_CORE, &core);
    setrlimit(RLIMIT_FSIZE, &limit);
    // Ends a child that hangs. It would then die of SIGALRM, and the check for SIGXFSZ below would
    // fail instead of waitpid() blocking for good.
    alarm(20);
    KMState::Save();
    // Reached when the save was not killed. Leaving by _exit() skips the exit handlers copied from
    // the parent, and the normal exit fails the signal check.
    _exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_EQ(ReadFile(StateFilePath), old);
  // The parent still holds the long names, so they are replaced first; "Gel 0" can then come from
  // nowhere but the old file.
  AllMissing(Unusual()).Apply();
  ASSERT_TRUE(KMState::Load(KMState::LoadMoment::StartUp));
  EXPECT_EQ(StateSnapshot::Take().presets[0].name, "Gel 0");
}

TEST_F(StateFileTest, AFailedWriteIsLoggedAndReported) {
  // A folder in the file's place: the rename over it fails, even for root.
  ASSERT_TRUE(MakeFolderPath(std::string(StateFilePath) + "/in-the-way", 0777));
  test::LogCapture log;
  EXPECT_FALSE(KMState::Save());
  EXPECT_TRUE(log.Contains("./storage/sd/data/state.xml not written; the old file stays"));
  EXPECT_TRUE(test::IsFolder(std::string(StateFilePath) + "/in-the-way"));
  wxArrayString files, folders;
  // Files and folders are listed apart. The state file's name belongs to a folder here, so an
  // empty file list means that no partly written file was left behind.
  ListFolder("./storage/sd/data", files, folders);
  EXPECT_TRUE(files.empty()) << "the temporary file is removed";
}

TEST_F(StateFileTest, ResetToDefaultsKeepsTheLanguageAndTheFolderAndSavesTheFactoryValues) {
  FocusTable savedOp;
  savedOp.CopyFrom(g_iFocusOp);
  const int kind = KMHwIF::FocusTableIndex();
  // The two focus entries tell the order of steps apart: zoom is 7 before the reset, so looking up
  // focus before zoom is set to 0 would give 22 instead of 20.
  g_iFocusOp.Set(kind, 0, 20);
  g_iFocusOp.Set(kind, 7, 22);  // the zoom step in force before the reset
  // Three different levels, none of them 5, show that the reset sets each one. They are not part
  // of the snapshot and are checked on their own below.
  g_iExposureLevel = 17;
  g_iExposureLevelStatusOn = 9;
  g_iExposureLevelStatusOff = 10;
  VirtualClock clock(777);
  ScopedClock useClock(clock);

  KMState::ResetToDefaults();
  // The factory values are the read defaults but for these; the language
  // and the folder stay.
  StateSnapshot expected = AllMissing(Unusual());
  expected.focus = 20;  // looked up for zoom step 0
  expected.zoom = 0;
  expected.filter = 1;
  expected.filterNames = {"Empty", "1", "2", "3", "4", "5"};
  expected.saveType = 2;
  expected.ssid = "BANDORA820";
  // AllMissing() put the language to 0, so it is set back to the value from before the reset. The
  // directory needs no such line, because AllMissing() keeps it.
  expected.lang = Unusual().lang;
  EXPECT_EQ(StateSnapshot::Take().Describe(), expected.Describe());
  EXPECT_EQ(g_iExposureLevel.load(), 5);
  EXPECT_EQ(g_iExposureLevelStatusOn.load(), 5);
  EXPECT_EQ(g_iExposureLevelStatusOff.load(), 5);
  EXPECT_EQ(g_iLastActivity.load(), 777u) << "stamped by the save";

  // Puts other values in memory so that the comparison after the load tests what the reset wrote
  // to the file.
  Unusual().Apply();
  ASSERT_TRUE(KMState::Load(KMState::LoadMoment::StartUp)) << "the reset saved the file";
  EXPECT_EQ(StateSnapshot::Take().Describe(), expected.Describe());
  g_iFocusOp.CopyFrom(savedOp);
}

}  // namespace
}  // namespace km
