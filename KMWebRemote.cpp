// The connection objects of the web server: the turn loop that reads a
// request, the login of the request, and the answers (texts, the 401 page,
// static files below "./web").
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "KMClock.h"
#include "KMDefine.h"
#include "KMLog.h"
#include "KMSnapScreen.h"
#include "KMWeb.h"
#include "KMWebAccess.h"
#include "data/KMImageTrailer.h"
#include "data/KMState.h"

namespace km {

namespace {

const char* const WebFolder = "./web";
const char* const DownloadFolder = "./storage/sd/dl";
const char* const CgiSource = "KMWebRemoteCGI";
constexpr size_t MaxPathLength = 255;
// Counts the folder too: "./web" takes 5 characters, so a request path of up to 122 passes, well
// before MaxPathLength is reached.
constexpr size_t MaxFileNameLength = 127;

const char Unauthorized[] =
    "HTTP/1.1 401 OK\r\n"
    "Accept-Ranges: bytes\r\n"
    "Connection: Keep-Alive\r\n"
    "Content-Type: text/html\r\n"
    "WWW-Authenticate: Basic realm=\"HttpServer\"\r\n"
    "\r\n"
    "<HTML><HEAD><TITLE>401 UNAUTHORIZED</TITLE></HEAD>\r\n"
    "<BODY BGCOLOR=\"#cc9999\"><H4>401 UNAUTHORIZED</H4>\r\n"
    "</BODY></HTML>\r\n";

// The fill sign "=" gives -1 as well, so one in the middle of a text makes the decoding fail.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes standard Base64 with its "=" fill; only the one canonical spelling
// of the bytes is taken (it must encode back to the same text).
bool DecodeBase64Exact(std::string_view text, std::string& out) {
  out.clear();
  if (text.empty() || text.size() % 4 != 0) return false;
  size_t fill = 0;
  while (fill < 2 && text[text.size() - 1 - fill] == '=') ++fill;
  const size_t body = text.size() - fill;
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = 0; i < body; ++i) {
    const int v = Base64Value(text[i]);
    if (v < 0) return false;
    bits = (bits << 6) | uint32_t(v);
    // Four characters of 6 bits make three bytes: "TWFu" gives 19, 22, 5 and 46, which is "Man".
    if (++count == 4) {
      out.push_back(char(bits >> 16));
      out.push_back(char(bits >> 8));
      out.push_back(char(bits));
      bits = 0;
      count = 0;
    }
  }
  // Three characters hold 18 bits: shifted up by 6 they line up with a full group, and the top two
  // bytes are taken. "TWE=" gives "Ma". Two characters work the same way with a shift of 12 and
  // one byte.
  if (count == 3) {
    bits <<= 6;
    out.push_back(char(bits >> 16));
    out.push_back(char(bits >> 8));
  } else if (count == 2) {
    bits <<= 12;
    out.push_back(char(bits >> 16));
  } else if (count != 0) {
    return false;
  }
  // The shifts above drop spare low bits, so several texts decode to the same bytes. "TR==" gives
  // "M" like "TQ==", but only "TQ==" comes back from encoding, so the first is refused.
  std::string again((out.size() + 2) / 3 * 4, '\0');
  const int n = Base64Encode(&again[0], reinterpret_cast<const unsigned char*>(out.data()), int(out.size()));
  return size_t(n) == text.size() && again.compare(0, size_t(n), text.data(), text.size()) == 0;
}

const char* ContentType(const std::string& name) {
  struct Type {
    const char* ending;
    const char* line;
  } static const types[] = {
      {".html", "Content-Type: text/html"}, {".jpg", "Content-Type: image/jpeg"},
      {".gif", "Content-Type: image/gif"},  {".js", "Content-Type: text/javascript"},
      {".css", "Content-Type: text/css"},
  };
  // The ending is looked for anywhere in the name and the first matching row wins, so the order of
  // the table counts.
  for (const Type& t : types) {
    if (name.find(t.ending) != std::string::npos) return t.line;
  }
  return "Content-Type: text/plain";
}

}  // namespace

KMWebRemote::KMWebRemote(bool startThread) {
  // A connection attached before the thread's first turn ages from here.
  m_ageTick = GetTickMs();
  m_start.store(startThread);  // last: the thread may run from here on
}

KMWebRemote::~KMWebRemote() {
  RequestStop();
  // The worker is stopped before the connection and buffer go, because its turns receive into that
  // buffer. A running Send gives up once the run state is no longer RunRunning.
  StopWorker(m_runState);
  AutoMutex lock(m_lock);
  Close();
  m_buffer.reset();
  m_capacity = 0;
}

void KMWebRemote::ThreadMain() {
  while (m_runState.load() == RunRunning) Turn();
  // The last thing the thread does with this object, after its final turn has released m_lock.
  m_runState.store(RunEnded);
}

bool KMWebRemote::Attach(sock::Handle socket, const sock::Address& client) {
  AutoMutex lock(m_lock);
  // On every false return m_socket has not been set, so the socket still belongs to the caller.
  if (!IsFree() || socket == sock::NoSocket) return false;
  if (!m_buffer) {
    // The extra byte holds the closing zero when a request fills the buffer completely. The buffer
    // is kept after Close and serves later connections.
    m_buffer.reset(new (std::nothrow) char[RequestBufferSize + 1]);
    if (!m_buffer) return false;
    m_capacity = RequestBufferSize;
  }
  // The turns receive while holding m_lock, so a blocking socket would keep the lock for as long
  // as the peer stays silent.
  if (!sock::SetNonBlocking(socket)) return false;
  m_client.store(client.Packed());
  EmptyBuffer();
  m_login = LOGIN_NONE;
  m_account = WebAccount::None;
  m_claimed = nullptr;
  m_requestLine.clear();
  m_sendFailed = false;
  m_closeAfter = false;
  m_headerStart = GetTickMs();
  // Stored last: Turn looks at the socket before it locks, and a value other than NoSocket tells
  // it that the connection is ready.
  m_socket.store(socket);
  return true;
}

// Takes no lock itself; the turn and the destructor call it with m_lock held. A second call does
// no harm, since the socket is closed only while one is set.
void KMWebRemote::Close() {
  m_screen.reset();
  m_screenCapacity = 0;
  m_upload.reset();
  m_screenLength = 0;
  const sock::Handle s = m_socket.load();
  if (s != sock::NoSocket) sock::Close(s);
  m_client.store(0);
  m_socket.store(sock::NoSocket);
}

// m_received and m_free add up to RequestBufferSize here, and each receive moves its count from
// one to the other.
void KMWebRemote::EmptyBuffer() {
  m_received = 0;
  m_free = RequestBufferSize;
  if (m_buffer) m_buffer[0] = '\0';
}

// Looks only at the newest bytes, so a header is recognised only if nothing after its empty line
// has been read yet. Bare line feeds are taken as well as CR LF pairs.
bool KMWebRemote::EndsWithEmptyLine() const {
  const char* b = m_buffer.get();
  const size_t n = m_received;
  return (n >= 2 && b[n - 1] == '\n' && b[n - 2] == '\n') ||
         (n >= 4 && memcmp(b + n - 4, "\r\n\r\n", 4) == 0);
}

void KMWebRemote::Answer() { ProcessRequest(std::string_view(m_buffer.get(), m_received)); }

void KMWebRemote::AfterAnswer(bool keep) {
  // An answer that did not go out whole leaves the peer with a broken
  // response, and one without a length ends only with the connection: the
  // connection ends here.
  if (!keep || m_sendFailed || m_closeAfter) {
    Close();
    return;
  }
  // The connection stays open, and the next request gets the whole header deadline from here.
  m_headerStart = GetTickMs();
}

void KMWebRemote::Turn() {
  const sock::Handle s = m_socket.load();
  if (s == sock::NoSocket) {
    // Renewed while no connection is attached, so the idle time of the next one does not include
    // the wait before it.
    m_ageTick = GetTickMs();
    SleepMs(FreeTurnMs);
    return;
  }
  {
    // Held through the whole answer, so Attach and the destructor wait until the request is
    // finished.
    AutoMutex lock(m_lock);
    const sock::Ready exceptional = sock::PollExceptional(s);
    if (exceptional == sock::Ready::Failed) {
      EmptyBuffer();
      Close();
    } else if (exceptional == sock::Ready::Yes) {
      // An exceptional condition ends the connection, but the lines received so far are answered
      // first; with no whole line there is no answer.
      Answer();
      EmptyBuffer();
      SleepMs(AfterAnswerMs);
      Close();
    } else if (GetTickMs() - m_headerStart > HeaderDeadlineMs) {
      // However slowly it trickles in, a header that is not whole in time
      // ends the connection unanswered.
      EmptyBuffer();
      Close();
    } else {
      switch (sock::PollReadable(s)) {
        case sock::Ready::Failed:
          EmptyBuffer();
          Close();
          break;
        case sock::Ready::No:
          if (GetTickMs() - m_ageTick > IdleCloseMs) Close();
          break;
        case sock::Ready::Yes:
          // Asked on each readable turn, so a connection attached earlier follows a change of mode
          // too.
          if (KMWeb::uploadMode.load()) {
            ReadUploadHeader();
          } else {
            ReadRequest();
          }
          break;
      }
    }
  }
  // Sleeps after m_lock is released, which gives a waiting thread the chance to take it.
  SleepMs(1);
}

void KMWebRemote::ReadRequest() {
  const long n = sock::Receive(m_socket.load(), m_buffer.get() + m_received, m_free);
  if (n == sock::NothingYet) return;
  // The peer has ended or the receive failed: what arrived is answered before the connection
  // closes.
  if (n <= 0) {
    Answer();
    EmptyBuffer();
    SleepMs(AfterAnswerMs);
    Close();
    return;
  }
  m_received += size_t(n);
  m_free -= size_t(n);
  m_buffer[m_received] = '\0';
  if (EndsWithEmptyLine()) {
    Answer();
    EmptyBuffer();
    SleepMs(AfterAnswerMs);
    AfterAnswer(true);
  } else if (m_free == 0) {
    // The buffer is full without an empty line. The whole lines in it are answered, and the
    // connection must close, as the rest of this header would be taken for a new request.
    Answer();
    EmptyBuffer();
    SleepMs(AfterAnswerMs);
    Close();
  }
}

void KMWebRemote::ReadUploadHeader() {
  const sock::Handle s = m_socket.load();
  // Up to four bytes are taken first, just enough to tell "POST" from other methods without
  // touching a body.
  if (m_received < 4) {
    const long n = sock::Receive(s, m_buffer.get() + m_received, 4 - m_received);
    if (n == sock::PeerClosed || n == sock::Failed) {
      SleepMs(1);
      Close();
      return;
    }
    if (n > 0) {
      m_received += size_t(n);
      m_free -= size_t(n);
      m_buffer[m_received] = '\0';
    }
    if (m_received < 4) {
      // Waiting for the first four bytes does not count as idle, but the header deadline in Turn
      // still limits it.
      m_ageTick = GetTickMs();
      return;
    }
  }
  if (memcmp(m_buffer.get(), "POST", 4) != 0) {
    // The bytes read so far stay in the buffer and ReadRequest appends to them. Later turns skip
    // the part above and arrive here directly.
    ReadRequest();
    return;
  }
  // A POST header is read byte by byte, so that its body stays in the socket
  // for the upload receiver.
  while (m_free > 0) {
    const long n = sock::Receive(s, m_buffer.get() + m_received, 1);
    if (n != 1) break;
    ++m_received;
    --m_free;
    m_buffer[m_received] = '\0';
    if (EndsWithEmptyLine()) break;
  }
  Answer();
  EmptyBuffer();
  SleepMs(AfterAnswerMs);
  Close();
}

// ---- request and login ------------------------------------------------------

void KMWebRemote::ProcessRequest(std::string_view text) {
  int index = 0;
  size_t start = 0;
  // Only lines closed by a line feed are parsed; an unfinished last line is ignored.
  for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    std::string_view line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ParseHeaderLine(index++, line);
  }
  if (index == 0) return;  // not even a whole request line

  const uint32_t client = m_client.load();
  // Reported once per request, however many credentials it held. If the query fails but the
  // Authorization header succeeds, the request counts as accepted.
  if (m_loginAccepted) {
    KMWebAccess::NoteAccepted(client);
  } else if (m_loginTried) {
    KMWebAccess::NoteRefused(client);
  }

  // The password was right but no session was to be had, so the request ends here, also when it
  // asks for a plain file.
  switch (m_login) {
    case LOGIN_GUESTS_FULL:
      SendText("Only 5 guest users for system.");
      return;
    case LOGIN_ADMIN_BUSY:
      SendText("Only one admin user for system.");
      return;
    default:
      break;
  }
  const std::string line = m_requestLine;
  // Only CGI requests demand a login. Without one the 401 makes the browser ask for credentials,
  // while an unknown LoginID gets a plain text and no prompt.
  if (line.find("/cgi-bin/") != std::string::npos) {
    if (m_login == LOGIN_NONE) {
      SendUnauthorized();
    } else if (m_login == LOGIN_UNKNOWN_USER) {
      SendText("Error");
    } else {
      DispatchCgi(line);
    }
    return;
  }
  HandleFileRequest(line);
}

void KMWebRemote::ParseHeaderLine(int index, std::string_view line) {
  // The request line comes first and clears the login state, so nothing carries over from the
  // previous request on a kept connection.
  if (index == 0) {
    m_login = LOGIN_NONE;
    m_account = WebAccount::None;
    m_claimed = nullptr;
    m_requestLine.assign(line.data(), line.size());
    m_loginTried = false;
    m_loginAccepted = false;
    // Read once, so all credentials of this request are treated alike.
    m_lockedOut = KMWebAccess::IsLockedOut(m_client.load());
    const size_t pw = line.find("LoginPW=");
    if (pw == std::string_view::npos) return;
    // Skips the 8 characters of "LoginPW=". A LoginID without a LoginPW is not an attempt, and the
    // Authorization header can still log in.
    const std::string_view password = GetQueryValue(line.substr(pw + 8));
    if (line.find("LoginID=admin") != std::string_view::npos) {
      Login(WebAccount::Admin, password);
    } else if (line.find("LoginID=guest") != std::string_view::npos) {
      Login(WebAccount::Guest, password);
    } else if (line.find("LoginID=") != std::string_view::npos) {
      m_login = LOGIN_UNKNOWN_USER;
      m_loginTried = true;
    }
    return;
  }
  // A login settled by the query outranks the header. After a wrong password m_login is still
  // LOGIN_NONE, so the header gets its chance.
  if (m_login != LOGIN_NONE) return;
  static constexpr std::string_view Basic = "Authorization: Basic ";
  if (line.substr(0, Basic.size()) != Basic) return;
  // Set before decoding, so that malformed or overlong credentials count as refused attempts too.
  m_loginTried = true;
  const std::string_view credential = line.substr(Basic.size());
  std::string decoded;
  // The length is tested before any decoding. 124 characters give up to 93 bytes, which is
  // "admin:" with 6 and a password of 87.
  if (credential.size() <= KMWebAccess::MaxCredentialLength && DecodeBase64Exact(credential, decoded)) {
    // The first colon separates, so a password may hold more of them: "guest:a:b" has the password
    // "a:b".
    const size_t colon = decoded.find(':');
    if (colon != std::string::npos) {
      const WebAccount account = KMWebAccess::AccountByName(std::string_view(decoded).substr(0, colon));
      if (account != WebAccount::None) Login(account, std::string_view(decoded).substr(colon + 1));
    }
  }
  // Wipes the decoded password before the string gives its memory back.
  explicit_bzero(&decoded[0], decoded.size());
}

void KMWebRemote::Login(WebAccount account, std::string_view password) {
  m_loginTried = true;
  // A locked-out address returns before Verify, so even the right password is refused and no hash
  // is computed. m_login stays LOGIN_NONE, which leads a CGI request to the 401.
  if (m_lockedOut || password.size() > KMWebAccess::MaxPasswordLength) return;
  if (!KMWebAccess::Verify(account, password)) return;
  m_loginAccepted = true;
  ClaimSlot(account);
}

// Runs only after the password was accepted. It decides whether the client gets a session, and
// m_claimed then points to an object that KMWeb owns.
void KMWebRemote::ClaimSlot(WebAccount account) {
  const sock::Address client = Client();
  if (account == WebAccount::Admin) {
    if (KMWeb::adminSession().Claim(client)) {
      m_login = LOGIN_OK;
      m_account = account;
      m_claimed = &KMWeb::adminSession();
    } else {
      m_login = LOGIN_ADMIN_BUSY;
    }
    return;
  }
  for (int i = 0; i < KMWeb::GuestSlotCount; ++i) {
    if (KMWeb::guestSession(i).Claim(client)) {
      m_login = LOGIN_OK;
      m_account = account;
      m_claimed = &KMWeb::guestSession(i);
      return;
    }
  }
  // Reached only when every guest slot has turned the client down.
  m_login = LOGIN_GUESTS_FULL;
}

// ---- answers ---------------------------------------------------------------

bool KMWebRemote::Send(const void* bytes, size_t count) {
  if (count == 0) return true;
  const sock::Handle s = m_socket.load();
  const char* p = static_cast<const char*>(bytes);
  size_t left = count;
  // The stall time runs from the last byte that moved, not from the start, so a slow peer that
  // keeps reading gets its whole answer.
  uint32_t progress = GetTickMs();
  while (left > 0) {
    // Looked at before each piece, so a stop or a broken connection ends even a long transfer.
    bool failed = m_runState.load() != RunRunning || sock::PollExceptional(s) != sock::Ready::No;
    bool moved = false;
    if (!failed) {
      const sock::Ready writable = sock::PollWritable(s);
      failed = writable == sock::Ready::Failed;
      if (writable == sock::Ready::Yes) {
        // The socket may take fewer bytes than offered; the pointer and the count move on by what
        // it took.
        const long n = sock::Transmit(s, p, left);
        failed = n == sock::Failed;
        if (n > 0) {
          p += n;
          left -= size_t(n);
          progress = GetTickMs();
          moved = true;
        }
      }
    }
    if (!failed && !moved && GetTickMs() - progress > SendStallMs) failed = true;
    if (failed) {
      // Stays set until the next Attach, so AfterAnswer closes the connection whatever is sent
      // later.
      m_sendFailed = true;
      return false;
    }
    SleepMs(SendPaceMs);
  }
  return true;
}

void KMWebRemote::SendTextHeader(int length) {
  char header[256];
  // snprintf returns the length the text needs, even when it does not fit, so the array has to
  // stay larger than the header. This one needs about 120 bytes.
  const int n = snprintf(header, sizeof header,
                         "HTTP/1.1 200 OK\r\n"
                         "Accept-Ranges: bytes\r\n"
                         "Content-Length: %d\r\n"
                         "Connection: Keep-Alive\r\n"
                         "Content-Type: text/plain\r\n"
                         "\r\n",
                         length);
  Send(header, size_t(n));
}

void KMWebRemote::SendText(const char* text) {
  const size_t length = strlen(text);
  SendTextHeader(int(length));
  Send(text, length);
}

// One less than the array, since the literal's closing zero does not belong on the wire.
void KMWebRemote::SendUnauthorized() { Send(Unauthorized, sizeof Unauthorized - 1); }

void KMWebRemote::HandleFileRequest(std::string_view requestLine) {
  const size_t blank = requestLine.find(' ');
  if (blank == std::string_view::npos) {
    SendText("Error");
    return;
  }
  // The path is the text between the first two blanks, "/a.css" in "GET /a.css HTTP/1.1"; the
  // method is not looked at. Without a second blank the rest of the line is the path.
  const std::string_view rest = requestLine.substr(blank + 1);
  std::string_view path = rest.substr(0, rest.find(' '));
  if (path == "/") path = "/index.html";
  // Only names below "./web": the path starts at its root, never climbs out
  // of it, and names no longer a file than the name buffers hold.
  const bool refused = path.empty() || path[0] != '/' || path.size() > MaxPathLength ||
                       path.find("..") != std::string_view::npos ||
                       path.find('\0') != std::string_view::npos;
  std::string name = std::string(WebFolder) + std::string(path);
  if (refused || name.size() > MaxFileNameLength) {
    SendText("Error");
    return;
  }
  SendFile(name);
}

void KMWebRemote::SendFile(const std::string& path) {
  // A regular file only: a folder or a device has no length to announce.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SendText("Error");
    return;
  }
  const int fd = KMWeb::OpenWebFile(path.c_str());
  int64_t size = 0;
  // Checks again on the open file, which may differ from what stat saw under the name. On failure
  // it has closed the descriptor, so this branch must not.
  if (!ReadyToSend(fd, size)) {
    SendText("Error");
    return;
  }
  char header[256];
  const int n = snprintf(header, sizeof header,
                         "HTTP/1.1 200 OK\r\n"
                         "Connection: Keep-Alive\r\n"
                         "%s\r\n"
                         "Content-Length: %d\r\n"
                         "\r\n",
                         ContentType(path), int(size));
  if (Send(header, size_t(n))) SendPieces(fd, size);
  close(fd);
}

bool KMWebRemote::EnsureBuffer() {
  if (m_buffer) return true;
  // Answering without an attach (the pieces need the buffer).
  m_buffer.reset(new (std::nothrow) char[RequestBufferSize + 1]);
  m_capacity = m_buffer ? RequestBufferSize : 0;
  return bool(m_buffer);
}

// False means that the descriptor is closed or was never open; true leaves it to the caller to
// close. Sizes above INT_MAX are refused because the headers print the length as an int.
bool KMWebRemote::ReadyToSend(int fd, int64_t& size) {
  struct stat st {};
  if (fd < 0) return false;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT_MAX || !EnsureBuffer()) {
    close(fd);
    return false;
  }
  size = st.st_size;
  return true;
}

// Reads into the request buffer and so overwrites the request text; whatever is still needed must
// have been copied before, as the request line is. Exactly the announced size is sent, even if the
// file grows meanwhile.
bool KMWebRemote::SendPieces(int fd, int64_t size) {
  int64_t left = size;
  while (left > 0) {
    const size_t want = left < int64_t(RequestBufferSize) ? size_t(left) : RequestBufferSize;
    const ssize_t got = read(fd, m_buffer.get(), want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      m_sendFailed = true;  // the file shrank: the length announced cannot be met
      return false;
    }
    left -= got;
    if (!Send(m_buffer.get(), size_t(got))) return false;
  }
  return true;
}

// ---- the screen ------------------------------------------------------------

int32_t KMWebRemote::CopyScreenJpeg() {
  for (;;) {
    size_t need;
    {
      AutoMutex lock(KMSnapScreen::jpegLock());
      const int32_t length = KMSnapScreen::jpegLength();
      // The first call has no copy yet and goes on to allocate, even for an empty picture.
      if (m_screen && size_t(length) <= m_screenCapacity) {
        if (length > 0) memcpy(m_screen.get(), KMSnapScreen::jpegBuffer(), size_t(length));
        m_screenLength = length;
        return length;
      }
      // At least ScreenBufferSize, so that pictures up to that size do not cause another
      // allocation.
      need = size_t(length) > ScreenBufferSize ? size_t(length) : ScreenBufferSize;
    }
    // A picture larger than the copy makes it grow; the allocation happens
    // outside the lock, and the length is read again.
    std::unique_ptr<char[]> grown(new (std::nothrow) char[need]);
    if (!grown) {
      m_screenLength = 0;
      return 0;
    }
    // The lock was released meanwhile and the picture may have grown again, so the loop repeats
    // the size test instead of copying here.
    m_screen = std::move(grown);
    m_screenCapacity = need;
  }
}

void KMWebRemote::SendJpeg() {
  {
    // Both values change under the lock, so a reader holding it sees them together.
    AutoMutex lock(KMWeb::stateLock());
    KMWeb::remoteViewActive.store(true);
    KMWeb::lastJpegTick.store(GetTickMs());
  }
  const int32_t length = CopyScreenJpeg();
  char header[256];
  const int n = snprintf(header, sizeof header,
                         "HTTP/1.1 200 OK\r\n"
                         "Accept-Ranges: bytes\r\n"
                         "Connection: Keep-Alive\r\n"
                         "Content-Type: image/jpeg\r\n"
                         "Content-Length: %d\r\n"
                         "\r\n",
                         int(length));
  // After a failed allocation the length is 0 and m_screen may be null; Send returns at once for a
  // count of 0 without touching the pointer.
  if (Send(header, size_t(n))) Send(m_screen.get(), size_t(length));
}

void KMWebRemote::SendMjpegStream() {
  // The stream announces no overall length, so the connection must end with it.
  m_closeAfter = true;
  static const char head[] =
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: multipart/x-mixed-replace; boundary=KMboundary\r\n"
      "\r\n";
  if (!Send(head, sizeof head - 1)) return;
  // Every picture after the first is closed by the line break that belongs
  // to the next boundary.
  for (const char* lead = "";; lead = "\r\n") {
    const int32_t length = CopyScreenJpeg();
    char part[256];
    const int n = snprintf(part, sizeof part,
                           "%s--KMboundary\r\n"
                           "Content-Type: image/jpeg\r\n"
                           "Content-Length: %d\r\n"
                           "\r\n",
                           lead, int(length));
    if (!Send(part, size_t(n)) || !Send(m_screen.get(), size_t(length))) return;
  }
}

void KMWebRemote::SendParamHeader() {
  // The body that follows has no announced length, so only the closing connection tells the
  // browser where it ends.
  m_closeAfter = true;
  static const char head[] =
      "HTTP/1.1 200 OK\r\n"
      "Accept-Ranges: bytes\r\n"
      "Connection: close\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n";
  Send(head, sizeof head - 1);
}

// ---- downloads -------------------------------------------------------------

namespace {

// Each text brings its own line break, unlike those of ContentType, so an unknown ending adds no
// line at all and not an empty one that would end the header.
const char* AttachmentType(const std::string& path) {
  if (path.find(".jpg") != std::string::npos) return "Content-Type: image/jpeg\r\n";
  if (path.find(".bmp") != std::string::npos) return "Content-Type: image/bmp\r\n";
  if (path.find(".tif") != std::string::npos) return "Content-Type: image/tiff\r\n";
  return "";
}

}  // namespace

void KMWebRemote::SendAttachment(const std::string& path, const char* downloadName) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  int64_t size = 0;
  if (!ReadyToSend(fd, size)) {
    SendText("Error");
    return;
  }
  std::string header = FormatCLocale(
      "HTTP/1.1 200 OK\r\n"
      "Accept-Ranges: bytes\r\n"
      "Keep-Alive: close\r\n"
      "%s"
      "Content-Length: %d\r\n",
      AttachmentType(path), int(size));
  // The name goes between quotes as it is, so the caller has to pass one fit for a header;
  // SendStoredImage uses HeaderSafeName for that. A null name leaves the line out.
  if (downloadName) header += FormatCLocale("Content-Disposition: attachment; filename=\"%s\"\r\n", downloadName);
  header += "\r\n";
  if (Send(header.data(), header.size())) SendPieces(fd, size);
  close(fd);
}

void KMWebRemote::SendStoredImage(int year, int month, int day, int number) {
  auto refuse = [this](const char* why, int y, int m, int d, int n) {
    WriteLog(LOG_MESSAGE, CgiSource, __LINE__, "dl.cgi %d-%d-%d number %d: %s", y, m, d, n, why);
    SendText("Error");
  };
  // Tested before the narrowing casts below, where a year of 67560 would turn into 2024 and find
  // the wrong day.
  if (year < 0 || year > 0xFFFF || month < 0 || month > 0xFF || day < 0 || day > 0xFF || number < 0) {
    refuse("no such date", year, month, day, number);
    return;
  }
  // A copy of the record, taken under the library's lock; nothing is
  // created for a day the library does not have.
  KMCaptureRecord record;
  if (!Selection<CgiEffects>::Get().FindRecord(uint16_t(year), uint8_t(month), uint8_t(day), number, record)) {
    refuse("no such capture", year, month, day, number);
    return;
  }
  const wxString stem = record.GetStoredFileStem();
  // The stored picture is read as ".tif" whatever the save type, which only decides the format
  // sent.
  if (!m_image.LoadFile(stem + ".tif", wxBITMAP_TYPE_ANY, -1)) {
    refuse("the capture does not load", year, month, day, number);
    return;
  }
  const int32_t saveType = g_iSaveType.load();
  const char* extension = saveType == 2 ? ".jpg" : saveType == 3 ? ".bmp" : ".tif";
  // One file per connection: parallel downloads never share one.
  const std::string temporary = FormatCLocale("%s/%d%s", DownloadFolder, int(m_socket.load()), extension);
  const wxImage* out = &m_image;
  bool written = true;
  // Save type 1 sends a resampled copy of the same width and height; the other types send the
  // loaded picture itself.
  if (saveType == 1) {
    written = m_image8.ResampleBilinearWide(m_image, m_image.GetWidth(), m_image.GetHeight(), 8);
    out = &m_image8;
  }
  // The order matters: the trailer is appended to the finished file, and a failed step skips those
  // after it.
  written = written && out->SaveFile(wxString::FromUTF8(temporary.c_str())) &&
            AppendImageTrailer(record, temporary.c_str());
  // Both pictures are released before the transfer, which can take long. From here on out must not
  // be used.
  m_image.Destroy();
  m_image8.Destroy();
  if (!written) {
    // A failed save or trailer can leave part of a file behind.
    unlink(temporary.c_str());
    refuse("the download was not written", year, month, day, number);
    return;
  }
  const wxString base = record.name.empty() ? record.GetStemName() : record.name;
  const std::string name = HeaderSafeName(base + extension);
  SendAttachment(temporary, name.c_str());
  // Removed whether or not the transfer succeeded; each request writes its own file again.
  unlink(temporary.c_str());
}

void KMWebRemote::SendNextDownload() {
  wxString name;
  bool busy = false;
  {
    // The busy test, the claim and the removal from the queue happen under one lock, so two
    // connections cannot both start a transfer or take the same name.
    AutoMutex lock(KMWeb::downloadQueueLock());
    std::list<wxString>& queue = KMWeb::downloadQueue();
    if (KMWeb::transferBusy.load()) {
      busy = true;
    } else {
      if (queue.empty()) return;  // no answer: the browser sees the connection end
      // From here on each way out has to clear the flag, or later requests would get "busy..." for
      // good.
      KMWeb::transferBusy.store(true);
      name = queue.front();
      queue.pop_front();
    }
  }
  // Answered after the lock is released, because Send may wait for a slow peer.
  if (busy) {
    SendText("busy...");
    return;
  }
  const std::string path = std::string(DownloadFolder) + "/" + std::string(name.utf8_str());
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  int64_t size = 0;
  if (!ReadyToSend(fd, size)) {
    KMWeb::transferBusy.store(false);
    WriteLog(LOG_MESSAGE, CgiSource, __LINE__, "dl.cgi: the staged file %s cannot be opened", path.c_str());
    SendText("Error file");
    return;
  }
  const std::string header = FormatCLocale(
      "HTTP/1.1 200 OK\r\n"
      "Connection: Keep-Alive\r\n"
      "Content-Type: application/octet-stream\r\n"
      "Content-Disposition: attachment; filename=\"%s\"\r\n"
      "Content-Length: %d\r\n"
      "\r\n",
      HeaderSafeName(name).c_str(), int(size));
  if (Send(header.data(), header.size())) SendPieces(fd, size);
  close(fd);
  // The entry left the queue above and the file goes here, even after a broken transfer, so each
  // staged file gets one attempt. It is removed before the flag lets the next transfer begin.
  unlink(path.c_str());
  KMWeb::transferBusy.store(false);
}

}  // namespace km
