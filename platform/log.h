// The diagnostic log: off by default, TAVRIX_LOG=debug writes its lines to stderr.
#pragma once

namespace tavrix {

bool LogEnabled();
// Forces the log on or off (tests, the command-line tool's --verbose); otherwise the
// environment decides once, at the first line.
void SetLogEnabled(bool on);

// One diagnostic line, printf-style; the newline is added.
void LogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tavrix
