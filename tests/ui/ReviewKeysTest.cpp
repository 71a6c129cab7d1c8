// The review screen's hardware keys, pressed and released through the
// window system (XTest): a held key does nothing, its release steps once,
// and only when the button it stands for is enabled.
#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include "KMGlobals.h"
#include "data/KMImageStore.h"
#include "ui/ReviewTestSupport.h"

namespace km {
namespace {

using test::ReviewCapture;
using test::ReviewTest;

class ReviewKeysTest : public ReviewTest {
 protected:
  // Presses (or releases) the key and waits until the key state says so.
  static bool Key(int key, bool down) {
    wxUIActionSimulator simulator;
    if (down ? !simulator.KeyDown(key) : !simulator.KeyUp(key)) return false;
    return test::WaitUntil([&] { return wxGetKeyState(wxKeyCode(key)) == down; }, 2000);
  }
};

TEST_F(ReviewKeysTest, KeysStepOnRelease) {
  std::vector<ReviewCapture> captures(3);
  for (int n = 0; n < 3; ++n) captures[size_t(n)].number = uint16_t(n + 1);
  test::WriteLibrary(captures);
  {
    AutoMutex store(ImageStoreMutex());
    g_itCurrentImage() = std::next(ImageList().begin());  // the middle record
  }
  BuildScreen();
  Enter();
  ASSERT_EQ(CurrentImageName(), "20240506002c");

  struct Case {
    int key;
    const char* after;  // the record shown after the release
  };
  const Case cases[] = {{WXK_DOWN, "20240506003c"},   // newer
                        {WXK_DOWN, "20240506003c"},   // the newest: newer is off
                        {WXK_UP, "20240506002c"},     // older
                        {WXK_UP, "20240506001c"},
                        {WXK_UP, "20240506001c"}};    // the oldest: older is off
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " to " << c.after);
    const wxString before = CurrentImageName();
    ASSERT_TRUE(Key(c.key, true));
    for (int tick = 0; tick < 3; ++tick) Tick();
    EXPECT_EQ(CurrentImageName(), before) << "a held key does nothing";
    ASSERT_TRUE(Key(c.key, false));
    Tick();
    EXPECT_EQ(CurrentImageName(), c.after);
    Tick();
    EXPECT_EQ(CurrentImageName(), c.after) << "one step a press";
  }
  EXPECT_EQ(screen->keyHeld, (std::array<bool, 3>{false, false, false}));
}

}  // namespace
}  // namespace km
