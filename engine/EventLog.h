// One formatted line to the host's event log.
#pragma once
#include "ProgAPI.h"

void EventLog(FlashProgAPI* api, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
