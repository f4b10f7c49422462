/*
 * Formats a printf-style message, cut to 255 characters, and hands it to the host's log.
 */
#include "EventLog.h"

#include <cstdarg>
#include <cstdio>

void EventLog(FlashProgAPI* api, const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    api->EvtLogWrite(text);
}
