/*
 * Shows the histogram of a one-channel image with two draggable levels, computing it on a worker
 * thread. SetImage copies the picture in; each Pass counts a private copy, finds tails and
 * extremes and renews the plot and ramp images. The timer turns the plot into a bitmap and
 * requests a paint, which composes the view in a back buffer. imageLock guards the source picture,
 * pictureLock the plot and ramp images, and m_wakeMutex the worker's sleep. Levels are stored as
 * ratios of the visible range, shared by worker, mouse handlers and drawing.
 */
#include "widgets/wxContrastAdj.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/pen.h>

#include "image/imagedraw.h"
#include "widgets/KMHistogram.h"
#include "widgets/KMLabelLines.h"
#include "widgets/KMWidgetKit.h"

namespace km {

namespace {

// The plot, the ramp and the markers start 33 pixels in from the left and
// leave 33 on the right; the ramp is 33 high.
constexpr int Margin = 33;
constexpr int RampHeight = 33;
// The compact bar: a grey band 28 in from both sides, its black well 5
// pixels inside it.
constexpr int BandInset = 28;
constexpr int WellInset = 5;
// The upper handle is dragged 22 pixels from where its x counts.
constexpr int UpperDragOffset = 22;
constexpr auto PassPeriod = std::chrono::milliseconds(500);
constexpr int RepaintMs = 1000;

const wxColour White(255, 255, 255);
const wxColour Black(0, 0, 0);
const wxColour Grey(128, 128, 128);
const wxColour Navy(0, 0, 128);
const wxColour Teal(HistogramTeal[0], HistogramTeal[1], HistogramTeal[2]);
const wxColour Yellow(255, 255, 0);
const wxColour LevelYellow(240, 240, 0);

void FillRect(wxDC& dc, const wxColour& colour, int x, int y, int width, int height) {
  // Callers subtract margins without checking: a control 50 wide leaves 50 - 66 = -16 for the
  // well, which is skipped here.
  if (width <= 0 || height <= 0) return;
  dc.SetBrush(wxBrush(colour));
  dc.SetPen(SquarePen(colour, 1));
  dc.DrawRectangle(x, y, width, height);
}

// "%d" of trunc(65535 x fraction).
wxString LevelText(float fraction) { return wxString::Format("%d", ShownLevel(fraction)); }

void DrawRightAligned(wxDC& dc, const wxString& text, int right, int y) {
  dc.DrawText(text, right - dc.GetTextExtent(text).x, y);
}

wxBitmap HandlePicture(const char* name) {
  wxImage image;
  if (!LoadControlPicture(wxString::Format("%s/%s.tif", ControlImageFolder, name), image)) {
    return wxBitmap();
  }
  // Black becomes the mask colour, so black parts of the picture stay transparent when the handle
  // is drawn with its mask.
  image.SetMaskColour(0, 0, 0);
  return ToBitmap(image);
}

// An unshared copy of a picture the worker writes, taken under its lock:
// the toolkit then works on the copy with no lock held, and no reference
// count is shared between the threads.
wxImage CopyUnder(RecursiveMutex& lock, const wxImage& picture) {
  // The lock ends with this function, so slow bitmap conversion never holds up the worker.
  AutoMutex hold(lock);
  return picture.Copy();
}

}  // namespace

wxContrastAdj::wxContrastAdj(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxPanel(parent, -1, position, size, 0, "panel"), histogram(HistogramBins16, 0) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetFont(MakeKitFont(KitFaceSans, 14, true));
  SetBackgroundColour(White);
  const wxSize client = GetClientSize();
  columnImage.Create(256, 128, true, 3, 8);
  plotImage.Create(client.x - 2 * Margin, client.y - RampHeight, true, 3, 8);
  if (plotImage.IsOk()) plotBitmap = ToBitmap(plotImage);
  rampSource = BuildRamp(0.0f, 1.0f, false);
  rampImage.ResampleNearest(rampSource, client.x - 2 * Margin, RampHeight, 8);
  handleBitmaps[0] = HandlePicture("op_l");
  handleBitmaps[1] = HandlePicture("op_r");
  for (int k = 0; k < 2; ++k) {
    // Uses the height of plotBitmap, so the bitmap has to be made first; the handles start
    // directly below the plot.
    handleRects[k] = wxRect(wxPoint(0, BitmapSize(plotBitmap).y), BitmapSize(handleBitmaps[k]));
  }
  // A control without area gets no buffer yet; OnPaint creates it once there is something to show.
  if (client.x > 0 && client.y > 0) {
    backBuffer.Create(client.x, client.y);
    bufferDC.SelectObject(backBuffer);
  }
  MirrorWindowState();

  Bind(wxEVT_PAINT, &wxContrastAdj::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &wxContrastAdj::OnEraseBackground, this);
  Bind(wxEVT_TIMER, &wxContrastAdj::OnTimer, this);
  Bind(wxEVT_LEFT_DOWN, &wxContrastAdj::OnLeftDown, this);
  // The second press of a quick pair arrives as a double click. Without this binding it would not
  // start a drag.
  Bind(wxEVT_LEFT_DCLICK, &wxContrastAdj::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &wxContrastAdj::OnLeftUp, this);
  Bind(wxEVT_MOTION, &wxContrastAdj::OnMotion, this);
  Bind(wxEVT_ENTER_WINDOW, &wxContrastAdj::OnEnterWindow, this);
  Bind(wxEVT_LEAVE_WINDOW, &wxContrastAdj::OnLeaveWindow, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &wxContrastAdj::OnCaptureLost, this);
  Bind(wxEVT_SHOW, &wxContrastAdj::OnShowOrSize, this);
  Bind(wxEVT_SIZE, &wxContrastAdj::OnShowOrSize, this);

  // ThreadMain loops only while this value is set, so it has to be in place before the worker
  // tests it.
  runState = RunRunning;
  repaintTimer.SetOwner(this);
  repaintTimer.Start(RepaintMs);
  m_start = true;
}

wxContrastAdj::~wxContrastAdj() {
  repaintTimer.Stop();
  {
    // Changed under the wake mutex so that the worker cannot test the old state and then fall
    // asleep after the notification has passed.
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    runState = RunStopRequested;
  }
  m_wake.notify_all();
  StopWorker(runState);
  ReleaseHeldCapture();
  // The buffer bitmap must be out of the DC before the members are destroyed.
  bufferDC.SelectObject(wxNullBitmap);
}

void wxContrastAdj::SetImage(const wxImage& image) {
  // Anything but a valid one-channel image is ignored, and the previous picture stays.
  if (!image.IsOk() || image.GetChannels() != 1) return;
  AutoMutex lock(imageLock);
  if (!sourceImage.Create(image.GetWidth(), image.GetHeight(), false, 1, image.GetBits())) return;
  std::memcpy(sourceImage.GetData(), image.GetData(), size_t(image.GetDataSize()));
}

float wxContrastAdj::GetLower() const {
  // Both ends are read once, so the width and the offset use the same values. With a visible range
  // of 0.25 .. 0.75 and a ratio of 0.25 the level is 0.25 + 0.5 x 0.25 = 0.375.
  const float start = visibleStart, end = visibleEnd;
  return start + (end - start) * lowerRatio;
}

float wxContrastAdj::GetUpper() const {
  const float start = visibleStart, end = visibleEnd;
  return start + (end - start) * upperRatio;
}

namespace {

// The ratio of a fraction within the visible range, limited to 0 .. 1.
float RatioIn(float fraction, float start, float end) {
  const float width = end - start;
  // The inverse of GetLower: 0.375 within 0.25 .. 0.75 gives 0.125 / 0.5 = 0.25. A range without
  // width would divide by zero, so the fraction itself serves as the ratio.
  const float ratio = width > 0 ? (fraction - start) / width : fraction;
  return std::clamp(ratio, 0.0f, 1.0f);
}

}  // namespace

void wxContrastAdj::SetLower(float fraction) {
  // The lower level stops at the upper one instead of pushing it, unlike a drag.
  lowerRatio = std::min(RatioIn(fraction, visibleStart, visibleEnd), upperRatio.load());
}

void wxContrastAdj::SetUpper(float fraction) {
  // Likewise, a value below the lower level stops there.
  upperRatio = std::max(RatioIn(fraction, visibleStart, visibleEnd), lowerRatio.load());
}

uint64_t wxContrastAdj::RequestPass() {
  // Reads the window, so a request belongs on the GUI thread. It also gives the coming pass the
  // current width and visibility.
  MirrorWindowState();
  uint64_t ticket;
  {
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    // The number returned is served once m_passesDone has reached it.
    ticket = ++m_requests;
    m_passRequested = true;
  }
  m_wake.notify_all();
  return ticket;
}

void wxContrastAdj::MirrorWindowState() {
  const wxWindow* parent = GetParent();
  // The worker reads these copies instead of calling window methods from its own thread. A hidden
  // parent counts as hidden even if the control itself is marked as shown.
  m_shown = IsShown() && parent && parent->IsShown();
  m_width = GetClientSize().x;
}

void wxContrastAdj::OnShowOrSize(wxEvent& event) {
  MirrorWindowState();
  // Skipped so that the toolkit's own handling of the event still takes place.
  event.Skip();
}

void wxContrastAdj::ThreadMain() {
  while (runState == RunRunning) {
    // Read before the pass, because a request arriving during it may have missed the new data. If
    // 5 is read and request 6 comes in midway, 5 is reported done and 6 waits for the next pass.
    const uint64_t serving = m_requests.load();
    Pass();
    // Also set when Pass returned early, for instance with no image, so whoever waits for a number
    // is not left hanging.
    m_passesDone = serving;
    WaitBetweenPasses();
  }
  runState = RunEnded;
}

void wxContrastAdj::WaitBetweenPasses() {
  std::unique_lock<std::mutex> lock(m_wakeMutex);
  // The predicate is tested before sleeping, so a request made during the pass starts the next one
  // at once. Without requests a pass follows every half second.
  m_wake.wait_for(lock, PassPeriod,
                  [&] { return m_passRequested || runState != RunRunning; });
  m_passRequested = false;
}

void wxContrastAdj::Pass() {
  if (!active) return;
  {
    AutoMutex lock(imageLock);
    if (!sourceImage.IsOk()) return;
    if (!m_passImage.Create(sourceImage.GetWidth(), sourceImage.GetHeight(), false, 1,
                            sourceImage.GetBits())) {
      return;
    }
    // Counting runs on this copy after the lock is released, so SetImage waits for a copy at most,
    // not for the whole analysis.
    std::memcpy(m_passImage.GetData(), sourceImage.GetData(), size_t(sourceImage.GetDataSize()));
  }
  const int bins = CountSamples(m_passImage, histogram.data());
  if (bins == 0) return;
  // The tails are searched before ToDisplayCounts is handed the same array for drawing.
  const HistogramStats stats = FindTails(
      histogram.data(), bins, uint64_t(m_passImage.GetWidth()) * m_passImage.GetHeight());
  tailLow = stats.tailLow;
  tailHigh = stats.tailHigh;
  dataMin = stats.dataMin;
  dataMax = stats.dataMax;
  const bool automatic = autoLevel;
  if (automatic) {
    // The upper level goes first to make room: moving from 0.1 .. 0.2 to 0.6 .. 0.8, a lower level
    // set first would stop at 0.2.
    SetUpper(stats.tailHigh);
    SetLower(stats.tailLow);
  }
  // The compact bar needs only the numbers stored so far, so neither plot nor ramp is drawn for
  // it.
  if (displayMode == CONTRAST_MODE_COMPACT) return;

  const uint32_t largest = ToDisplayCounts(histogram.data(), bins, logScale);
  countMax = largest;
  const uint32_t scale =
      std::max<uint32_t>(1, automatic ? largest : std::min<uint32_t>(yScaleMax, largest));
  yScaleMax = scale;
  // While hidden, the statistics above stay current and only the picture work is saved.
  if (!m_shown) return;

  const VisibleBins visible = FindVisibleBins(bins, visibleStart, visibleEnd);
  int plotWidth, plotHeight;
  {
    // Only the dimensions are read under the lock. The columns are drawn without it, and it is
    // taken again just to replace the plot.
    AutoMutex lock(pictureLock);
    plotWidth = plotImage.GetWidth();
    plotHeight = plotImage.GetHeight();
  }
  columnImage = DrawColumns(histogram.data(), visible, plotWidth, plotHeight, scale);
  if (columnImage.IsOk()) {
    AutoMutex lock(pictureLock);
    plotImage.ResampleNearest(columnImage, plotWidth, plotHeight, 8);
  }

  const float lower = lowerRatio, upper = upperRatio;
  const bool inverted = invert;
  // The ramp depends on these three values alone, so it is rebuilt when one differs from those
  // last drawn.
  if (lower != rampShownLower || upper != rampShownUpper || inverted != rampShownInvert) {
    rampShownLower = lower;
    rampShownUpper = upper;
    rampShownInvert = inverted;
    rampSource = BuildRamp(lower, upper, inverted);
    AutoMutex lock(pictureLock);
    rampImage.ResampleNearest(rampSource, m_width - 2 * Margin, RampHeight, 8);
  }
}

void wxContrastAdj::OnTimer(wxTimerEvent&) {
  MirrorWindowState();
  // The bitmap is made here and not in Pass, since bitmaps belong to the GUI thread.
  const wxImage plot = CopyUnder(pictureLock, plotImage);
  if (plot.IsOk()) plotBitmap = ToBitmap(plot);
  Refresh(false);
}

int wxContrastAdj::PlotWidth() {
  AutoMutex lock(pictureLock);
  return plotImage.GetWidth();
}

void wxContrastAdj::PlaceHandles(int y) {
  const int width = PlotWidth();
  // For a plot 200 wide and both ratios at 0.5, the lower handle goes to 100 and the upper to 133.
  // OnLeftDown tests these same rectangles, so drawing also decides where a press takes hold.
  handleRects[0].x = TruncateToInt(double(width) * lowerRatio);
  handleRects[1].x = TruncateToInt(double(width) * upperRatio) + Margin;
  handleRects[0].y = handleRects[1].y = y;
}

void wxContrastAdj::DrawHandles(wxDC& dc) {
  if (!handlesShown) return;
  for (int k = 0; k < 2; ++k) {
    if (handleBitmaps[k].IsOk()) dc.DrawBitmap(handleBitmaps[k], handleRects[k].GetTopLeft(), true);
  }
}

// The teal bar of the data between the tails, within the visible range, in
// the black well. A visible range without width shows no bar.
void wxContrastAdj::DrawDataBar(wxDC& dc, int y, int height, int width) {
  const float start = visibleStart, end = visibleEnd;
  const float s = end - start;
  if (!(s > 0)) return;
  const float a = std::max<float>(tailLow, start);
  const float b = std::min<float>(tailHigh, end);
  // Tails that lie outside the visible range make b - a negative; the clamp turns that into a bar
  // of no width, which FillRect skips.
  const float d = std::clamp(b - a, 0.0f, 1.0f);
  // With 0.25 .. 0.75 visible, tails at 0.375 and 0.9 and a width of 400, the bar starts at 33 +
  // 0.25 x 400 = 133 and is 0.75 x 400 = 300 wide.
  const int x = Margin + TruncateToInt(double(a - start) / s * width);
  FillRect(dc, Teal, x, y, TruncateToInt(double(d) / s * width), height);
}

void wxContrastAdj::DrawFull(wxDC& dc, const wxSize& size) {
  FillRect(dc, White, 0, 0, size.x, size.y);
  const wxSize plot = BitmapSize(plotBitmap);
  if (plotBitmap.IsOk()) dc.DrawBitmap(plotBitmap, Margin, 0, false);
  DrawImage(dc, CopyUnder(pictureLock, rampImage), Margin, plot.y, false);
  // Placed before drawing, so the handles follow levels changed by the worker or by a setter since
  // the last paint.
  PlaceHandles(plot.y);
  DrawHandles(dc);
  const int right = plot.x + Margin;
  const int textHeight = dc.GetTextExtent("0").y;
  dc.SetTextForeground(Yellow);
  dc.DrawText("Min:" + LevelText(dataMin), Margin, 0);
  DrawRightAligned(dc, "Max:" + LevelText(dataMax), right, 0);
  dc.DrawText(LevelText(visibleStart), Margin, plot.y - textHeight);
  DrawRightAligned(dc, LevelText(visibleEnd), right, plot.y - textHeight);
  dc.SetTextForeground(LevelYellow);
  dc.DrawText(LevelText(GetLower()), Margin, plot.y);
  DrawRightAligned(dc, LevelText(GetUpper()), right, plot.y);
}

void wxContrastAdj::DrawCompactRamp(wxDC& dc, const wxSize& size) {
  const int rampY = size.y - RampHeight;
  FillRect(dc, White, 0, 0, size.x, size.y);
  DrawImage(dc, CopyUnder(pictureLock, rampImage), Margin, rampY, false);
  // The band ends where the ramp begins, so the ramp drawn before it stays visible.
  FillRect(dc, Grey, BandInset, 0, size.x - 2 * BandInset, rampY);
  const int wellHeight = size.y - RampHeight - 2 * WellInset;
  FillRect(dc, Black, Margin, WellInset, size.x - 2 * Margin, wellHeight);
  DrawDataBar(dc, WellInset, wellHeight, size.x - 2 * Margin);
  PlaceHandles(rampY);
  DrawHandles(dc);
  const int textY = CentreStart(rampY, dc.GetTextExtent("0").y);
  dc.SetTextForeground(Yellow);
  dc.DrawText("Min:" + LevelText(dataMin), Margin, textY);
  DrawRightAligned(dc, "Max:" + LevelText(dataMax), size.x - Margin, textY);
  dc.SetTextForeground(LevelYellow);
  dc.DrawText(LevelText(GetLower()), Margin, rampY);
  DrawRightAligned(dc, LevelText(GetUpper()), size.x - Margin, rampY);
}

void wxContrastAdj::DrawCompact(wxDC& dc, const wxSize& size) {
  FillRect(dc, Navy, 0, 0, size.x, size.y);
  FillRect(dc, Grey, BandInset, 0, size.x - 2 * BandInset, size.y);
  const int wellHeight = size.y - 2 * WellInset;
  FillRect(dc, Black, Margin, WellInset, size.x - 2 * Margin, wellHeight);
  DrawDataBar(dc, WellInset, wellHeight, size.x - 2 * Margin);
  const int textY = CentreStart(size.y, dc.GetTextExtent("0").y);
  dc.SetTextForeground(Yellow);
  dc.DrawText("Min:" + LevelText(dataMin), Margin, textY);
  DrawRightAligned(dc, "Max:" + LevelText(dataMax), size.x - Margin, textY);
}

void wxContrastAdj::Draw(wxDC& dc) {
  const wxSize size = GetClientSize();
  dc.SetFont(GetFont());
  switch (displayMode.load()) {
    case CONTRAST_MODE_COMPACT:
      DrawCompact(dc, size);
      break;
    case CONTRAST_MODE_COMPACT_RAMP:
      DrawCompactRamp(dc, size);
      break;
    // Any other mode value gets the full view.
    default:
      DrawFull(dc, size);
      break;
  }
}

void wxContrastAdj::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize size = GetClientSize();
  if (size.x <= 0 || size.y <= 0) return;
  // The panel's layouts resize the control: the buffer follows.
  if (!backBuffer.IsOk() || backBuffer.GetWidth() != size.x ||
      backBuffer.GetHeight() != size.y) {
    // A bitmap must not be replaced while a DC has it selected, so it is taken out first and the
    // new one selected afterwards.
    bufferDC.SelectObject(wxNullBitmap);
    backBuffer.Create(size.x, size.y);
    bufferDC.SelectObject(backBuffer);
  }
  Draw(bufferDC);
  dc.Blit(0, 0, size.x, size.y, &bufferDC, 0, 0, wxCOPY);
}

// Every paint covers the whole control from the buffer.
void wxContrastAdj::OnEraseBackground(wxEraseEvent&) {}

// A press on a handle (the lower one tested first) starts a drag; it takes
// no capture and changes no level.
void wxContrastAdj::OnLeftDown(wxMouseEvent& event) {
  if (displayMode == CONTRAST_MODE_COMPACT) return;
  const wxPoint at = event.GetPosition();
  for (int k = 0; k < 2; ++k) {
    if (handleRects[k].Contains(at)) {
      dragHandle = k;
      // Remembers where inside the handle the press landed, so the handle does not jump to the
      // pointer on the first move.
      grabOffset = at - handleRects[k].GetTopLeft();
      return;
    }
  }
}

void wxContrastAdj::OnMotion(wxMouseEvent& event) {
  if (dragHandle < 0 || displayMode == CONTRAST_MODE_COMPACT || !handlesShown) return;
  const int width = PlotWidth();
  const int room = width - 1;
  wxRect& rect = handleRects[size_t(dragHandle)];
  rect.x = event.GetPosition().x - grabOffset.x;
  if (dragHandle == 0) {
    // The inner maximum keeps the clamp's limits in order when the plot has no width and room is
    // -1; the ratio is then 0.
    rect.x = std::clamp(rect.x, 0, std::max(0, room));
    lowerRatio = room > 0 ? float(double(rect.x) / room) : 0.0f;
    // A dragged handle pushes the other one along, so the levels can meet but not cross.
    if (upperRatio < lowerRatio) upperRatio = lowerRatio.load();
  } else {
    // With a plot 200 wide, x runs from 22 to 221, and (221 - 22) / 199 gives exactly 1.
    rect.x = std::clamp(rect.x, UpperDragOffset, std::max(UpperDragOffset, width + 21));
    upperRatio = room > 0 ? float(double(rect.x - UpperDragOffset) / room) : 0.0f;
    if (lowerRatio > upperRatio) lowerRatio = upperRatio.load();
  }
  // Otherwise the next pass would replace the dragged level with the tails.
  autoLevel = false;
  Refresh(false);
}

void wxContrastAdj::OnLeftUp(wxMouseEvent&) {
  dragHandle = -1;
  ReleaseHeldCapture();
}

// Leaving during a drag takes the pointer, so the drag goes on outside.
void wxContrastAdj::OnLeaveWindow(wxMouseEvent&) {
  // A capture already held is not taken twice, because one release has to undo it.
  if (dragHandle < 0 || mouseCaptured) return;
  CaptureMouse();
  mouseCaptured = true;
}

void wxContrastAdj::OnEnterWindow(wxMouseEvent&) {
  if (dragHandle < 0) return;
  // Back inside, motion events arrive without capture. dragHandle is left alone, so the drag
  // continues.
  ReleaseHeldCapture();
}

// Another window took the pointer: the release will not come, the drag
// ends here.
void wxContrastAdj::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // Cleared without ReleaseMouse, as the capture is already gone; a later button release then has
  // nothing to give back.
  mouseCaptured = false;
  dragHandle = -1;
}

void wxContrastAdj::ReleaseHeldCapture() {
  if (!mouseCaptured) return;
  // The toolkit objects to a release by a window that lacks the capture, so this is asked first;
  // the flag is cleared either way.
  if (HasCapture()) ReleaseMouse();
  mouseCaptured = false;
}

}  // namespace km
