/*
 * Turns a job's TOML text into a JobSpec checked against the device's geometry, reporting problems
 * as a JobFileError that names the file and the key or line. LoadJobFile reads the bytes and
 * passes them to ParseJobText, which runs CheckKeyDepth before the TOML parser and then has Reader
 * walk the table. Reader's typed getters end in Fail on a wrong type or range, and Fail throws, so
 * code after a check can rely on it. Keys left out keep the JobSpec's defaults. Block selections
 * are parsed here and later queried block by block while the job is prepared.
 */
#include "sim/host/JobFile.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <toml++/toml.h>

namespace sim {

namespace fs = std::filesystem;

namespace {

struct OpName {
    JobOp op;
    const char* name;
};
// Used in both directions: the reader looks up an operation by name, JobOpName a name by
// operation.
constexpr OpName kOpNames[] = {
    {JobOp::IdCheck, "id_check"}, {JobOp::BlankCheck, "blank_check"}, {JobOp::Erase, "erase"},
    {JobOp::Program, "program"},  {JobOp::Verify, "verify"},          {JobOp::Read, "read"},
};

// A new top-level key needs an entry here as well as a branch in Reader::Read; without the entry
// it is refused as unknown.
constexpr const char* kTopKeys[] = {"image",         "operations", "sockets",  "controller", "window_blocks",
                                    "program_blocks", "erase_blocks", "byte_swap", "dump",       "settings",
                                    "socket",        "workspace_bytes"};
// The host holds its work space in memory: a job cannot ask for more.
constexpr std::uint64_t kMaxWorkSpaceBytes = 256u << 20;
// Each key here needs its own branch in ReadSocketKey: the last branch there takes whatever is
// left as never_ready.
constexpr const char* kSocketKeys[] = {"bad_blocks", "load", "program_fail", "erase_fail",
                                       "bit_errors", "wrong_id", "never_ready"};

// The array's length is deduced, so the key tables can grow without a count to keep in step.
// Comparing with a string_view compares the text, not the pointers.
template <size_t N>
bool OneOf(std::string_view key, const char* const (&names)[N]) {
    return std::find(std::begin(names), std::end(names), key) != std::end(names);
}

// Reads one job file; every complaint names the file and the key.
class Reader {
public:
    Reader(const fs::path& file, const NandGeometry& geo) : m_file(file), m_geo(geo) {}

    // Marked noreturn so that functions may end in a call to it without returning a value, as
    // Selection does.
    [[noreturn]] void Fail(const std::string& key, const std::string& problem) const {
        throw JobFileError(m_file.string() + ": " + key + ": " + problem);
    }

    // Both limits are included. value() alone would also convert other types, such as the float
    // 2.0, so is_integer is asked as well. The sign is tested before the cast, which would turn -1
    // into a huge positive number.
    std::uint64_t Integer(const toml::node& n, const std::string& key, std::uint64_t min, std::uint64_t max) const {
        const auto v = n.value<std::int64_t>();
        if (!n.is_integer() || !v) Fail(key, "expected an integer");
        if (*v < 0 || std::uint64_t(*v) < min || std::uint64_t(*v) > max)
            Fail(key, std::to_string(*v) + " is outside " + std::to_string(min) + "-" + std::to_string(max));
        return std::uint64_t(*v);
    }
    // The device must have at least one block, since blocks - 1 is unsigned. With 1024 blocks, 0
    // to 1023 are accepted.
    std::uint32_t Block(const toml::node& n, const std::string& key) const {
        return std::uint32_t(Integer(n, key, 0, m_geo.blocks - 1));
    }
    std::uint32_t Page(const toml::node& n, const std::string& key) const {
        return std::uint32_t(Integer(n, key, 0, m_geo.pagesPerBlock - 1));
    }
    std::string String(const toml::node& n, const std::string& key) const {
        if (!n.is_string()) Fail(key, "expected a string");
        return *n.value<std::string>();
    }
    bool Bool(const toml::node& n, const std::string& key) const {
        if (!n.is_boolean()) Fail(key, "expected true or false");
        return *n.value<bool>();
    }
    // The reference points into the parsed table and lasts only as long as that table does.
    const toml::array& Array(const toml::node& n, const std::string& key) const {
        if (!n.is_array()) Fail(key, "expected an array");
        return *n.as_array();
    }
    // An array of fixed-length integer tuples: [[a, b], ...].
    template <class F>
    void Tuples(const toml::node& n, const std::string& key, size_t len, const char* shape, F&& each) const {
        // The callback may index up to len without checking, as the length has been tested; the
        // elements' types and ranges are still its own to check. It gets a key such as
        // bit_errors[2], so a complaint points at the exact tuple.
        const toml::array& a = Array(n, key);
        for (size_t i = 0; i < a.size(); ++i) {
            const std::string k = key + "[" + std::to_string(i) + "]";
            if (!a[i].is_array() || a[i].as_array()->size() != len) Fail(k, std::string("expected ") + shape);
            each(*a[i].as_array(), k);
        }
    }
    std::vector<std::uint32_t> Blocks(const toml::node& n, const std::string& key) const {
        std::vector<std::uint32_t> out;
        const toml::array& a = Array(n, key);
        for (size_t i = 0; i < a.size(); ++i) out.push_back(Block(a[i], key + "[" + std::to_string(i) + "]"));
        // Order and repeats in the job file carry no meaning here: [5, 3, 5] becomes 3, 5.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    // A file named relative to the job file, readable, at most maxBytes long.
    fs::path ExistingFile(const toml::node& n, const std::string& key, std::uintmax_t maxBytes,
                          std::uintmax_t* bytes) const {
        const std::string name = String(n, key);
        if (name.empty()) Fail(key, "names no file");
        // The system would read the name only up to a NUL: another file.
        if (name.find('\0') != std::string::npos) Fail(key, "a file name holds no NUL character");
        // An absolute name replaces the job file's folder altogether, as the path operator /
        // defines it.
        const fs::path p = m_file.parent_path() / name;
        std::error_code ec;
        if (!fs::exists(p, ec)) Fail(key, "no such file: " + p.string());
        // The type is tested before the trial opening, so a fifo is never opened, which could
        // block.
        if (!fs::is_regular_file(p, ec) || !std::ifstream(p, std::ios::binary)) Fail(key, "cannot read " + p.string());
        const std::uintmax_t size = fs::file_size(p, ec);
        if (ec) Fail(key, "cannot read " + p.string());
        // A file of exactly maxBytes is accepted.
        if (size > maxBytes)
            Fail(key, p.string() + " holds " + std::to_string(size) + " bytes, more than the device's " +
                          std::to_string(maxBytes));
        if (bytes) *bytes = size;
        return p;
    }
    // The selection parser knows only the text, so its complaint is caught and thrown again with
    // the file and key in front.
    BlockSelection Selection(const toml::node& n, const std::string& key) const {
        try {
            return ParseBlockSelection(String(n, key), m_geo.blocks);
        } catch (const std::invalid_argument& e) {
            Fail(key, e.what());
        }
    }

    JobSpec Read(const toml::table& t) const {
        JobSpec job;
        job.jobFile = m_file;
        // Unknown keys are refused before anything is read, so a misspelt key is an error and not
        // a silently kept default.
        for (auto&& [k, v] : t)
            if (!OneOf(k.str(), kTopKeys)) Fail(std::string(k.str()), "unknown key");

        // Widened before multiplying, so the device's size is not computed in 32 bits.
        const std::uintmax_t deviceBytes = std::uintmax_t(m_geo.BlockBytes()) * m_geo.blocks;
        if (!t.contains("image")) Fail("image", "missing (the image file is required)");
        job.image = ExistingFile(*t.get("image"), "image", deviceBytes, &job.imageBytes);

        if (auto n = t.get("operations")) {
            // The defaults are dropped before the listed operations go in. Order and repeats are
            // kept, and an empty array gives a job that runs no operation.
            job.operations.clear();
            const toml::array& a = Array(*n, "operations");
            for (size_t i = 0; i < a.size(); ++i) {
                const std::string k = "operations[" + std::to_string(i) + "]";
                const std::string name = String(a[i], k);
                auto it = std::find_if(std::begin(kOpNames), std::end(kOpNames),
                                       [&](const OpName& o) { return name == o.name; });
                if (it == std::end(kOpNames)) Fail(k, "unknown operation \"" + name + "\"");
                job.operations.push_back(it->op);
            }
        }
        // Tested only once the operations are settled, so it covers the default list too. An empty
        // image remains allowed for jobs that neither program nor verify.
        if (job.imageBytes == 0 && (job.Has(JobOp::Program) || job.Has(JobOp::Verify)))
            Fail("image", job.image.string() + " is empty: nothing to program");
        if (auto n = t.get("sockets")) {
            job.sockets.clear();
            const toml::array& a = Array(*n, "sockets");
            for (size_t i = 0; i < a.size(); ++i)
                job.sockets.push_back(int(Integer(a[i], "sockets[" + std::to_string(i) + "]", 1, 4)));
            // Sorted with repeats removed, so [3, 1, 3] becomes 1, 3. An empty array is refused
            // rather than read as the default.
            std::sort(job.sockets.begin(), job.sockets.end());
            job.sockets.erase(std::unique(job.sockets.begin(), job.sockets.end()), job.sockets.end());
            if (job.sockets.empty()) Fail("sockets", "no socket in use");
        }
        if (auto n = t.get("controller")) {
            const std::string c = String(*n, "controller");
            if (c == "standard")
                job.controller = Controller::Standard;
            else if (c == "accelerated")
                job.controller = Controller::Accelerated;
            else
                Fail("controller", "expected \"standard\" or \"accelerated\", not \"" + c + "\"");
        }
        // The lower limit of 1 matters: the job divides by this number to count its windows.
        if (auto n = t.get("window_blocks"))
            job.windowBlocks = std::uint32_t(Integer(*n, "window_blocks", 1, m_geo.blocks));
        if (auto n = t.get("program_blocks")) {
            job.programBlocks = Selection(*n, "program_blocks");
            // Recorded apart from the selection because leaving the key out differs from "all":
            // without it the job programs only the blocks the image covers.
            job.programBlocksGiven = true;
        }
        if (auto n = t.get("erase_blocks")) job.eraseBlocks = Selection(*n, "erase_blocks");
        if (auto n = t.get("byte_swap")) job.byteSwap = Bool(*n, "byte_swap");
        // Zero is a size in its own right here, distinct from leaving the key out, which keeps the
        // host's own size.
        if (auto n = t.get("workspace_bytes"))
            job.workspaceBytes = std::uint32_t(Integer(*n, "workspace_bytes", 0, kMaxWorkSpaceBytes));
        if (auto n = t.get("dump")) {
            const std::string d = String(*n, "dump");
            if (d == "written")
                job.dump = DumpRange::Written;
            else if (d == "full")
                job.dump = DumpRange::Full;
            else
                Fail("dump", "expected \"written\" or \"full\", not \"" + d + "\"");
        }
        if (auto n = t.get("settings")) ReadSettings(*n, job);
        if (auto n = t.get("socket")) ReadSockets(*n, job, deviceBytes);
        return job;
    }

private:
    // Setting names are not checked against a list. One the module never asks for shows up in the
    // outcome's unreadSettings after the run.
    void ReadSettings(const toml::node& n, JobSpec& job) const {
        if (!n.is_table()) Fail("settings", "expected a table of settings");
        for (auto&& [k, v] : *n.as_table()) {
            const std::string name(k.str());
            const std::string key = "settings.\"" + name + "\"";
            if (v.is_string()) {
                job.settings.push_back({name, *v.value<std::string>()});
            } else if (v.is_integer()) {
                // Negative values are kept as their 32-bit pattern (-1 = all ones).
                const std::int64_t i = *v.value<std::int64_t>();
                // Accepts -2147483648 to 4294967295, signed and unsigned 32-bit values alike. The
                // cast below wraps modulo 2^32, so -2 is stored as 4294967294.
                if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::uint32_t>::max())
                    Fail(key, std::to_string(i) + " does not fit in 32 bits");
                job.settings.push_back({name, std::uint32_t(i)});
            } else if (v.is_boolean()) {
                // Stored as a number, so true and 1 mean the same to the module.
                job.settings.push_back({name, std::uint32_t(*v.value<bool>() ? 1 : 0)});
            } else {
                Fail(key, "expected an integer or a string");
            }
        }
    }

    // A socket may have a table without being listed in sockets: Prepare sets up all four devices.
    void ReadSockets(const toml::node& n, JobSpec& job, std::uintmax_t deviceBytes) const {
        if (!n.is_table()) Fail("socket", "expected [socket.N] tables");
        for (auto&& [k, v] : *n.as_table()) {
            const std::string num(k.str());
            const std::string prefix = "socket." + num;
            // The length is tested first, so "12" is refused and an empty key is never indexed.
            // The digit then gives the array position: "3" is entry 2.
            if (num.size() != 1 || num[0] < '1' || num[0] > '4') Fail(prefix, "a socket is numbered 1 to 4");
            if (!v.is_table()) Fail(prefix, "expected a table");
            SocketSpec& s = job.socket[size_t(num[0] - '1')];
            const toml::table& st = *v.as_table();
            for (auto&& [sk, sv] : st) {
                const std::string key = prefix + "." + std::string(sk.str());
                if (!OneOf(sk.str(), kSocketKeys)) Fail(key, "unknown key");
                ReadSocketKey(std::string(sk.str()), sv, key, s, deviceBytes);
            }
        }
    }

    void ReadSocketKey(const std::string& name, const toml::node& v, const std::string& key, SocketSpec& s,
                       std::uintmax_t deviceBytes) const {
        if (name == "bad_blocks") {
            s.badBlocks = Blocks(v, key);
        } else if (name == "load") {
            s.load = ExistingFile(v, key, deviceBytes, nullptr);
        } else if (name == "program_fail") {
            Tuples(v, key, 2, "[block, page]", [&](const toml::array& a, const std::string& k) {
                s.programFail.emplace_back(Block(a[0], k + "[0]"), Page(a[1], k + "[1]"));
            });
        } else if (name == "erase_fail") {
            s.eraseFail = Blocks(v, key);
        } else if (name == "bit_errors") {
            Tuples(v, key, 3, "[block, page, bits]", [&](const toml::array& a, const std::string& k) {
                // The upper limit is the page's size in bits, counting 16 to a word, so no page is
                // asked for more wrong bits than it has. Zero is accepted.
                s.bitErrors.push_back({Block(a[0], k + "[0]"), Page(a[1], k + "[1]"),
                                       std::uint32_t(Integer(a[2], k + "[2]", 0, m_geo.PageWords() * 16))});
            });
        } else if (name == "wrong_id") {
            s.wrongId = Bool(v, key);
        } else {
            s.neverReady = Bool(v, key);
        }
    }

    fs::path m_file;
    NandGeometry m_geo;
};

// Trims spaces only, not tabs. from_chars takes no sign for an unsigned type, so "-1" and "+1"
// fail; a number too large for 32 bits fails through ec, and "12x" because the scan stops before
// the end.
bool ParseNumber(std::string_view s, std::uint32_t& out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// The TOML reader nests a table per dotted key part, recursively: a key of
// thousands of parts overflows the stack. Keys are counted before parsing
// (outside strings, comments and values).
constexpr size_t kMaxKeyParts = 32;

// One pass over the text that follows just enough TOML to know when it is inside a key. Dots count
// only while inKey is set, so the dot in a value like 1.5 is ignored, and quoted key parts are
// skipped as strings with their dots. Other syntax errors are left to the parser.
void CheckKeyDepth(std::string_view text, const fs::path& file) {
    enum class Ctx { Array, Inline };
    std::vector<Ctx> nest;
    bool inKey = true;  // a statement starts with a key
    size_t parts = 1, line = 1;
    const auto fail = [&] {
        throw JobFileError(file.string() + ":" + std::to_string(line) + ": a key of more than " +
                           std::to_string(kMaxKeyParts) + " dotted parts");
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            // Outside brackets a new line starts a new key; within an array or inline table it is
            // only white space.
            if (nest.empty()) inKey = true, parts = 1;
        } else if (c == '#') {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        } else if (c == '"' || c == '\'') {
            // Three quotes in a row open a multi-line string. Anything else closes at the next
            // single quote of the same kind, so an empty string ends at once.
            const bool multi = text.substr(i, 3) == std::string(3, c);
            const std::string_view close = multi ? std::string_view(c == '"' ? "\"\"\"" : "\'\'\'") : text.substr(i, 1);
            size_t j = i + (multi ? 3 : 1);
            for (; j < text.size() && text.substr(j, close.size()) != close; ++j) {
                if (text[j] == '\n') ++line;
                // In double-quoted strings a backslash hides the next character, so an escaped
                // quote does not end the string. Single-quoted strings have no escapes.
                if (c == '"' && text[j] == '\\') ++j;
            }
            // Leaves i on the last closing quote. If the string never closes, i lands past the end
            // and the scan simply stops.
            i = j + close.size() - 1;
        } else if (inKey) {
            // Counting starts at 1 for the first part, so 31 dots pass and the 32nd, which makes
            // 33 parts, fails.
            if (c == '.' && ++parts > kMaxKeyParts) fail();
            // Ends a key at its equals sign and a table header at its bracket. A header's opening
            // bracket arrives while inKey is set, so it is never taken for an array.
            if (c == '=' || c == ']') inKey = false, parts = 1;
        } else if (c == '[') {
            nest.push_back(Ctx::Array);
        } else if (c == '{') {
            nest.push_back(Ctx::Inline);
            // Keys begin again inside an inline table, after its brace and after each comma.
            inKey = true, parts = 1;
        } else if ((c == ']' || c == '}') && !nest.empty()) {
            // Does not look at which kind of bracket closes; the test for an empty nest keeps a
            // stray one from popping nothing.
            nest.pop_back();
        } else if (c == ',' && !nest.empty() && nest.back() == Ctx::Inline) {
            inKey = true, parts = 1;
        }
    }
}

}  // namespace

// The names are string literals, so callers may keep the pointer, as the job's step list does.
const char* JobOpName(JobOp op) {
    for (const OpName& o : kOpNames)
        if (o.op == op) return o.name;
    return "?";
}

// Both ends of a range belong to it. Ranges may overlap or come in any order, since each is tried
// in turn; with none, and all unset, nothing is contained.
bool BlockSelection::Contains(std::uint32_t block) const {
    if (all) return true;
    for (auto [lo, hi] : ranges)
        if (block >= lo && block <= hi) return true;
    return false;
}

// "0-3, 8" gives the ranges 0-3 and 8-8. Only the exact text "all" selects everything, through a
// default BlockSelection. The device must have at least one block for the message's upper bound to
// make sense.
BlockSelection ParseBlockSelection(std::string_view text, std::uint32_t blocks) {
    BlockSelection sel;
    if (text == "all") return sel;
    sel.all = false;
    size_t start = 0;
    // Running on while start equals the length makes a trailing comma, or an empty text, yield one
    // empty item, which is then refused. After a normal last item start is one past the length and
    // the loop ends.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view item = text.substr(start, comma - start);
        const size_t dash = item.find('-');
        std::uint32_t lo = 0, hi = 0;
        // A lone number is parsed into both ends. With a dash, both sides must be numbers: "-5"
        // fails on its empty left side and "1-2-3" on the rest, "2-3".
        const bool ok = dash == std::string_view::npos
                            ? ParseNumber(item, lo) && ParseNumber(item, hi)
                            : ParseNumber(item.substr(0, dash), lo) && ParseNumber(item.substr(dash + 1), hi);
        if (!ok) throw std::invalid_argument("\"" + std::string(item) + "\" is not a block or a range such as 0-63");
        if (lo > hi) throw std::invalid_argument("range " + std::string(item) + " runs backwards");
        // Checking hi is enough, as lo is known not to exceed it.
        if (hi >= blocks)
            throw std::invalid_argument("block " + std::to_string(hi) + " is outside the device (0-" +
                                        std::to_string(blocks - 1) + ")");
        sel.ranges.emplace_back(lo, hi);
        start = comma + 1;
    }
    return sel;
}

// Socket 1 is the highest of the four bits: sockets 1 and 3 give 1000 | 0010 = 0xA.
std::uint8_t JobSpec::DutMask() const {
    std::uint8_t mask = 0;
    for (int s : sockets) mask |= std::uint8_t(1u << (4 - s));
    return mask;
}

bool JobSpec::Has(JobOp op) const {
    return std::find(operations.begin(), operations.end(), op) != operations.end();
}

// The depth check has to come first, because the parser itself is what recurses. The file's path
// is not opened here; it appears in messages and is the base for the file names inside the job.
JobSpec ParseJobText(std::string_view text, const fs::path& file, const NandGeometry& geo) {
    CheckKeyDepth(text, file);
    toml::table t;
    try {
        t = toml::parse(text, file.string());
    } catch (const toml::parse_error& e) {
        std::ostringstream line;
        line << file.string() << ":" << e.source().begin.line << ": " << e.description();
        throw JobFileError(line.str());
    }
    return Reader(file, geo).Read(t);
}

JobSpec LoadJobFile(const fs::path& file, const NandGeometry& geo) {
    // Opened without blocking and checked on the open file: a fifo or a
    // device never hangs or floods the reader.
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw JobFileError(file.string() + ": cannot read the job file");
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::string text;
    // The size is tested before the buffer is made, so an oversized file costs no memory.
    bool readOk = regular && std::uintmax_t(st.st_size) <= kMaxJobFileBytes;
    if (readOk) {
        text.resize(size_t(st.st_size));
        size_t got = 0;
        // read may deliver less than asked, so it is repeated, also after an interrupting signal.
        // If the file has shrunk meanwhile, read returns 0, got stays short, and the file is
        // refused rather than parsed in part.
        while (got < text.size()) {
            const ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        readOk = got == text.size();
    }
    // Closed ahead of the throws below, so none of them leaves the descriptor open.
    close(fd);
    // Comes before the size test, since st_size means something only once fstat has succeeded on a
    // regular file.
    if (!regular) throw JobFileError(file.string() + ": cannot read the job file: not a regular file");
    if (std::uintmax_t(st.st_size) > kMaxJobFileBytes)
        throw JobFileError(file.string() + ": the job file holds " + std::to_string(st.st_size) +
                           " bytes, more than a job file's 1 MiB");
    if (!readOk) throw JobFileError(file.string() + ": cannot read the job file");
    return ParseJobText(text, file, geo);
}

}  // namespace sim
