#include "KMHwIFPrint.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/tokenzr.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "KMDefine.h"
#include "KMLog.h"
#include "KMThread.h"
#include "KMUSB.h"
#include "image/toolkitbridge.h"

namespace km {

std::atomic<uint32_t> g_iLastPrintTick{0};

wxImage& PrintImage() {
  static wxImage* image = new wxImage;
  return *image;
}

wxImage& PrintCanvas() {
  static wxImage* image = new wxImage;
  return *image;
}

wxMutex& PrintMutex() {
  static RecursiveMutex* mutex = new RecursiveMutex;
  return *mutex;
}

namespace {

constexpr const char* Source = "KMHwIFPrint";

// The page of a source of that size: PrintPageWidth wide and the height in
// proportion, or PrintPageMaxHeight high and the width in proportion, each
// cut toward zero. False for a source or a page without pixels.
bool PageSize(int sourceWidth, int sourceHeight, int& width, int& height) {
  if (sourceWidth <= 0 || sourceHeight <= 0) return false;
  width = PrintPageWidth;
  const double h = double(sourceHeight) / double(sourceWidth) * PrintPageWidth;
  if (h > PrintPageMaxHeight) {
    width = int(double(PrintPageMaxHeight) / double(int64_t(h)) * PrintPageWidth);
    height = PrintPageMaxHeight;
  } else {
    height = int(h);
  }
  return width > 0 && height > 0;
}

// Runs the job on the main thread: at once when called there, else handed
// over to the application and waited for. False when there is no
// application, or the job has not started within PrintDrawWaitMs (it then
// never runs); a job that has started is waited for until it ends, so it
// may use the caller's data.
bool RunOnMainThread(const std::function<void()>& job) {
  if (!wxTheApp) {
    WriteLog(LOG_ERROR, Source, __LINE__, "no application to draw the print text");
    return false;
  }
  if (wxThread::IsMain()) {
    job();
    return true;
  }
  struct Handover {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool done = false;
    bool cancelled = false;
  };
  auto handover = std::make_shared<Handover>();
  wxTheApp->CallAfter([handover, &job] {
    {
      std::lock_guard<std::mutex> lock(handover->mutex);
      if (handover->cancelled) return;
      handover->started = true;
    }
    job();
    std::lock_guard<std::mutex> lock(handover->mutex);
    handover->done = true;
    handover->changed.notify_all();
  });
  std::unique_lock<std::mutex> lock(handover->mutex);
  if (handover->changed.wait_for(lock, std::chrono::milliseconds(PrintDrawWaitMs), [&] { return handover->done; })) {
    return true;
  }
  if (!handover->started) {
    handover->cancelled = true;
    WriteLog(LOG_ERROR, Source, __LINE__, "the main thread did not draw the print text within %u ms",
             unsigned(PrintDrawWaitMs));
    return false;
  }
  handover->changed.wait(lock, [&] { return handover->done; });
  return true;
}

// A text block: its lines (empty ones dropped) with their extents.
struct TextBlock {
  std::vector<wxString> lines;
  std::vector<wxSize> sizes;
  int width = 0;
  int height = 0;
};

TextBlock MeasureBlock(wxDC& dc, const wxString& text) {
  TextBlock block;
  wxStringTokenizer lines(text, "\n", wxTOKEN_STRTOK);
  while (lines.HasMoreTokens()) {
    const wxString line = lines.GetNextToken();
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(line, &w, &h);
    block.lines.push_back(line);
    block.sizes.emplace_back(w, h);
    block.width = std::max(block.width, int(w));
    block.height += h;
  }
  return block;
}

void DrawBlock(wxDC& dc, const TextBlock& block, int x, int y) {
  for (size_t i = 0; i < block.lines.size(); ++i) {
    dc.DrawText(block.lines[i], x, y);
    y += block.sizes[i].y;
  }
}

// Draws the three blocks on the canvas (3 channels, 8 bits). Main thread.
bool DrawTexts(wxImage& canvas, const wxString& bottomLeft, const wxString& bottomRight, const wxString& topLeft) {
  ::wxImage picture;
  if (!ToToolkitImage(canvas, picture)) return false;
  wxBitmap bitmap(picture);
  if (!bitmap.IsOk()) return false;
  {
    wxMemoryDC dc(bitmap);
    dc.SetFont(wxFont(PrintFontPoints, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    dc.SetTextForeground(wxColour(0, 0, 0));
    dc.SetTextBackground(wxColour(255, 255, 255));
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    const int width = canvas.GetWidth();
    const int height = canvas.GetHeight();
    const TextBlock top = MeasureBlock(dc, topLeft);
    const TextBlock left = MeasureBlock(dc, bottomLeft);
    const TextBlock right = MeasureBlock(dc, bottomRight);
    DrawBlock(dc, top, PrintTextMargin, PrintTextMargin);
    DrawBlock(dc, left, PrintTextMargin, height - (left.height + PrintTextBottomMargin));
    DrawBlock(dc, right, width - (right.width + PrintTextMargin), height - (right.height + PrintTextBottomMargin));
    dc.SelectObject(wxNullBitmap);
  }
  return FromToolkitImage(bitmap.ConvertToImage(), canvas);
}

}  // namespace

namespace KMHwIF {

bool ComposePrintImage(const wxImage& source, const wxString& bottomLeft, const wxString& bottomRight,
                       const wxString& topLeft) {
  if (!KMUSB::IsPrinterReady()) return false;
  int width = 0, height = 0;
  if (!source.IsOk() || !PageSize(source.GetWidth(), source.GetHeight(), width, height)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "a source of %dx%d makes no print page", source.GetWidth(),
             source.GetHeight());
    return false;
  }
  // The page is composed aside and takes the place of the print image at
  // the end, so that the lock is not held while the text is drawn.
  wxImage page;
  if (!page.ResampleNearest(source, width, height, 8)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "the source cannot be fitted to a page of %dx%d", width, height);
    return false;
  }
  if (bottomLeft.empty() && bottomRight.empty() && topLeft.empty()) {
    AutoMutex lock(PrintMutex());
    PrintImage() = page;
    return true;
  }
  wxImage canvas;
  page.ConvertToRGB(canvas);
  bool drawn = false;
  if (canvas.IsOk()) {
    RunOnMainThread([&] { drawn = DrawTexts(canvas, bottomLeft, bottomRight, topLeft); });
  }
  wxImage grey;
  if (drawn) canvas.ConvertToGrey(grey);
  if (!grey.IsOk()) {
    WriteLog(LOG_ERROR, Source, __LINE__, "the print text could not be drawn");
    return false;
  }
  AutoMutex lock(PrintMutex());
  PrintCanvas() = canvas;
  PrintImage() = grey;
  return true;
}

bool SavePrintImage(float*) {
  AutoMutex lock(PrintMutex());
  if (!PrintImage().IsOk()) {
    WriteLog(LOG_ERROR, Source, __LINE__, "no print image to save");
    return false;
  }
  if (!PrintImage().SaveFile(wxString::FromUTF8(PrintFileName))) {
    WriteLog(LOG_ERROR, Source, __LINE__, "%s not saved", PrintFileName);
    return false;
  }
  return true;
}

bool Print() {
  AutoMutex lock(PrintMutex());
  g_iLastPrintTick.store(GetTickMs());
  return KMUSB::ReleasePrinter();
}

bool IsPrintReady() {
  const uint32_t last = g_iLastPrintTick.load();
  return last == 0 || GetTickMs() - last > PrintIntervalMs;
}

}  // namespace KMHwIF

}  // namespace km
