// The layout of a thumbnail page without windows: which rows the records
// take, where the day headers stand and which of them stand for their day,
// the cells' rectangles and pictures, the page asked for past the end, and
// the progress of the walk.
#include "ui/KMThumbnailPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/LibraryTestSupport.h"

namespace km {
namespace {

// A header box of a fixed size, and everything the walk hands out.
class RecordingSink : public ThumbnailPageSink {
 public:
  static constexpr int BoxWidth = 121;
  static constexpr int BoxHeight = 30;
  struct Header {
    int row;
    std::string label;
    bool assigned;
    wxPoint home;
  };
  struct CellOut {
    int index;
    KMCaptureRecord* record;
    wxRect rect;
    wxSize picture;  // (0, 0) without a picture
  };

  wxSize DayHeader(int row, const ThumbnailPageEntry& entry, int cellHeight) override {
    headers.push_back({row, std::string(entry.dayLabel.utf8_str()), entry.firstOfDay,
                       DayHeaderHome(BoxWidth, cellHeight, row)});
    return wxSize(BoxWidth, BoxHeight);
  }
  void Cell(int index, KMCaptureRecord* record, const wxRect& rect) override {
    cells.push_back({index, record, rect, wxSize(0, 0)});
  }
  void Picture(int index, const wxImage& picture) override {
    ASSERT_FALSE(cells.empty());
    ASSERT_EQ(cells.back().index, index);
    if (picture.IsOk()) {
      EXPECT_EQ(picture.GetBits(), 8);
      cells.back().picture = wxSize(picture.GetWidth(), picture.GetHeight());
    }
  }

  std::vector<Header> headers;
  std::vector<CellOut> cells;
};

class ThumbnailPageTest : public test::LibraryTest {
 protected:
  // Builds the pages for n and walks the page asked for; the index taken.
  int Walk(int n, int page) {
    KMProgress progress{0};
    EXPECT_TRUE(KMImageStore::BuildPages(n, progress));
    std::vector<ThumbnailPageEntry> entries;
    const int taken = TakeThumbnailPage(page, entries);
    WalkThumbnailPage(n, entries, sink, progress, loaded, picture);
    lastProgress = progress.load();
    return taken;
  }
  // The rows the cells of the walk took, in order.
  std::vector<int> Rows(int n) const {
    std::vector<int> rows;
    for (const auto& c : sink.cells) rows.push_back(c.index / n);
    return rows;
  }

  RecordingSink sink;
  wxImage loaded, picture;
  float lastProgress = 0;
};

TEST(ThumbnailCellSizeTest, FollowsTheGridSize) {
  const struct {
    int n, width, height;
  } cases[] = {{2, 409, 280}, {3, 273, 186}, {4, 204, 140}, {5, 163, 112}};
  for (const auto& c : cases) EXPECT_EQ(ThumbnailCellSize(c.n), wxSize(c.width, c.height)) << c.n;
}

TEST_F(ThumbnailPageTest, DaysStartRowsAndLongDaysContinueWithoutASecondHeader) {
  test::CaptureFiles files;
  files.previewWidth = 40;
  files.previewHeight = 30;
  test::AddDay(2024, 3, 5, 7, files);
  test::AddDay(2024, 3, 4, 2, files);
  ASSERT_EQ(Walk(3, 0), 0);

  // Seven records of one day in rows 3, 3, 1 under one header fill the
  // page; the older day waits for the next.
  EXPECT_EQ(Rows(3), (std::vector<int>{0, 0, 0, 1, 1, 1, 2}));
  ASSERT_EQ(sink.headers.size(), 1u);
  EXPECT_EQ(sink.headers[0].row, 0);
  EXPECT_EQ(sink.headers[0].label, "2024/03/05");
  EXPECT_TRUE(sink.headers[0].assigned);
  // Centred over the 819.2 pixels of the area, truncated.
  EXPECT_EQ(sink.headers[0].home, wxPoint(349, 0));

  // Every row of the day keeps the header's height at its top; the
  // picture is (186 - 30) high and truncated(156 x 1.33) wide.
  const std::vector<wxRect> expected = {{0, 30, 273, 156},   {273, 30, 273, 156}, {546, 30, 273, 156},
                                        {0, 216, 273, 156},  {273, 216, 273, 156}, {546, 216, 273, 156},
                                        {0, 402, 273, 156}};
  for (size_t i = 0; i < sink.cells.size(); ++i) {
    EXPECT_EQ(sink.cells[i].rect, expected[i]) << i;
    EXPECT_EQ(sink.cells[i].picture, wxSize(207, 156)) << i;
  }
  EXPECT_EQ(sink.cells[0].record->number, 7);  // the newest first
  EXPECT_FLOAT_EQ(lastProgress, 1.0f);

  // The next page starts with the second day under its own header.
  sink = RecordingSink();
  ASSERT_EQ(Walk(3, 1), 1);
  EXPECT_EQ(Rows(3), (std::vector<int>{0, 0}));
  ASSERT_EQ(sink.headers.size(), 1u);
  EXPECT_EQ(sink.headers[0].label, "2024/03/04");
  EXPECT_TRUE(sink.headers[0].assigned);
}

TEST_F(ThumbnailPageTest, TwoDaysOnOnePageTakeTwoHeaders) {
  test::AddDay(2024, 3, 5, 2);
  test::AddDay(2024, 3, 4, 3);
  ASSERT_EQ(Walk(3, 0), 0);
  EXPECT_EQ(Rows(3), (std::vector<int>{0, 0, 1, 1, 1}));
  ASSERT_EQ(sink.headers.size(), 2u);
  EXPECT_EQ(sink.headers[1].row, 1);
  EXPECT_EQ(sink.headers[1].label, "2024/03/04");
  EXPECT_TRUE(sink.headers[1].assigned);
  EXPECT_EQ(sink.headers[1].home.y, 186);
  EXPECT_EQ(sink.cells[2].rect, wxRect(0, 186 + 30, 273, 156));
}

TEST_F(ThumbnailPageTest, ADayCutByThePageKeepsTheHeightButHasNoHeaderThere) {
  test::AddDay(2024, 3, 5, 5);
  // N = 2: four records fill page 0, the fifth opens page 1.
  ASSERT_EQ(Walk(2, 1), 1);
  ASSERT_EQ(sink.cells.size(), 1u);
  ASSERT_EQ(sink.headers.size(), 1u);
  EXPECT_FALSE(sink.headers[0].assigned);
  EXPECT_EQ(sink.headers[0].label, "2024/03/05");
  EXPECT_EQ(sink.cells[0].rect, wxRect(0, 30, 409, 250));
  EXPECT_EQ(sink.cells[0].record->number, 1);
}

TEST_F(ThumbnailPageTest, APagePastTheEndGivesTheLastPage) {
  test::AddDay(2024, 3, 5, 9);
  EXPECT_EQ(Walk(2, 7), 2);  // pages of 4, 4 and 1
  ASSERT_EQ(sink.cells.size(), 1u);
  EXPECT_EQ(sink.cells[0].record->number, 1);
  std::vector<ThumbnailPageEntry> entries;
  EXPECT_EQ(TakeThumbnailPage(-3, entries), 0);
  KMImageStore::ClearForTesting();
  EXPECT_EQ(TakeThumbnailPage(0, entries), -1);
  EXPECT_TRUE(entries.empty());
}

TEST_F(ThumbnailPageTest, APreviewThatDoesNotLoadGivesACellWithoutPicture) {
  test::CaptureFiles none;
  none.preview = false;
  test::AddCapture(2024, 3, 5, 1, none);
  KMCaptureRecord* corrupt = test::AddCapture(2024, 3, 5, 2, none);
  ASSERT_TRUE(test::WriteFile(std::string(corrupt->GetFileStem().utf8_str()) + ".jpg", "no jpeg"));
  test::AddCapture(2024, 3, 5, 3);
  ASSERT_EQ(Walk(3, 0), 0);
  ASSERT_EQ(sink.cells.size(), 3u);
  EXPECT_EQ(sink.cells[0].picture, wxSize(207, 156));
  EXPECT_EQ(sink.cells[1].picture, wxSize(0, 0));
  EXPECT_EQ(sink.cells[2].picture, wxSize(0, 0));
}

TEST_F(ThumbnailPageTest, ProgressRunsFromTheBuiltPagesToTheEnd) {
  test::AddDay(2024, 3, 5, 4);
  KMProgress progress{0};
  ASSERT_TRUE(KMImageStore::BuildPages(2, progress));
  ASSERT_TRUE(KMImageStore::BuildPages(2, progress));
  EXPECT_FLOAT_EQ(progress.load(), 0.4f);  // the pages stand already

  // Each record moves it by 0.6 / records.
  class ProgressSink : public RecordingSink {
   public:
    explicit ProgressSink(KMProgress& p) : progress(p) {}
    void Cell(int index, KMCaptureRecord* record, const wxRect& rect) override {
      seen.push_back(progress.load());
      RecordingSink::Cell(index, record, rect);
    }
    KMProgress& progress;
    std::vector<float> seen;
  } recorder(progress);
  std::vector<ThumbnailPageEntry> entries;
  ASSERT_EQ(TakeThumbnailPage(0, entries), 0);
  WalkThumbnailPage(2, entries, recorder, progress, loaded, picture);
  ASSERT_EQ(recorder.seen.size(), 4u);
  EXPECT_FLOAT_EQ(recorder.seen[0], 0.4f);
  EXPECT_FLOAT_EQ(recorder.seen[1], 0.55f);
  EXPECT_FLOAT_EQ(recorder.seen[3], 0.85f);
  EXPECT_FLOAT_EQ(progress.load(), 1.0f);
}

}  // namespace
}  // namespace km
