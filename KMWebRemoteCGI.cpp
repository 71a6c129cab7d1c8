// The CGI commands of a logged-in browser: the request line names them
// anywhere ("/cgi-bin/login.cgi?LoginID=..."), and the first command of the
// table whose name occurs in the line answers. A line that names none gets
// no answer.
#include <string.h>

#include "KMHwIF.h"
#include "KMLog.h"
#include "KMOs.h"
#include "KMSnapScreen.h"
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

// "dt.cgi": the admin sets the clock; the fields not given keep the current
// local time. A value that is no real time from 2017 to 2099 sets nothing.
void ClockCgi(KMWebRemote& remote, std::string_view line) {
  if (remote.Account() != WebAccount::Admin) {
    remote.SendText("Error");
    return;
  }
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

}  // namespace km
