// One place through which the core library writes its log lines, so that
// every message format passes through translation first.
#pragma once

// One log line with its result code; `format` is translated before use.
void vyxLog(unsigned code, const char* format, ...) __attribute__((format(printf, 2, 3)));
