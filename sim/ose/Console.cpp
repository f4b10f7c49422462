/*
 * Collects everything printed through dbgprintf in one process-wide string, which the sim::console
 * functions copy, empty or split into lines. One mutex guards the text and the echo flag, so any
 * thread may print or read. With echo on, each piece also goes to stderr.
 */
#include "Console.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "port/console.h"

namespace {

struct ConsoleState {
    std::mutex mu;
    std::string text;
    bool echo = false;
};

ConsoleState& State() {
    static ConsoleState s;
    return s;
}

}  // namespace

namespace port {

void dbgprintf(const char* fmt, ...) {
    char small[256];
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // The first vsnprintf uses up ap, so a second pass needs its own copy.
    va_copy(again, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string piece;
    // 255 characters still fit beside the terminator; from 256 on the text is formatted again at
    // its full length.
    if (n >= static_cast<int>(sizeof small)) {
        piece.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(piece.data(), piece.size(), fmt, again);
        piece.resize(static_cast<std::size_t>(n));
    } else if (n > 0) {
        piece.assign(small, static_cast<std::size_t>(n));
    }
    va_end(again);
    auto& s = State();
    std::lock_guard lk(s.mu);
    s.text += piece;
    if (s.echo) std::fputs(piece.c_str(), stderr);
}

}  // namespace port

namespace sim::console {

std::string Text() {
    auto& s = State();
    std::lock_guard lk(s.mu);
    return s.text;
}

std::string Take() {
    auto& s = State();
    std::lock_guard lk(s.mu);
    std::string out;
    out.swap(s.text);
    return out;
}

void Clear() { Take(); }

std::vector<std::string> Lines() {
    std::string t = Text();
    std::vector<std::string> lines;
    std::size_t from = 0;
    // A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a",
    // "" and "b".
    while (from < t.size()) {
        std::size_t lf = t.find('\n', from);
        if (lf == std::string::npos) lf = t.size();
        lines.push_back(t.substr(from, lf - from));
        from = lf + 1;
    }
    return lines;
}

void SetEcho(bool on) {
    auto& s = State();
    std::lock_guard lk(s.mu);
    s.echo = on;
}

}  // namespace sim::console
