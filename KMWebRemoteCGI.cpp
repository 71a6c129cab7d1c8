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
#include "KMLog.h"
#include "KMUpdate.h"
#include "KMWeb.h"

namespace km {

namespace {

using CgiHandler = void (*)(KMWebRemote& remote, std::string_view requestLine);

// "login.cgi": the login itself was the request; it answers only once the
// credentials were accepted.
void LoginCgi(KMWebRemote& remote, std::string_view) { remote.SendText("OK"); }

// Updates are the admin's alone: a guest gets "Error" and changes nothing.
bool IsAdmin(KMWebRemote& remote) {
  if (remote.Account() == WebAccount::Admin) return true;
  remote.SendText("Error");
  return false;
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
  CgiHandler handler;
};

// In order of precedence: a line naming two commands runs the earlier one.
// The screen view and the remote click stand ahead of "login.cgi"; the
// downloads, the clock and the update after it.
const CgiCommand Commands[] = {
    {"login.cgi", &LoginCgi},
    {"update.cgi", &UpdateCgi},
    {"updatefw.cgi", &UpdateModeCgi},
};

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
  for (const CgiCommand& c : Commands) {
    if (requestLine.find(c.name) != std::string_view::npos) {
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
