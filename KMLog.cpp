/*
 * Turns log calls into single lines and passes them to one replaceable sink. WriteLog formats the
 * message, wraps it in the pattern of its level and calls the sink, all under LogMutex, so lines
 * from several threads do not mix. The default sink writes to stderr and appends to the debug
 * file. Once RouteToolkitLogToDiagnostics has run, toolkit messages and failed assertions take the
 * same path.
 */
#include "KMLog.h"

#include <cstdarg>
#include <cstdio>

#include <wx/debug.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include "KMGlobals.h"
#include "KMThread.h"

namespace km {

std::atomic<bool> LogEnabled{true};
std::atomic<bool> LogFirstLine{true};
const char* const DebugLogPath = "./storage/sd/Debug.log";

namespace {

std::atomic<LogSink> g_sink{&DebugLogSink};

const char* const LevelFormats[9] = {
    "%s(%d): warning :%s",   "%s(%d): error :%s",     "%s(%d): message :%s",
    "%s(%d): unknown_0 :%s", "%s(%d): unknown_1 :%s", "%s(%d): unknown_2 :%s",
    "%s(%d): unknown_3 :%s", "%s(%d): unknown_4 :%s", "%s(%d): unknown :%s",
};

const char* FormatForLevel(LogLevel level) {
  // A negative level becomes a large unsigned number and so falls to the last pattern, like any
  // level above 7.
  const uint32_t index = static_cast<uint32_t>(level);
  return LevelFormats[index < 8 ? index : 8];
}

}  // namespace

void WriteLog(LogLevel level, const char* sourceFile, int sourceLine, const char* format, ...) {
  AutoMutex lock(LogMutex());
  char message[LogBufferSize];
  char line[LogBufferSize];

  va_list args;
  va_start(args, format);
  // A message too long for the buffer is cut, not dropped; only a missing format or a formatting
  // error leaves it empty.
  if (!format || vsnprintf(message, sizeof message, format, args) < 0) message[0] = '\0';
  va_end(args);

  if (snprintf(line, sizeof line, FormatForLevel(level), sourceFile ? sourceFile : "", sourceLine,
               message) < 0) {
    line[0] = '\0';
  }
  LogSink sink = g_sink.load();
  if (sink) sink(level, line);
}

void SetLogSink(LogSink sink) { g_sink.store(sink); }

LogSink GetLogSink() { return g_sink.load(); }

int DebugLogSink(LogLevel& /*level*/, const char* line) {
  if (!LogEnabled.load()) return 0;

  fputs(line, stderr);
  fputs("\n", stderr);

  // The exchange yields true to one caller only, so the old file is removed once, before the first
  // append. With logging off this is not reached and the old file stays.
  if (LogFirstLine.exchange(false)) {
    wxLogNull quiet;  // a missing file is normal
    if (wxFileExists(DebugLogPath)) wxRemoveFile(DebugLogPath);
  }

  FILE* file = fopen(DebugLogPath, "a+b");
  if (!file) return 0;
  fprintf(file, "%s\n", line);
  return fclose(file);
}

namespace {

// Toolkit log target that hands every message to WriteLog.
class DiagnosticsLogTarget : public wxLog {
 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override {
    if (level > wxLOG_Info) return;  // verbose, debug and trace stay out of the log
    LogLevel ours = LOG_MESSAGE;
    // Toolkit levels grow as severity falls, so this also takes in fatal errors.
    if (level <= wxLOG_Error) ours = LOG_ERROR;
    else if (level == wxLOG_Warning) ours = LOG_WARNING;
    // The text goes in as an argument, since a percent sign in it would otherwise be read as a
    // format.
    WriteLog(ours, info.filename ? info.filename : "wxLog", info.line, "%s",
             static_cast<const char*>(msg.utf8_str()));
  }
};

// A failed toolkit assertion becomes a line of the diagnostic log instead
// of a dialog; the program goes on.
void LogToolkitAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                      const wxString& msg) {
  WriteLog(LOG_ERROR, static_cast<const char*>(file.utf8_str()), line,
           "toolkit assertion failed in %s: %s %s", static_cast<const char*>(func.utf8_str()),
           static_cast<const char*>(cond.utf8_str()), static_cast<const char*>(msg.utf8_str()));
}

}  // namespace

void RouteToolkitLogToDiagnostics() {
  wxSetAssertHandler(&LogToolkitAssert);
  static DiagnosticsLogTarget* target = nullptr;
  if (wxLog::GetActiveTarget() == target && target) return;
  target = new DiagnosticsLogTarget;
  // SetActiveTarget hands back the previous target, which the caller then owns and has to delete.
  delete wxLog::SetActiveTarget(target);
}

}  // namespace km
