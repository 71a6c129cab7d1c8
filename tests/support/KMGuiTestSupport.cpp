/*
 * Lets GUI tests drive real windows and look at the result: it pumps the toolkit's events, reads
 * pixels from a window or from the screen, plays pointer input, answers modal dialogs, and watches
 * windows and processes outside the toolkit. Nearly all waiting goes through WaitUntil and Settle,
 * which keep events flowing on the calling thread, so they belong on the GUI thread. Their
 * deadlines use the steady clock, so a test clock that stands still cannot stall them. Windows of
 * other processes are reached over a separate X connection, opened and closed within each call.
 */
#include "KMGuiTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <typeinfo>

#include <wx/app.h>
#include <wx/imagpng.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

namespace km {
namespace test {

namespace {

// Yield(true) returns quietly when a yield is already in progress, so pumping from inside an event
// handler raises no assertion. Pending and idle events are processed as well, because work
// deferred to them would otherwise still be open.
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
    // Rows are stride bytes apart, which may be more than width * 4.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t argb = row[x];
      const unsigned a = argb >> 24;
      auto channel = [&](int shift) {
        const unsigned c = (argb >> shift) & 0xFF;
        // Undoes the premultiplication: a stored 64 at alpha 128 becomes 64 * 255 / 128 = 127.
        // Alpha 0 would divide by zero and has no colour, so it gives black.
        return static_cast<unsigned char>(a == 0 ? 0 : std::min(255u, c * 255 / a));
      };
      image.SetRGB(x, y, channel(16), channel(8), channel(0));
    }
  }
  return image;
}

std::string ScreenshotFolder() {
  // The environment variable wins over the folder set at build time; an empty value counts as
  // unset.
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
    // One last test after the deadline, since the condition may have come true during the final
    // pump or sleep. A condition that holds at the start returns true without pumping at all.
    if (std::chrono::steady_clock::now() > end) return done();
    Pump();
    usleep(5000);
  }
  return true;
}

void Settle(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // The body runs before the time is checked, so Settle(0) still pumps once; the capture functions
  // rely on that.
  do {
    Pump();
    usleep(5000);
  } while (std::chrono::steady_clock::now() < end);
}

::wxImage RenderWindow(wxWindow& window) {
  // Draws the widget and its children into a memory surface, which is why windows covering it
  // don't show. A hidden window or one without a size gives an image that is not Ok.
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
  // The drawing context goes first, so all drawing is finished before the pixels are read.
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
    // Stepping by the channel count skips an alpha byte if there is one; rows are found by stride
    // because they may be padded.
    for (int x = 0; x < width; ++x, p += channels) image.SetRGB(x, y, p[0], p[1], p[2]);
  }
  g_object_unref(pixbuf);
  return image;
}

::wxImage Screenshot(wxWindow& window) {
  // Pending moves and repaints are handled before the position is read. Only the client area is
  // taken, as it appears on the screen, covering windows included.
  Settle(0);
  return GrabScreen(wxRect(window.ClientToScreen(wxPoint(0, 0)), window.GetClientSize()));
}

std::string SaveScreenshot(const ::wxImage& image, const std::string& name) {
  // An empty string means nothing was saved, be it for an image without data or a failed write. A
  // folder that can't be created raises no exception here; it shows up as the failed write.
  if (!image.IsOk()) return "";
  const std::string folder = ScreenshotFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string path = folder + "/" + name + ".png";
  // Added only when missing, as the handler list is shared by the whole program; the list takes
  // ownership of the handler.
  if (!::wxImage::FindHandler(wxBITMAP_TYPE_PNG)) ::wxImage::AddHandler(new wxPNGHandler);
  return image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG) ? path : "";
}

// The coordinates must lie inside the image; CountPixels clips its area for that reason.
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
  // The move passes through the window system, so the new position may be reported only after some
  // pumping.
  WaitUntil([&] { return wxGetMousePosition() == screenPosition; }, 1000);
  Settle();
}

// The position is in client coordinates. Settling between press and release lets the window handle
// the press, and whatever it triggers, before the button comes up.
void Tap(wxWindow& window, const wxPoint& position) {
  MoveCursorTo(window.ClientToScreen(position));
  wxUIActionSimulator simulator;
  simulator.MouseDown();
  Settle();
  simulator.MouseUp();
  Settle();
}

// From here until the destructor, the toolkit calls Enter for modal dialogs about to be shown.
ModalDialogRecorder::ModalDialogRecorder(int answer) : m_answer(answer) { Register(); }

ModalDialogRecorder::~ModalDialogRecorder() { Unregister(); }

size_t ModalDialogRecorder::CountWith(const std::string& text) const {
  return std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
    // The class name is searched only for entries without a message; titles are not searched.
    return (e.message.empty() ? e.className : e.message).find(text) != std::string::npos;
  });
}

// The callback runs before the entry is stored, so Count() seen from inside it does not yet
// include this dialog. Dialogs that are let run are recorded too.
int ModalDialogRecorder::Enter(wxDialog* dialog) {
  if (onEnter) onEnter(*dialog);
  Entry entry;
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(*dialog).name(), nullptr, nullptr, &status);
  entry.className = status == 0 && name ? name : typeid(*dialog).name();
  // The demangled name is allocated with malloc and owned by the caller; freeing null after a
  // failure is harmless.
  free(name);
  entry.title = dialog->GetTitle().utf8_str();
  // (The toolkit's own type test takes every dialog for a message dialog.)
  if (auto* message = dynamic_cast<wxMessageDialog*>(dialog)) entry.message = message->GetMessage().utf8_str();
  m_entries.push_back(entry);
  // wxID_NONE lets the dialog run normally; another value becomes the result of ShowModal without
  // the dialog appearing.
  return letRun && letRun(*dialog) ? wxID_NONE : m_answer;
}

void ModalDialogRecorder::Exit(wxDialog*) {}

namespace {

// Depth-first search of the window tree for a window named title.
bool SearchWindow(Display* display, Window window, const std::string& title, Window& found) {
  // The window itself is tested before its children, and the first exact match ends the search.
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    const bool match = title == name;
    XFree(name);
    if (match) {
      found = window;
      return true;
    }
  }
  Window root, parent;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
  bool hit = false;
  for (unsigned i = 0; i < count && !hit; ++i) hit = SearchWindow(display, children[i], title, found);
  if (children) XFree(children);
  return hit;
}

}  // namespace

DisplayWindow FindDisplayWindow(const std::string& title) {
  DisplayWindow result;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return result;
  Window window = 0;
  if (SearchWindow(display, DefaultRootWindow(display), title, window)) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes)) {
      Window child;
      int x = 0, y = 0;
      // The attributes give a position relative to the parent, which may be a window manager's
      // frame, so the origin is translated to root coordinates.
      XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
      result.found = true;
      // Viewable means that the window and all its ancestors are mapped; it may still be covered.
      result.viewable = attributes.map_state == IsViewable;
      result.rect = wxRect(x, y, attributes.width, attributes.height);
      result.id = window;
    }
  }
  XCloseDisplay(display);
  return result;
}

// Asks the window to close the way a window manager does, so the program can run its own close
// handling. True means the request was sent, not that the window has closed.
bool RequestClose(const DisplayWindow& window) {
  if (!window.found) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window.id;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, window.id, False, NoEventMask, &event) != 0;
  XFlush(display);
  XCloseDisplay(display);
  return sent;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& folder,
                           const std::vector<std::string>& environment, const std::string& logFile) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& x) {
      // The comparison includes the "=": an entry PATH=/bin is replaced by PATH=/x but not by
      // PATHS=/x.
      return x.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> args, envp;
  // These pointers refer into argv and env, so neither may change before the spawn.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order added: with the folder changed first, a relative log path lands
  // in that folder. Errors then join output in the same log.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // The pid is stored only on success; the other methods treat a pid of zero or less as no child.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) m_pid = pid;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (Running()) Kill();
}

bool ChildProcess::Running() {
  // An exit code of -1 stands for "not collected yet". Once a code is stored, waitpid is not
  // called again, since the system may reuse the pid.
  if (m_pid <= 0 || m_exitCode != -1) return false;
  int status = 0;
  const pid_t r = waitpid(m_pid, &status, WNOHANG);
  if (r == 0) return true;
  // This also collects the ended child. A normal exit with 3 gives 3; an end by signal 9 gives 128
  // + 9 = 137.
  if (r == m_pid) m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

bool ChildProcess::Wait(int timeoutMs) {
  // Events are pumped while waiting. A timeout returns false and leaves the child running.
  return WaitUntil([this] { return !Running(); }, timeoutMs);
}

void ChildProcess::Kill() {
  // Running() collects a child that has already ended, so its own exit code is kept.
  if (m_pid <= 0 || !Running()) return;
  kill(m_pid, SIGKILL);
  int status = 0;
  // Blocks until the killed child is collected, so no zombie remains.
  waitpid(m_pid, &status, 0);
  m_exitCode = 128 + SIGKILL;
}

void ManualClock::SleepMs(uint32_t ms) {
  // The manual time does not move. The real sleep, at most 20 ms (5000 becomes 20), keeps a
  // polling thread from spinning without holding up the test.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(ms, 20)));
}

}  // namespace test
}  // namespace km
