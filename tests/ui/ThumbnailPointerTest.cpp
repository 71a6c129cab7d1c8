// The thumbnail screen under the real pointer: cells tapped through the
// window system mark their records, and the screen shows the thumbnail
// area's colour and the red frame of a selected cell.
#include <gtest/gtest.h>

#include "KMGuiTestSupport.h"
#include "ui/ThumbnailTestSupport.h"

namespace km {
namespace {

using test::PixelAt;
using test::Rgb;

class ThumbnailPointerTest : public test::ThumbnailScreenTest {};

TEST_F(ThumbnailPointerTest, TappedCellsAreMarkedAndFramedRed) {
  test::AddDay(2024, 3, 5, 4);
  test::AddDay(2024, 3, 4, 2);
  Enter(THUMB_DELETE);
  gMainFrame->Raise();
  test::Settle(100);
  const std::vector<KMThumbnailViewer*> cells = ShownCells();
  ASSERT_EQ(cells.size(), 6u);

  test::Tap(*cells[1], wxPoint(cells[1]->GetSize().x / 2, cells[1]->GetSize().y / 2));
  test::Tap(*cells[4], wxPoint(10, cells[4]->GetSize().y - 10));
  ASSERT_TRUE(test::WaitUntil([] { return test::SelectedCount() == 2; }, 2000));
  EXPECT_TRUE(cells[1]->Record()->selected);
  EXPECT_TRUE(cells[4]->Record()->selected);
  test::Settle(100);

  const ::wxImage shot = test::Screenshot(Screen());
  ASSERT_TRUE(shot.IsOk());
  test::SaveScreenshot(shot, "thumbnails_selected");
  // The area beside the short row of the first day.
  EXPECT_EQ(PixelAt(shot, 600, 300), (Rgb{21, 27, 78}));
  const wxRect marked = cells[1]->GetRect();
  const wxRect plain = cells[0]->GetRect();
  EXPECT_EQ(PixelAt(shot, marked.x, marked.y + marked.height / 2), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(shot, marked.x + marked.width / 2, marked.GetBottom()), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(shot, plain.x, plain.y + plain.height / 2), (Rgb{0, 0, 0}));
  // Outside the area the screen is black.
  EXPECT_EQ(PixelAt(shot, 850, 650), (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace km
