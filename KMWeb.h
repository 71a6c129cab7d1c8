// The cabinet's web server: the listening socket and its accept step
// (KMWeb::Poll, run by the main frame's web timer on the GUI thread), the 30
// connection objects with their worker threads, the login slots of the
// accounts "admin" (one address) and "guest" (five addresses), the reading
// of requests and the choice of each answer.
//
// The GUI thread only accepts and hands over: every socket is non-blocking,
// every wait is a zero-time-out check followed by a short sleep on the
// replaceable clock, and a connection is read, answered and sent by its own
// thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include <wx/string.h>
#include <wx/thread.h>

#include "KMOs.h"
#include "KMSelection.h"
#include "KMThread.h"
#include "KMWebAccess.h"
#include "data/KMCaptureRecord.h"
#include "image/image.h"
#include "platform/KMSocket.h"

namespace km {

// The result of the login of one request.
enum WebLoginState : int32_t {
  LOGIN_OK = 0,            // credentials accepted, a slot claimed or renewed
  LOGIN_NONE = 1,          // no valid credentials
  LOGIN_ADMIN_BUSY = 2,    // admin credentials valid, the slot held by another address
  LOGIN_GUESTS_FULL = 3,   // guest credentials valid, all five slots held by others
  LOGIN_UNKNOWN_USER = 10  // another LoginID together with a LoginPW
};

// One login slot: the client address that holds it and the tick of its last
// use, both under the slot's lock. An all-zero address means free.
class KMWebSession {
 public:
  // Milliseconds after the last use at which Expire frees the slot.
  static constexpr uint32_t ExpiryMs = 30000;

  bool IsInUse();
  bool IsSameClient(const sock::Address& client);
  // Stores the address and stamps the tick.
  void SetClient(const sock::Address& client);
  // Frees the slot when it is in use and more than ExpiryMs passed since its
  // last use.
  void Expire();
  // Under the lock: a free slot is taken and one held by the same address
  // renewed (true); one held by another address is left (false).
  bool Claim(const sock::Address& client);
  // Frees the slot whatever its age.
  void Clear();
  sock::Address Client();

 private:
  wxMutex m_lock{wxMUTEX_RECURSIVE};
  sock::Address m_client;
  uint32_t m_lastUse = 0;
};

// One connection object with its worker thread. Free while its socket is
// NoSocket; the GUI thread attaches a connection only then, and only the
// object's own thread sets it back.
class KMWebRemote : public wxThreadAdv {
 public:
  static constexpr size_t RequestBufferSize = 1048576;
  static constexpr size_t ScreenBufferSize = 2049024;
  // A header must be whole within this time of the attach or of the
  // previous answer.
  static constexpr uint32_t HeaderDeadlineMs = 10000;
  // An idle connection closes at its first idle turn this long after its
  // attach.
  static constexpr uint32_t IdleCloseMs = 2000;
  // A send that makes no progress for this long gives up.
  static constexpr uint32_t SendStallMs = 3000;
  static constexpr uint32_t SendPaceMs = 33;
  static constexpr uint32_t AfterAnswerMs = 100;
  static constexpr uint32_t FreeTurnMs = 100;

  // With startThread false the object never runs its own loop: the caller
  // drives it through Turn (the fuzz target does).
  explicit KMWebRemote(bool startThread = true);
  ~KMWebRemote() override;
  KMWebRemote(const KMWebRemote&) = delete;
  KMWebRemote& operator=(const KMWebRemote&) = delete;

  void ThreadMain() override;
  // Asks the loop to end; the destructor waits for it.
  void RequestStop() { m_runState.store(RunStopRequested); }

  // Takes the connection: under the object's lock, allocates the request
  // buffer if absent, makes the socket non-blocking and starts a clean
  // request state. False (the connection not taken) when the socket cannot
  // be made non-blocking or the object is busy.
  bool Attach(sock::Handle socket, const sock::Address& client);
  // Frees the screen copy, closes the socket and frees the object.
  void Close();
  // One turn of the connection's loop (the thread sleeps as the loop asks).
  void Turn();

  bool IsFree() const { return m_socket.load() == sock::NoSocket; }
  sock::Handle Socket() const { return m_socket.load(); }
  // The address of the attached client (read without the lock).
  sock::Address Client() const { return sock::Address::FromPacked(m_client.load()); }

  // Answers one received request text (the lines up to its last line break).
  void ProcessRequest(std::string_view text);
  // Reads one line of the request: the request line (index 0) with its query
  // login, or a header line with its Basic login.
  void ParseHeaderLine(int index, std::string_view line);

  WebLoginState LoginState() const { return m_login; }
  // The account whose credentials the request carried and which were
  // accepted (None otherwise), for its rights.
  WebAccount Account() const { return m_account; }
  const std::string& RequestLine() const { return m_requestLine; }

  // Answers (on the connection's thread, its lock held).
  // Writes all bytes, pacing each attempt; true when all went out.
  bool Send(const void* bytes, size_t count);
  void SendTextHeader(int length);
  void SendText(const char* text);
  void SendUnauthorized();
  void HandleFileRequest(std::string_view requestLine);
  void SendFile(const std::string& path);
  // Picks the CGI command of a logged-in request (KMWebRemoteCGI.cpp).
  void DispatchCgi(std::string_view requestLine);

  // The screen image: marks the browser as viewing and sends the latest
  // published picture (an empty one before the first).
  void SendJpeg();
  // Copies the latest picture into the connection's screen copy, which
  // grows when a picture is larger than ScreenBufferSize; its length.
  int32_t CopyScreenJpeg();
  const char* ScreenCopy() const { return m_screen.get(); }
  // A file as an attachment, its type by the name's extension; the download
  // name (already header-safe) in a Content-Disposition line when given.
  // "Error" when the file cannot be opened.
  void SendAttachment(const std::string& path, const char* downloadName);
  // The stored capture of that date and number as a download in the save
  // format of the settings, with its information trailer; "Error" when the
  // library has no such record or its image cannot be loaded or converted.
  void SendStoredImage(int year, int month, int day, int number);
  // The next staged file: "busy..." while another connection sends one,
  // nothing on an empty queue, "Error file" when it cannot be opened. The
  // name leaves the queue first; a sent file is deleted.
  void SendNextDownload();
  // The stream command set: screen pictures one after another until a send
  // fails, and the text header without a length. Both end the connection
  // after their answer.
  void SendMjpegStream();
  void SendParamHeader();

  // The upload (update.cgi), whose body the header reading left in the
  // socket: collects the bytes until UploadSilenceMs pass without new ones,
  // takes the first part of the multipart body and writes its content to the
  // target, created new. With replaceBuffer the bytes are collected in an
  // upload buffer of UploadBufferSize bytes (kept until ReleaseUploadBuffer,
  // the update check's work area), otherwise in the request buffer. With an
  // expected length the content must have exactly that many bytes. False,
  // with a log line, when the bytes do not fit the buffer, the peer closes
  // or fails, the body holds no part or the file cannot be written.
  static constexpr size_t UploadBufferSize = 10485760;
  static constexpr uint32_t UploadSilenceMs = 1000;
  bool ReceiveUpload(const std::string& target, bool replaceBuffer, size_t expectedLength);
  char* UploadBuffer() { return m_upload.get(); }
  // Frees the upload buffer: the connection goes on with its 1,048,576 bytes.
  void ReleaseUploadBuffer() { m_upload.reset(); }

 private:
  void EmptyBuffer();
  void Answer();
  // The connection after an answer: kept for a further request, or closed
  // when the answer could not be sent whole.
  void AfterAnswer(bool keep);
  void ReadRequest();
  void ReadUploadHeader();
  bool EndsWithEmptyLine() const;
  void Login(WebAccount account, std::string_view password);
  void ClaimSlot(WebAccount account);
  // The size bytes of the open file in pieces through the request buffer;
  // false when a piece could not be read or sent.
  bool SendPieces(int fd, int64_t size);
  bool EnsureBuffer();
  // True with the size for an open regular file that the header's number
  // can give, once the buffer for its pieces is there; otherwise closes it.
  bool ReadyToSend(int fd, int64_t& size);

  std::atomic<sock::Handle> m_socket{sock::NoSocket};
  std::atomic<int32_t> m_runState{RunRunning};
  std::unique_ptr<char[]> m_buffer;  // m_capacity bytes of text and a terminator
  size_t m_capacity = 0;
  std::unique_ptr<char[]> m_upload;  // UploadBufferSize bytes while an upload is handled
  std::unique_ptr<char[]> m_screen;
  size_t m_screenCapacity = 0;
  int32_t m_screenLength = 0;
  // dl.cgi's stored image and its 8-bit copy, freed after each download.
  wxImage m_image;
  wxImage m_image8;
  wxMutex m_lock{wxMUTEX_RECURSIVE};
  std::string m_requestLine;
  WebLoginState m_login = LOGIN_NONE;
  WebAccount m_account = WebAccount::None;
  std::atomic<uint32_t> m_client{0};
  KMWebSession* m_claimed = nullptr;
  // Reading state of the attached connection.
  size_t m_received = 0;
  size_t m_free = RequestBufferSize;
  uint32_t m_ageTick = 0;       // the last turn without a connection
  uint32_t m_headerStart = 0;   // the attach or the end of the previous answer
  bool m_sendFailed = false;    // an answer of this request did not go out whole
  bool m_closeAfter = false;    // the answer has no length: it ends with the connection
  // Login accounting of the request being parsed.
  bool m_loginTried = false;
  bool m_loginAccepted = false;
  bool m_lockedOut = false;
};

namespace KMWeb {

constexpr int RemoteCount = 30;
constexpr int GuestSlotCount = 5;
// Connections accepted and refused at most in one Poll.
constexpr int AcceptsPerPoll = 30;
// Connections wait in the system's queue for their tick; one attach per tick
// and a flood of refused ones must not keep other clients out of it.
constexpr int ListenBacklog = 128;

// Program options of the server (the shell sets them from its command line
// before Start): the IPv4 address and port to listen on, and how many of the
// 30 connection objects one client address may hold at once.
struct Options {
  std::string address = "0.0.0.0";
  uint16_t port = 80;
  int perAddressLimit = 10;
};
Options& options();
// Takes "--web-address=A", "--web-port=N" and "--web-per-address=N" into
// options(); true when the argument was one of them and valid. A malformed
// value is logged and leaves the option as it was.
bool ParseProgramOption(const char* argument);

// Prepares the folders, reads the version text and the accounts, opens the
// listening socket and starts the 30 connection threads. False (and nothing
// listening) when the socket cannot be opened, bound or put to listen.
bool Start();
// Closes the listening socket and stops and joins the connection threads;
// nothing when stopped.
void Stop();
// The accept step: takes the pending connections (at most AcceptsPerPoll)
// and hands one to a free connection object; the others wait for later
// ticks. Refused ones (network off, no object free, the address at its
// limit) are closed at once. Of those waiting, the address with the fewest
// connections attached goes first.
void Poll();

bool IsRunning();
// The port the server listens on (0 when stopped): a port of 0 in the
// options lets the system pick one.
uint16_t BoundPort();
// Connection object i (0 to RemoteCount - 1) while running, else null.
KMWebRemote* remote(int i);

KMWebSession& adminSession();
KMWebSession& guestSession(int i);
// The first line of "./web/version.txt" as read by Start.
const std::string& versionText();

// Where the static files are opened: the default opens read-only (a file of
// the fuzz target checks every path it is asked for). It gets the name
// below "./web" and returns a descriptor or -1.
using FileOpener = int (*)(const char* path);
void SetFileOpener(FileOpener opener);  // null restores the default
int OpenWebFile(const char* path);

// The viewing and staging flags that the screen view and the download
// hand-over share with the GUI thread, under stateLock.
wxMutex& stateLock();
extern std::atomic<bool> remoteViewActive;
extern std::atomic<bool> downloadStaged;
extern std::atomic<uint32_t> lastJpegTick;
// While set, connections read a POST header byte by byte and leave its body
// in the socket for the upload receiver.
extern std::atomic<bool> uploadMode;

// The hand-over of staged files to a viewing browser. The queue holds the
// names below "./storage/sd/dl" in sending order, under downloadQueueLock,
// which also guards the test-and-set of transferBusy (a connection is
// sending a staged file).
std::list<wxString>& downloadQueue();
wxMutex& downloadQueueLock();
extern std::atomic<bool> transferBusy;
// The capture screen's export folder while it saves into the staging folder.
wxString& savedExportDir();
// True when nothing is staged, a browser views the screen and the queue is
// empty: the screens then offer saving for the browser.
bool CanStageDownload();
// Starts staging (under stateLock): false when something is staged already,
// nobody views the screen or the queue still holds names; otherwise removes
// "./storage/sd/dl.zip" and marks the download as staged.
bool BeginDownload();
// Ends staging; true when a download was staged.
bool EndDownload();
bool IsDownloadStaged();

}  // namespace KMWeb

// The characters of text up to its first '&' or blank (or its end), at most
// 1,023 of them.
std::string_view GetQueryValue(std::string_view text);
// The number at the start of a query value (the text after its key, cut as
// GetQueryValue cuts it): leading white space other than blanks, a sign and
// the decimal digits up to the first other character; 0 without digits,
// held at the ends of the 32-bit range beyond them.
int32_t GetQueryInt(std::string_view text);
// A download name as one safe path component that a header can carry
// between double quotes: CR, LF, '"', the backslash, characters below 32
// and from 128 up become '_'; at most 259 characters.
std::string HeaderSafeName(const wxString& name);

// What the CGI commands do to the cabinet, apart from their answers: the
// remote click, the clocks and the look-up of a stored capture. The fuzz
// target puts in a fake that only records.
class CgiEffects {
 public:
  virtual ~CgiEffects() = default;
  virtual void MouseDown(int x, int y, bool mayClick);
  virtual void LocalTime(OsDateTime& now);
  // Sets the board's and then the system's clock (checked by the caller).
  virtual void SetClock(int year, int month, int day, int hour, int minute, int second);
  virtual bool FindRecord(uint16_t year, uint8_t month, uint8_t day, int number, KMCaptureRecord& copy);
};
template <>
CgiEffects& DefaultSelection<CgiEffects>();

}  // namespace km
