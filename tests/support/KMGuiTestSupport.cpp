#include "KMGuiTestSupport.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <wx/app.h>
#include <wx/imagpng.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

namespace km {
namespace test {

namespace {

void Pump() {
  wxTheApp->Yield(true);
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessIdle();
}

// A cairo image surface (premultiplied native-endian ARGB) as a toolkit
// image.
::wxImage SurfaceToImage(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  ::wxImage image(width, height, false);
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t argb = row[x];
      const unsigned a = argb >> 24;
      auto channel = [&](int shift) {
        const unsigned c = (argb >> shift) & 0xFF;
        return static_cast<unsigned char>(a == 0 ? 0 : std::min(255u, c * 255 / a));
      };
      image.SetRGB(x, y, channel(16), channel(8), channel(0));
    }
  }
  return image;
}

std::string ScreenshotFolder() {
  if (const char* dir = getenv("KM_SCREENSHOT_DIR"); dir && *dir) return dir;
#ifdef KM_SCREENSHOT_DIR
  return KM_SCREENSHOT_DIR;
#else
  return "screenshots";
#endif
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    Pump();
    usleep(5000);
  }
  return true;
}

void Settle(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    Pump();
    usleep(5000);
  } while (std::chrono::steady_clock::now() < end);
}

::wxImage RenderWindow(wxWindow& window) {
  GtkWidget* widget = static_cast<GtkWidget*>(window.GetHandle());
  if (!widget || !window.IsShownOnScreen()) return ::wxImage();
  Settle(0);
  // Lay out what changed since the last frame of the window system (a panel
  // shown again needs its size allocated before it can be drawn).
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (GTK_IS_CONTAINER(top)) gtk_container_check_resize(GTK_CONTAINER(top));
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  if (width <= 0 || height <= 0) return ::wxImage();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  ::wxImage image = SurfaceToImage(surface);
  cairo_surface_destroy(surface);
  return image;
}

::wxImage GrabScreen(const wxRect& area) {
  if (area.width <= 0 || area.height <= 0) return ::wxImage();
  // The root window read now (after the toolkit's requests so far have
  // been handled), not a picture kept from an earlier read.
  gdk_display_sync(gdk_display_get_default());
  GdkWindow* root = gdk_get_default_root_window();
  if (!root) return ::wxImage();
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, area.x, area.y, area.width, area.height);
  if (!pixbuf) return ::wxImage();
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  ::wxImage image(width, height, false);
  for (int y = 0; y < height; ++y) {
    const guchar* p = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += channels) image.SetRGB(x, y, p[0], p[1], p[2]);
  }
  g_object_unref(pixbuf);
  return image;
}

::wxImage Screenshot(wxWindow& window) {
  Settle(0);
  return GrabScreen(wxRect(window.ClientToScreen(wxPoint(0, 0)), window.GetClientSize()));
}

std::string SaveScreenshot(const ::wxImage& image, const std::string& name) {
  if (!image.IsOk()) return "";
  const std::string folder = ScreenshotFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string path = folder + "/" + name + ".png";
  if (!::wxImage::FindHandler(wxBITMAP_TYPE_PNG)) ::wxImage::AddHandler(new wxPNGHandler);
  return image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG) ? path : "";
}

Rgb PixelAt(const ::wxImage& image, int x, int y) {
  return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

int CountPixels(const ::wxImage& image, const wxRect& area, const Rgb& colour) {
  const wxRect clipped = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
  int n = 0;
  for (int y = clipped.y; y < clipped.y + clipped.height; ++y) {
    for (int x = clipped.x; x < clipped.x + clipped.width; ++x) n += PixelAt(image, x, y) == colour;
  }
  return n;
}

void MoveCursorTo(const wxPoint& screenPosition) {
  wxUIActionSimulator simulator;
  simulator.MouseMove(screenPosition);
  WaitUntil([&] { return wxGetMousePosition() == screenPosition; }, 1000);
  Settle();
}

void Tap(wxWindow& window, const wxPoint& position) {
  MoveCursorTo(window.ClientToScreen(position));
  wxUIActionSimulator simulator;
  simulator.MouseDown();
  Settle();
  simulator.MouseUp();
  Settle();
}

ModalDialogRecorder::ModalDialogRecorder(int answer) : m_answer(answer) { Register(); }

ModalDialogRecorder::~ModalDialogRecorder() { Unregister(); }

size_t ModalDialogRecorder::CountWith(const std::string& text) const {
  return std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
    return (e.message.empty() ? e.className : e.message).find(text) != std::string::npos;
  });
}

int ModalDialogRecorder::Enter(wxDialog* dialog) {
  if (onEnter) onEnter(*dialog);
  Entry entry;
  entry.className = dialog->GetClassInfo() ? std::string(wxString(dialog->GetClassInfo()->GetClassName()).utf8_str()) : "";
  entry.title = dialog->GetTitle().utf8_str();
  if (auto* message = wxDynamicCast(dialog, wxMessageDialog)) entry.message = message->GetMessage().utf8_str();
  m_entries.push_back(entry);
  return m_answer;
}

void ModalDialogRecorder::Exit(wxDialog*) {}

void ManualClock::SleepMs(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(ms, 20)));
}

}  // namespace test
}  // namespace km
