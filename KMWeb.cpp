/*
 * Accepts the web server's connections on the GUI thread and gives each to a connection object
 * that has its own thread. Start opens the listening socket before it creates those objects, and
 * sets the running flag last, because Poll does nothing without it. Poll drops stale waiting
 * sockets, accepts new ones into a waiting list and attaches at most one per call, while Stop
 * undoes a full or a partial start. The server state, the login slots, the queue and their locks
 * are created on first use and never freed, so connection threads can use them at any time.
 */
#include "KMWeb.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include <wx/filefn.h>

#include "KMDefine.h"
#include "KMLog.h"
#include "KMSnapScreen.h"
#include "data/KMState.h"

namespace km {

// ---- login slots ----------------------------------------------------------

bool KMWebSession::IsInUse() {
  AutoMutex lock(m_lock);
  return !m_client.IsZero();
}

bool KMWebSession::IsSameClient(const sock::Address& client) {
  AutoMutex lock(m_lock);
  return m_client == client;
}

void KMWebSession::SetClient(const sock::Address& client) {
  AutoMutex lock(m_lock);
  m_client = client;
  m_lastUse = GetTickMs();
}

void KMWebSession::Expire() {
  AutoMutex lock(m_lock);
  // The ticks are unsigned 32-bit values, so the difference stays right when the counter wraps: a
  // last use at 4294967000 and a present tick of 704 give 1000 ms. The zero test keeps a free slot
  // out of the age check.
  if (!m_client.IsZero() && GetTickMs() - m_lastUse > ExpiryMs) {
    m_client = sock::Address();
    m_lastUse = 0;
  }
}

bool KMWebSession::Claim(const sock::Address& client) {
  AutoMutex lock(m_lock);
  // The test and the store share one lock, so two connections that log in at the same moment
  // cannot both take a free slot. Calling IsInUse and then SetClient would leave a gap between the
  // two.
  if (!m_client.IsZero() && m_client != client) return false;
  m_client = client;
  m_lastUse = GetTickMs();
  return true;
}

void KMWebSession::Clear() {
  AutoMutex lock(m_lock);
  m_client = sock::Address();
  m_lastUse = 0;
}

sock::Address KMWebSession::Client() {
  AutoMutex lock(m_lock);
  return m_client;
}

std::string_view GetQueryValue(std::string_view text) {
  // The cut comes before the search, so a '&' or blank beyond 1,023 characters has no effect. From
  // "12&x=3 HTTP/1.1" the result is "12". The result is a view into the caller's text and lives no
  // longer than that text.
  if (text.size() > 1023) text = text.substr(0, 1023);
  const size_t end = text.find_first_of("& ");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

int32_t GetQueryInt(std::string_view text) {
  const std::string_view value = GetQueryValue(text);
  // strchr also finds the terminator of its own set, so the loop below tests for a zero byte
  // separately; otherwise such a byte would be skipped as white space.
  size_t i = 0;
  while (i < value.size() && strchr("\t\n\v\f\r", value[i]) && value[i] != '\0') ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  // The magnitude stops growing once it is past every 32-bit value.
  int64_t magnitude = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    // One more digit is let in while the magnitude is at most 2147483648, so it never exceeds
    // 21474836489 and cannot overflow 64 bits. "-2147483648" comes through exactly, while
    // "-99999999999" stops growing at 9999999999 and is then held at INT32_MIN.
    if (magnitude <= int64_t(INT32_MAX) + 1) magnitude = magnitude * 10 + (value[i] - '0');
  }
  const int64_t number = negative ? -magnitude : magnitude;
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return int32_t(number);
}

std::string HeaderSafeName(const wxString& name) {
  constexpr size_t MaxNameLength = 259;
  const wxString component = SafePathComponent(name);
  std::string safe;
  for (wxString::const_iterator it = component.begin(); it != component.end() && safe.size() < MaxNameLength; ++it) {
    const wxUint32 c = (*it).GetValue();
    // One character gives one byte, so the length limit counts the bytes of the result too. A
    // double quote left in place would end the quoted name in the header early.
    safe += (c < 32 || c >= 128 || c == '"' || c == '\\') ? '_' : char(c);
  }
  return safe;
}

namespace KMWeb {

std::atomic<bool> remoteViewActive{false};
std::atomic<bool> downloadStaged{false};
std::atomic<uint32_t> lastJpegTick{0};
std::atomic<bool> uploadMode{false};
std::atomic<bool> transferBusy{false};

namespace {

const char* const Source = "KMWeb";
const char* const WebFolder = "./web";
const char* const DownloadFolder = "./storage/sd/dl";
const char* const UpdateFolder = "./storage/sd/update";
// Viewing ends this long after the last screen request.
constexpr uint32_t ViewTimeoutMs = 5000;

// A connection accepted in a tick that had already attached one: it waits
// here for a later tick.
struct Waiting {
  sock::Handle socket;
  sock::Address peer;
  uint32_t since;
};

struct Server {
  std::mutex lock;  // Start and Stop
  // Atomic because Poll reads it without the lock that Start and Stop hold.
  std::atomic<sock::Handle> listenSocket{sock::NoSocket};
  std::atomic<uint16_t> port{0};
  std::unique_ptr<KMWebRemote> remotes[RemoteCount];
  std::atomic<bool> running{false};
  std::string versionText;
  Options options;
  std::atomic<FileOpener> opener{nullptr};
  std::vector<Waiting> waiting;  // the GUI thread's alone (Poll and Stop)
};

Server& TheServer() {
  static Server* server = new Server;  // outlives every connection thread
  return *server;
}

int DefaultOpen(const char* path) {
  // Non-blocking, so that a special file cannot hold the thread at open.
  return open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

void CloseRefused(sock::Handle s) {
  sock::ShutdownBoth(s);
  sock::Close(s);
}

// Reads the first line of the version file, at most 1,023 characters.
std::string ReadVersionText() {
  std::string path = std::string(WebFolder) + "/version.txt";
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return std::string();
  char line[1024];
  std::string text;
  // fgets keeps the line break, which the loop below strips. An empty file gives null here and
  // leaves the text empty, the same result as a missing file.
  if (fgets(line, sizeof line, f)) {
    text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  }
  fclose(f);
  return text;
}

// Leftovers of earlier downloads, the folder's content and the zip beside it, are removed at each
// start. The update folder is only created when missing, and its content is left alone.
void PrepareFolders() {
  const wxString dl = wxString::FromUTF8(DownloadFolder);
  if (wxDirExists(dl)) RemoveFolderTree(dl, false);
  MakeFolderPath(dl, 0777);
  const wxString update = wxString::FromUTF8(UpdateFolder);
  if (!wxDirExists(update)) MakeFolderPath(update, 0777);
  const std::string zip = std::string(DownloadFolder) + ".zip";
  if (wxFileExists(wxString::FromUTF8(zip.c_str()))) wxRemoveFile(wxString::FromUTF8(zip.c_str()));
}

int CountAttached(const sock::Address& client) {
  Server& server = TheServer();
  int n = 0;
  for (auto& r : server.remotes) {
    // Connections close on their own threads while this counts, but only the GUI thread attaches.
    // When called there, the count can therefore be out of date only by being too high, which
    // never lets an address exceed its limit.
    if (r && !r->IsFree() && r->Client() == client) ++n;
  }
  return n;
}

// Objects held by the address: attached, or promised to a waiting one.
int CountHeld(const sock::Address& client) {
  int n = CountAttached(client);
  for (const Waiting& w : TheServer().waiting) n += w.peer == client;
  return n;
}

int CountFree() {
  int n = 0;
  for (auto& r : TheServer().remotes) n += r && r->IsFree();
  return n;
}

KMWebRemote* FirstFree() {
  for (auto& r : TheServer().remotes) {
    if (r && r->IsFree()) return r.get();
  }
  return nullptr;
}

void CloseWaiting() {
  for (const Waiting& w : TheServer().waiting) CloseRefused(w.socket);
  TheServer().waiting.clear();
}

// The one connection a tick attaches: of the waiting ones, that of the
// address with the fewest connections attached, the longest waiting among
// equals. One client that reconnects fast cannot take every tick.
void AttachOne() {
  std::vector<Waiting>& waiting = TheServer().waiting;
  if (waiting.empty()) return;
  KMWebRemote* r = FirstFree();
  if (!r) return;  // they wait for a later tick
  size_t best = 0;
  int bestCount = CountAttached(waiting[0].peer);
  for (size_t i = 1; i < waiting.size(); ++i) {
    const int count = CountAttached(waiting[i].peer);
    // New connections are added at the end and erasing keeps the order, so the strict comparison
    // leaves the longest waiting one chosen among equals. With A (3 attached), B (0) and C (0)
    // waiting in that order, B is taken.
    if (count < bestCount) {
      best = i;
      bestCount = count;
    }
  }
  // Copied before the erase, which moves later entries into this place.
  const Waiting chosen = waiting[best];
  waiting.erase(waiting.begin() + long(best));
  // When Attach refuses, the socket is still owned here and has already left the waiting list, so
  // it would leak if it were not closed.
  if (!r->Attach(chosen.socket, chosen.peer)) CloseRefused(chosen.socket);
}

void ExpireSessions() {
  adminSession().Expire();
  for (int i = 0; i < GuestSlotCount; ++i) guestSession(i).Expire();
}

}  // namespace

Options& options() { return TheServer().options; }

bool ParseProgramOption(const char* argument) {
  if (!argument) return false;
  struct Named {
    const char* prefix;
    int which;
  } names[] = {{"--web-address=", 0}, {"--web-port=", 1}, {"--web-per-address=", 2}};
  for (const Named& n : names) {
    const size_t length = strlen(n.prefix);
    if (strncmp(argument, n.prefix, length) != 0) continue;
    const char* value = argument + length;
    if (n.which == 0) {
      sock::Address a;
      // The parse only checks the value; the text itself is stored, and Start parses it again.
      if (!sock::Address::Parse(value, a)) break;
      options().address = value;
      return true;
    }
    char* end = nullptr;
    // strtol reports an overflow only through errno and does not clear it on success, so an old
    // error would otherwise reject a good number.
    errno = 0;
    const long number = strtol(value, &end, 10);
    // The whole value must be a number: "--web-port=80x" stops at the 'x' and leaves the loop for
    // the warning below. A number out of range, such as port 70000, gets there through the last
    // break.
    if (errno != 0 || end == value || *end != '\0') break;
    if (n.which == 1 && number >= 0 && number <= 65535) {
      options().port = uint16_t(number);
      return true;
    }
    if (n.which == 2 && number >= 1 && number <= RemoteCount) {
      options().perAddressLimit = int(number);
      return true;
    }
    break;
  }
  // Unknown names that begin with "--web-" are logged as well. Other arguments return false
  // silently, so the caller can try them as something else.
  if (strncmp(argument, "--web-", 6) == 0) {
    WriteLog(LOG_WARNING, Source, __LINE__, "Error option %.64s", argument);
  }
  return false;
}

KMWebSession& adminSession() {
  static KMWebSession* session = new KMWebSession;
  return *session;
}

KMWebSession& guestSession(int i) {
  static KMWebSession* sessions = new KMWebSession[GuestSlotCount];
  // An index out of range is held at the nearest slot: -1 gives slot 0 and 7 gives slot 4.
  return sessions[i < 0 ? 0 : (i >= GuestSlotCount ? GuestSlotCount - 1 : i)];
}

wxMutex& stateLock() {
  static wxMutex* lock = new wxMutex(wxMUTEX_RECURSIVE);
  return *lock;
}

const std::string& versionText() { return TheServer().versionText; }

std::list<wxString>& downloadQueue() {
  static std::list<wxString>* queue = new std::list<wxString>;
  return *queue;
}

wxMutex& downloadQueueLock() {
  static wxMutex* lock = new wxMutex(wxMUTEX_RECURSIVE);
  return *lock;
}

wxString& savedExportDir() {
  static wxString* folder = new wxString;
  return *folder;
}

bool CanStageDownload() {
  // This is only a look ahead, as the flags are read without stateLock and may change right after.
  // BeginDownload repeats the tests before it stages anything.
  if (downloadStaged.load() || !remoteViewActive.load()) return false;
  AutoMutex lock(downloadQueueLock());
  return downloadQueue().empty();
}

bool BeginDownload() {
  {
    // Each lock alone: the queue first, then the flags.
    AutoMutex queueLock(downloadQueueLock());
    if (!downloadQueue().empty()) return false;
  }
  AutoMutex lock(stateLock());
  // Tested and set under the one lock, so two callers cannot both stage. Poll ends viewing under
  // the same lock and not while something is staged, so the viewing flag cannot time out between
  // this test and the store.
  if (downloadStaged.load() || !remoteViewActive.load()) return false;
  const std::string zip = std::string(DownloadFolder) + ".zip";
  unlink(zip.c_str());
  downloadStaged.store(true);
  return true;
}

bool EndDownload() {
  AutoMutex lock(stateLock());
  return downloadStaged.exchange(false);
}

bool IsDownloadStaged() {
  AutoMutex lock(stateLock());
  return downloadStaged.load();
}

void SetFileOpener(FileOpener opener) { TheServer().opener.store(opener); }

int OpenWebFile(const char* path) {
  // Loaded once, so the test and the call use the same pointer even if SetFileOpener changes it
  // meanwhile.
  FileOpener opener = TheServer().opener.load();
  return opener ? opener(path) : DefaultOpen(path);
}

bool IsRunning() { return TheServer().running.load(); }

uint16_t BoundPort() { return TheServer().port.load(); }

KMWebRemote* remote(int i) {
  if (i < 0 || i >= RemoteCount) return nullptr;
  return TheServer().remotes[i].get();
}

bool Start() {
  Server& server = TheServer();
  {
    std::lock_guard<std::mutex> lock(server.lock);
    if (server.running.load()) return true;
    server.versionText = ReadVersionText();
  }
  PrepareFolders();
  KMWebAccess::Load();

  std::unique_lock<std::mutex> lock(server.lock);
  sock::Address address;
  // No socket exists yet, so this failure returns directly; the later ones go through fail, which
  // has things to undo.
  if (!sock::Address::Parse(server.options.address.c_str(), address)) {
    WriteLog(LOG_ERROR, Source, __LINE__, "Error address %.64s", server.options.address.c_str());
    return false;
  }
  const sock::Handle s = sock::OpenTcp();
  // Stored before it is checked, so that Stop, called by fail, finds the socket and closes it.
  server.listenSocket.store(s);
  auto fail = [&](int line, const char* text) {
    // Stop takes the same mutex, which is not recursive, so calling it with the lock still held
    // would deadlock. The line number is passed in so that the log names the step that failed and
    // not this lambda.
    lock.unlock();
    Stop();
    WriteLog(LOG_ERROR, Source, line, "%s", text);
    return false;
  };
  if (s == sock::NoSocket || !sock::SetNonBlocking(s)) return fail(__LINE__, "Error ioctlsocket");
  sock::SetReuseAddress(s);
  if (!sock::Bind(s, address, server.options.port)) return fail(__LINE__, "Error bind");
  if (!sock::Listen(s, ListenBacklog)) return fail(__LINE__, "Error list");
  server.port.store(sock::LocalPort(s));
  // The snapshot grabs while a browser views the screen.
  KMSnapScreen::SetViewingQuery([] { return remoteViewActive.load(); });
  for (auto& r : server.remotes) {
    r = std::make_unique<KMWebRemote>();
    if (!r->HasThread()) return fail(__LINE__, "Error thread");
  }
  server.running.store(true);
  return true;
}

void Stop() {
  Server& server = TheServer();
  std::lock_guard<std::mutex> lock(server.lock);
  // The exchange leaves NoSocket behind, so a second Stop does not close the same handle again.
  const sock::Handle s = server.listenSocket.exchange(sock::NoSocket);
  if (s != sock::NoSocket) {
    sock::ShutdownBoth(s);
    sock::Close(s);
  }
  server.running.store(false);
  server.port.store(0);
  KMSnapScreen::SetViewingQuery(nullptr);
  // Waiting sockets belong to no connection object yet, so the resets below would not close them.
  CloseWaiting();
  // Ask every loop to end first, so that the threads wind down together.
  for (auto& r : server.remotes) {
    if (r) r->RequestStop();
  }
  // Each destructor waits for its thread, so no connection thread is left when Stop returns, and
  // remote then gives null.
  for (auto& r : server.remotes) r.reset();
}

void Poll() {
  Server& server = TheServer();
  const sock::Handle listener = server.listenSocket.load();
  if (listener == sock::NoSocket || !server.running.load()) return;

  {
    AutoMutex lock(stateLock());
    // A staged download keeps the viewing state alive, however long ago the last screen request
    // came.
    if (remoteViewActive.load() && !downloadStaged.load() &&
        GetTickMs() - lastJpegTick.load() > ViewTimeoutMs) {
      remoteViewActive.store(false);
    }
  }

  // Those waiting from an earlier tick go when the network is switched off,
  // and when they waited as long as a header may take.
  std::vector<Waiting>& waiting = server.waiting;
  if (!g_bNet.load()) CloseWaiting();
  // The index moves on only when nothing was erased, because an erase brings the next entry to the
  // same place.
  for (size_t i = 0; i < waiting.size();) {
    if (GetTickMs() - waiting[i].since > KMWebRemote::HeaderDeadlineMs) {
      CloseRefused(waiting[i].socket);
      waiting.erase(waiting.begin() + long(i));
    } else {
      ++i;
    }
  }

  bool acceptedWithNet = false;
  bool noResourceLogged = false;
  // Refused connections count towards the bound too, so a flood of them cannot hold the GUI thread
  // in this loop.
  for (int i = 0; i < AcceptsPerPoll; ++i) {
    sock::Handle s = sock::NoSocket;
    sock::Address peer;
    if (sock::Accept(listener, s, peer) != sock::AcceptResult::Accepted) break;
    if (!g_bNet.load()) {
      CloseRefused(s);
      continue;
    }
    acceptedWithNet = true;
    // Waiting connections count towards the limit: with a limit of 10, an address that has 7
    // attached and 3 waiting is refused. Without that, one address could pass the limit before its
    // connections are attached.
    if (!sock::SetNonBlocking(s) || CountHeld(peer) >= server.options.perAddressLimit ||
        waiting.size() >= size_t(AcceptsPerPoll)) {
      CloseRefused(s);
      continue;
    }
    // Each waiting connection has a claim on one free object, so a new one needs a free object
    // beyond those. With 3 free and 2 waiting it is taken; with 2 free and 2 waiting it is
    // refused.
    if (CountFree() <= int(waiting.size())) {
      CloseRefused(s);
      // One line per tick, however many a client sends.
      if (!noResourceLogged) WriteLog(LOG_MESSAGE, Source, __LINE__, "No-Resource");
      noResourceLogged = true;
      continue;
    }
    waiting.push_back(Waiting{s, peer, GetTickMs()});
  }
  // Runs after the accept loop, so a connection that came in this tick can be attached at once
  // when no other goes before it.
  AttachOne();
  // Slots expire only when a connection came in with the network on.
  if (acceptedWithNet) ExpireSessions();
}

}  // namespace KMWeb
}  // namespace km
