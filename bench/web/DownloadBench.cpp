// dl.cgi of a full 16-bit capture (2736 x 1920) in each save format, the
// conversion and the sending apart, beside civetweb sending the converted
// file in the same run:
//
//   BM_Convert/<format>     load the capture, convert it, write it with its
//                           trailer (what dl.cgi does before it sends)
//   BM_DlCgi/<format>       the whole dl.cgi request, as a client sees it
//                           (request sent to last byte)
//   BM_OursSend/<format>    our server sending the converted file (first to
//                           last byte of the answer)
//   BM_CivetwebSend/<format> civetweb sending the same file
//
// Our sending is paced by design: every Send lasts at least 33 ms, and the
// header and each piece of 1,048,576 bytes are a Send each. From the first
// byte to the last the floor of a file is therefore pieces x 33 ms; the
// target is our sending within 1.25 of its floor. civetweb is unpaced: its figure shows what the machine
// could do. The accept tick runs every 10 ms here (500 ms in the program),
// so that the figures are those of the download, not of the tick.
#include <benchmark/benchmark.h>

#include <wx/init.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "KMBench.h"
#include "KMDefine.h"
#include "KMLog.h"
#include "KMWeb.h"
#include "KMWebAccess.h"
#include "WebBenchSupport.h"
#include "data/KMImageStore.h"
#include "data/KMImageTrailer.h"
#include "data/KMState.h"
#include "image/image.h"
#include "image/imageinit.h"

namespace {

using namespace km;
using namespace km::bench;
using Steady = std::chrono::steady_clock;

constexpr int Width = 2736;
constexpr int Height = 1920;
const char* const Extensions[4] = {".tif", ".tif", ".jpg", ".bmp"};
const char* const Formats[4] = {"tiff16", "tiff8", "jpeg", "bmp"};

std::string g_folder;
KMCaptureRecord g_record;
OurServer* g_ours = nullptr;
Civetweb* g_civetweb = nullptr;

std::string Converted(int saveType) { return std::string("converted") + Formats[saveType] + Extensions[saveType]; }

struct Fetched {
  size_t bytes = 0;  // of the body; 0 when the answer did not come whole
  Steady::time_point asked, first, last;
};

// One GET on a connection of its own, read to the end of its body.
Fetched Fetch(int port, const std::string& target) {
  Fetched f;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string plain = std::string("guest:") + KMWebAccess::FactoryPassword;
  std::string credentials((plain.size() + 2) / 3 * 4, '\0');
  Base64Encode(&credentials[0], reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
  const std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + credentials + "\r\n\r\n";
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return f;
  }
  f.asked = Steady::now();
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
    close(fd);
    return f;
  }
  std::string head;
  size_t length = 0, body = 0;
  bool inBody = false;
  static char buffer[1 << 20];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    f.last = Steady::now();
    if (head.empty()) f.first = f.last;
    if (!inBody) {
      head.append(buffer, size_t(n));
      const size_t end = head.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      const size_t at = head.find("Content-Length: ");
      length = at == std::string::npos ? 0 : size_t(atol(head.c_str() + at + 16));
      body = head.size() - end - 4;
      inBody = true;
    } else {
      body += size_t(n);
    }
    if (inBody && body >= length) break;
  }
  close(fd);
  f.bytes = inBody && body == length ? length : 0;
  return f;
}

// From the answer's first byte to its last: the header's Send and every
// piece's but the last end with the 33 ms pause.
double FloorSeconds(size_t bytes) {
  const double pieces = std::ceil(double(bytes) / double(KMWebRemote::RequestBufferSize));
  return pieces * KMWebRemote::SendPaceMs / 1000.0;
}

// The capture in the format, written with its trailer where both servers
// serve it.
bool Convert(int saveType, wxImage& image, wxImage& eight) {
  const std::string target = "web/" + Converted(saveType);
  bool ok = image.LoadFile(g_record.GetFileStem() + ".tif");
  const wxImage* out = &image;
  if (ok && saveType == 1) {
    ok = eight.ResampleBilinearWide(image, image.GetWidth(), image.GetHeight(), 8);
    out = &eight;
  }
  return ok && out->SaveFile(wxString::FromUTF8(target.c_str())) && AppendImageTrailer(g_record, target.c_str());
}

void BM_Convert(benchmark::State& state) {
  const int saveType = int(state.range(0));
  wxImage image, eight;
  for (auto _ : state) {
    const Steady::time_point start = Steady::now();
    const bool ok = Convert(saveType, image, eight);
    state.SetIterationTime(std::chrono::duration<double>(Steady::now() - start).count());
    if (!ok) state.SkipWithError("the conversion failed");
  }
}

// The sending alone (first to last byte), or the whole request.
void Download(benchmark::State& state, int port, const std::string& target, bool whole) {
  size_t bytes = 0;
  for (auto _ : state) {
    const Fetched f = Fetch(port, target);
    bytes = f.bytes;
    state.SetIterationTime(std::chrono::duration<double>(f.last - (whole ? f.asked : f.first)).count());
    if (bytes == 0) state.SkipWithError("no whole answer");
  }
  state.counters["bytes"] = double(bytes);
  state.counters["floor_s"] = FloorSeconds(bytes);
}

void BM_DlCgi(benchmark::State& state) {
  g_iSaveType.store(int32_t(state.range(0)));
  Download(state, g_ours->Port(), "/cgi-bin/dl.cgi?mode=image&year=2024&month=5&day=6&number=1", true);
}

void BM_OursSend(benchmark::State& state) {
  Download(state, g_ours->Port(), "/" + Converted(int(state.range(0))), false);
}

void BM_CivetwebSend(benchmark::State& state) {
  Download(state, g_civetweb->Port(), "/" + Converted(int(state.range(0))), false);
}

void Register() {
  for (int t = 0; t < 4; ++t) {
    const std::string f = Formats[t];
    benchmark::RegisterBenchmark(("BM_Convert/" + f).c_str(), BM_Convert)
        ->Arg(t)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_DlCgi/" + f).c_str(), BM_DlCgi)
        ->Arg(t)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_OursSend/" + f).c_str(), BM_OursSend)
        ->Arg(t)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_CivetwebSend/" + f).c_str(), BM_CivetwebSend)
        ->Arg(t)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
}

// A full capture of noise-like 16-bit samples, stored and in the library.
bool StoreFullCapture() {
  InitAllImageHandlers();
  MakeFolderPath("./storage/sd/data", 0777);
  wxImage image;
  if (!image.Create(Width, Height, false, 1, 16)) return false;
  FillPattern(image.GetData(), size_t(image.GetDataSize()));
  g_record.year = 2024;
  g_record.month = 5;
  g_record.day = 6;
  g_record.number = 1;
  g_record.name = "20240506001H";
  if (!image.SaveFile(g_record.GetFileStem() + ".tif") || !g_record.SaveXml()) return false;
  return KMImageStore::AddCapture(g_record) != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  km::SetLogSink(nullptr);
  // The toolkit's modules register the image handlers.
  wxInitializer toolkit(argc, argv);
  if (system("command -v civetweb >/dev/null") != 0) {
    fprintf(stderr, "civetweb is needed: scripts/deps.sh installs it\n");
    return 1;
  }
  char folder[] = "/tmp/bench_download.XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  g_folder = folder;
  // The folder goes however the run ends.
  struct Cleanup {
    ~Cleanup() {
      KMImageStore::ClearForTesting();
      std::error_code ec;
      if (chdir("/") == 0) std::filesystem::remove_all(g_folder, ec);
    }
  } cleanup;
  mkdir("web", 0755);
  if (!StoreFullCapture()) {
    fprintf(stderr, "the capture cannot be stored\n");
    return 1;
  }
  OurServer ours(10);
  Civetweb civetweb(g_folder + "/web", g_folder + "/civetweb.out");
  if (!ours.Ok() || !civetweb.Ok()) {
    fprintf(stderr, "a server does not start\n");
    return 1;
  }
  g_ours = &ours;
  g_civetweb = &civetweb;
  // Every converted file stands before any benchmark runs (they run in any
  // order).
  wxImage image, eight;
  for (int t = 0; t < 4; ++t) {
    if (!Convert(t, image, eight)) {
      fprintf(stderr, "the capture cannot be converted to %s\n", Formats[t]);
      return 1;
    }
  }
  Register();
  Results results = RunAndReport(argc, argv, {});
  for (int t = 0; t < 4; ++t) {
    const std::string f = Formats[t];
    auto seconds = [&](const std::string& name) { return results.All()[name + "/" + f].realSeconds; };
    const double convert = seconds("BM_Convert"), whole = seconds("BM_DlCgi");
    const double send = seconds("BM_OursSend"), theirs = seconds("BM_CivetwebSend");
    const double floor = results.Counter("BM_OursSend/" + f, "floor_s");
    if (send <= 0 || floor <= 0) continue;
    printf("%s: %.0f bytes; convert %.1f ms; dl.cgi %.1f ms; sending ours %.1f ms (floor %.1f ms), civetweb %.1f ms\n",
           f.c_str(), results.Counter("BM_OursSend/" + f, "bytes"), convert * 1000, whole * 1000, send * 1000,
           floor * 1000, theirs * 1000);
    PrintRatio("BM_OursSend/" + f, "its pacing floor", send / floor, 1.25);
    if (theirs > 0) printf("  sending ours / civetweb = %.1f (civetweb is unpaced)\n", send / theirs);
  }
  return 0;
}
