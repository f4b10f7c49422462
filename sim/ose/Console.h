// The programmer's debug console: everything the module prints with
// port::dbgprintf, kept in one process-wide buffer.
#pragma once
#include <string>
#include <vector>

namespace sim::console {

std::string Text();
std::string Take();  // the text so far, and the buffer cleared
void Clear();
std::vector<std::string> Lines();  // the text split at LF (a last unfinished line included)
void SetEcho(bool on);             // also write every text to stderr

}  // namespace sim::console
