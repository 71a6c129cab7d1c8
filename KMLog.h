// Diagnostic log: one call, WriteLog, turns a level, the caller's source
// position and a printf-style message into one line for the current sink.
#pragma once

#include <atomic>
#include <cstdint>

namespace km {

using LogLevel = int32_t;
enum : LogLevel { LOG_WARNING = 0, LOG_ERROR = 1, LOG_MESSAGE = 2 };

// A sink receives the level and the finished line (no line feed). It runs
// under LogMutex: it must neither log nor wait for a thread that may log.
using LogSink = int (*)(LogLevel& level, const char* line);

// Message and line buffers hold this many bytes, the terminating zero
// included; longer texts are cut.
constexpr int LogBufferSize = 1024;

void WriteLog(LogLevel level, const char* sourceFile, int sourceLine, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void SetLogSink(LogSink sink);
LogSink GetLogSink();

// Default sink: stderr (our debugger output) and "./storage/sd/Debug.log",
// which is deleted before the first line of each run.
int DebugLogSink(LogLevel& level, const char* line);

// While false, DebugLogSink writes nothing. Initially true.
extern std::atomic<bool> LogEnabled;
// Set until DebugLogSink has handled the first line of the run.
extern std::atomic<bool> LogFirstLine;

// The path DebugLogSink appends to.
extern const char* const DebugLogPath;

// Routes the toolkit's log (wxLogError and friends) and its failed
// assertions into WriteLog, so that nothing ever pops up a modal message
// box. Safe to call more than once.
void RouteToolkitLogToDiagnostics();

}  // namespace km

#define KM_LOG(level, ...) ::km::WriteLog((level), __FILE__, __LINE__, __VA_ARGS__)
