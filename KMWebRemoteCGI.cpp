// The CGI commands of a logged-in browser: the request line names them
// anywhere ("/cgi-bin/login.cgi?LoginID=..."), and the first command of the
// table whose name occurs in the line answers. A line that names none gets
// no answer.
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>

#include "KMDefine.h"
#include "KMHwIF.h"
#include "KMLog.h"
#include "KMOs.h"
#include "KMSnapScreen.h"
#include "KMUpdate.h"
#include "KMWeb.h"
#include "data/KMImageStore.h"

namespace km {

// ---- what the commands do to the cabinet ------------------------------------

void CgiEffects::MouseDown(int x, int y, bool mayClick) { KMSnapScreen::MouseDown(x, y, mayClick); }

void CgiEffects::LocalTime(OsDateTime& now) { OsGetLocalTime(now); }

void CgiEffects::SetClock(int year, int month, int day, int hour, int minute, int second) {
  KMHwIF::SetRTC(year, month, day, hour, minute, second);
}

bool CgiEffects::FindRecord(uint16_t year, uint8_t month, uint8_t day, int number, KMCaptureRecord& copy) {
  return KMImageStore::FindRecord(year, month, day, number, copy);
}

template <>
CgiEffects& DefaultSelection<CgiEffects>() {
  static CgiEffects* effects = new CgiEffects;
  return *effects;
}

namespace {

const char* const Source = "KMWebRemoteCGI";

using CgiHandler = void (*)(KMWebRemote& remote, std::string_view requestLine);

CgiEffects& Effects() { return Selection<CgiEffects>::Get(); }

// The number after the first occurrence of the key in the line; false when
// the key does not occur.
bool QueryInt(std::string_view line, std::string_view key, int& value) {
  const size_t at = line.find(key);
  if (at == std::string_view::npos) return false;
  value = GetQueryInt(line.substr(at + key.size()));
  return true;
}

bool Contains(std::string_view line, const char* text) { return line.find(text) != std::string_view::npos; }

// "stream.cgi": the latest picture of the screen.
void StreamCgi(KMWebRemote& remote, std::string_view) { remote.SendJpeg(); }

// "mousedown.cgi": a tap of the browser. Every login counts as activity;
// only the admin's tap clicks the screen. Without both coordinates there is
// nothing to click.
void MouseDownCgi(KMWebRemote& remote, std::string_view line) {
  int x = -1, y = -1;
  const bool haveX = QueryInt(line, "x=", x);
  const bool haveY = QueryInt(line, "y=", y);
  if (!haveX || !haveY) x = y = -1;
  Effects().MouseDown(x, y, remote.Account() == WebAccount::Admin);
  remote.SendText("OK");
}

// "login.cgi": the login itself was the request; it answers only once the
// credentials were accepted.
void LoginCgi(KMWebRemote& remote, std::string_view) { remote.SendText("OK"); }

// "dl.cgi" with "mode=image": a stored capture by date and number.
void ImageDownloadCgi(KMWebRemote& remote, std::string_view line) {
  int year = 0, month = 0, day = 0, number = 0;
  if (!QueryInt(line, "year=", year) || !QueryInt(line, "month=", month) || !QueryInt(line, "day=", day) ||
      !QueryInt(line, "number=", number)) {
    WriteLog(LOG_MESSAGE, Source, __LINE__, "dl.cgi: the date or number of the capture is missing");
    remote.SendText("Error");
    return;
  }
  remote.SendStoredImage(year, month, day, number);
}

// "dl.cgi" with "mode=dl": the next staged file.
void StagedDownloadCgi(KMWebRemote& remote, std::string_view) { remote.SendNextDownload(); }

// "dl.cgi" otherwise: "1" while a staged file waits and none is being sent.
void StagedPollCgi(KMWebRemote& remote, std::string_view) {
  bool waiting;
  {
    AutoMutex lock(KMWeb::downloadQueueLock());
    waiting = !KMWeb::downloadQueue().empty() && !KMWeb::transferBusy.load();
  }
  remote.SendText(waiting ? "1" : "0");
}

// The clock and the updates are the admin's alone: a guest gets "Error"
// and changes nothing.
bool IsAdmin(KMWebRemote& remote) {
  if (remote.Account() == WebAccount::Admin) return true;
  remote.SendText("Error");
  return false;
}

// "dt.cgi": the admin sets the clock; the fields not given keep the current
// local time. A value that is no real time from 2017 to 2099 sets nothing.
void ClockCgi(KMWebRemote& remote, std::string_view line) {
  if (!IsAdmin(remote)) return;
  OsDateTime now;
  Effects().LocalTime(now);
  int fields[6] = {now.year, now.month, now.day, now.hour, now.minute, now.second};
  static const char* const keys[6] = {"Year=", "Month=", "Day=", "Hour=", "Minute=", "Second="};
  for (int i = 0; i < 6; ++i) QueryInt(line, keys[i], fields[i]);
  if (!OsIsSettableDateTime(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5])) {
    WriteLog(LOG_MESSAGE, Source, __LINE__, "dt.cgi: %d-%d-%d %d:%d:%d is no time to set", fields[0], fields[1],
             fields[2], fields[3], fields[4], fields[5]);
    remote.SendText("Error");
    return;
  }
  Effects().SetClock(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
  remote.SendText("Success");
}

// "updatefw.cgi": upload mode on when the line holds "mode=1", else off.
void UpdateModeCgi(KMWebRemote& remote, std::string_view requestLine) {
  if (!IsAdmin(remote)) return;
  KMWeb::uploadMode.store(requestLine.find("mode=1") != std::string_view::npos);
  remote.SendText("OK");
}

// "update.cgi": the package into the emptied update folder, unpacked and
// checked; the answer once the package's script has ended.
void UpdateCgi(KMWebRemote& remote, std::string_view) {
  if (!IsAdmin(remote)) return;
  KMUpdate::EmptyUpdateFolder();
  const std::string target = std::string(KMUpdate::UpdateFolder) + "/" + KMUpdate::PackageName;
  bool ok = remote.ReceiveUpload(target, true, 0);
  if (ok) {
    ok = KMUpdate::Install(remote.UploadBuffer(), KMWebRemote::UploadBufferSize);
  } else {
    KMUpdate::EmptyUpdateFolder();
  }
  remote.ReleaseUploadBuffer();
  remote.SendText(ok ? "Success" : "Error");
}

struct CgiCommand {
  const char* name;
  const char* with;  // a second text the line must hold, or null
  CgiHandler handler;
};

// In order of precedence: a line naming two commands runs the earlier one.
// The screen view and the remote click stand ahead of "login.cgi"; the
// downloads, the clock and the update after it.
const CgiCommand Commands[] = {
    {"stream.cgi", nullptr, &StreamCgi},
    {"mousedown.cgi", nullptr, &MouseDownCgi},
    {"login.cgi", nullptr, &LoginCgi},
    {"dl.cgi", "mode=image", &ImageDownloadCgi},
    {"dl.cgi", "mode=dl", &StagedDownloadCgi},
    {"dl.cgi", nullptr, &StagedPollCgi},
    {"dt.cgi", nullptr, &ClockCgi},
    {"update.cgi", nullptr, &UpdateCgi},
    {"updatefw.cgi", nullptr, &UpdateModeCgi},
};

// The stream command set, in place of the table while the stream mode is on.
void DispatchStream(KMWebRemote& remote, std::string_view line) {
  if (Contains(line, "param.cgi")) {
    remote.SendParamHeader();
    if (Contains(line, "action=list")) return;
    const char* body = Contains(line, "action=update") ? "status=ok\n" : "unknown action\n";
    remote.Send(body, strlen(body));
  } else if (Contains(line, "stream.cgi")) {
    remote.SendMjpegStream();
  } else if (Contains(line, "image.cgi")) {
    remote.SendJpeg();
  }
}

// True when one of the header lines asks for "Expect: 100-continue".
bool ExpectsContinue(std::string_view header) {
  size_t start = 0;
  for (size_t nl; (nl = header.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    std::string_view line = header.substr(start, nl - start);
    if (line.size() >= 7 && strncasecmp(line.data(), "expect:", 7) == 0) {
      for (size_t i = 7; i + 12 <= line.size(); ++i)
        if (strncasecmp(line.data() + i, "100-continue", 12) == 0) return true;
    }
  }
  return false;
}

}  // namespace

void KMWebRemote::DispatchCgi(std::string_view requestLine) {
  if (KMSnapScreen::streamMode.load()) {
    DispatchStream(*this, requestLine);
    return;
  }
  for (const CgiCommand& c : Commands) {
    if (Contains(requestLine, c.name) && (!c.with || Contains(requestLine, c.with))) {
      c.handler(*this, requestLine);
      return;
    }
  }
}

bool KMWebRemote::ReceiveUpload(const std::string& target, bool replaceBuffer, size_t expectedLength) {
  const char* const Source = "KMWebRemoteCGI";
  const sock::Handle s = m_socket.load();
  char* buffer;
  size_t capacity;
  if (replaceBuffer) {
    if (!m_upload) m_upload.reset(new (std::nothrow) char[UploadBufferSize]);
    if (!m_upload) {
      WriteLog(LOG_ERROR, Source, __LINE__, "No memory for the upload");
      return false;
    }
    buffer = m_upload.get();
    capacity = UploadBufferSize;
  } else {
    buffer = m_buffer.get();
    capacity = m_capacity;
  }
  // A client that waits for leave to send its body (curl does, for large
  // ones) gets it at once instead of after its own time-out.
  if (m_received > 0 && ExpectsContinue(std::string_view(m_buffer.get(), m_received))) {
    static const char Continue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    Send(Continue, sizeof Continue - 1);
  }

  // Collect until a second passes without new bytes; the wait sleeps in
  // poll, it does not spin.
  using Steady = std::chrono::steady_clock;
  size_t collected = 0;
  bool overflow = false;
  size_t drained = 0;
  auto last = Steady::now();
  for (;;) {
    const long waited =
        long(UploadSilenceMs) - long(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - last).count());
    if (waited <= 0) break;
    const sock::Ready ready = sock::WaitReadable(s, int(waited));
    if (ready == sock::Ready::Failed) {
      WriteLog(LOG_MESSAGE, Source, __LINE__, "Error select");
      return false;
    }
    if (ready == sock::Ready::No) continue;
    char discard[65536];
    // Past the buffer the rest is read and dropped, so that the answer
    // reaches a client that is still sending; a client that never stops is
    // cut off after another buffer's worth.
    char* into = overflow ? discard : buffer + collected;
    const size_t room = overflow ? sizeof discard : capacity - collected;
    const long n = room == 0 ? sock::PeerClosed : sock::Receive(s, into, room);
    if (n == sock::NothingYet) continue;
    if (n <= 0) {
      if (!overflow && room == 0) {
        // The buffer is full: one more byte would not fit.
        char probe;
        const long more = sock::Receive(s, &probe, 1);
        if (more == 1 || more == sock::NothingYet) {
          overflow = true;
          drained += more == 1 ? 1 : 0;
          last = Steady::now();
          continue;
        }
      }
      if (overflow) break;
      WriteLog(LOG_MESSAGE, Source, __LINE__, "Error recv");
      return false;
    }
    last = Steady::now();
    if (overflow) {
      drained += size_t(n);
      if (drained > UploadBufferSize) break;
    } else {
      collected += size_t(n);
    }
  }
  if (overflow) {
    WriteLog(LOG_MESSAGE, Source, __LINE__, "Error recv: the upload is larger than %zu bytes", capacity);
    return false;
  }

  size_t start = 0, length = 0;
  if (!KMUpdate::ParseMultipart(buffer, collected, &start, &length)) {
    WriteLog(LOG_MESSAGE, Source, __LINE__, "Error upload: no multipart body in %zu bytes", collected);
    return false;
  }
  if (expectedLength != 0 && length != expectedLength) return false;
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    WriteLog(LOG_MESSAGE, Source, __LINE__, "Error upload: cannot create %s", target.c_str());
    return false;
  }
  bool ok = WriteAll(fd, buffer + start, length);
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(target.c_str());
    WriteLog(LOG_MESSAGE, Source, __LINE__, "Error upload: cannot write %s", target.c_str());
  }
  return ok;
}

}  // namespace km
