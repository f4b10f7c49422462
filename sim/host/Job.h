// One job on the simulated programmer, run as the host firmware runs it:
// start the module, hand over the host interface, drive the algorithm's
// operations on four sockets, power down, destroy and unload the module.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "sim/board/Board.h"
#include "sim/host/JobFile.h"
#include "sim/host/ProgramCoverage.h"
#include "sim/host/SimHost.h"

class FlashAlg64;
class TWAlgorithm;

namespace sim {

class ModuleSession;

struct OperationOutcome {
    JobOp op;
    std::uint32_t result;  // as the algorithm answered
    bool passed;           // IDCheck passes with 1, the others with 0
};

// A DutFail naming this socket, with what the host saw of it: the job step
// it came in and where on the device it happened (the socket's own block and
// page; none for failures that are not at a place, such as an ID check or a
// scheme rejecting the socket after the scan).
struct SocketFailure : DutFailRecord {
    const char* during = "";  // "initialize", "power_up", an operation name, "power_down"
    std::optional<std::uint32_t> block, page;
};

// The name of a failure's operation code.
const char* DevOpName(DEV_OP_E op);

struct SocketOutcome {
    int socket = 0;  // 1-4
    bool inUse = false;
    bool passed = false;
    std::vector<std::uint32_t> badBlocks;   // factory bad blocks the engine found
    std::vector<SocketFailure> failures;    // DutFail calls naming this socket
    std::uint64_t busCycles = 0;
    double deviceTimeUs = 0;
    std::vector<bool> programmed;         // image blocks the program reached
    std::vector<bool> unprogrammedData;   // image blocks holding data it never reached
    // Device pages {block, page} programmed again without an erase between.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> programmedTwice;
    const char* Verdict() const { return !inUse ? "unused" : passed ? "pass" : "fail"; }
};

// Read-back data from firstBlock on came from socket (the single-socket data
// port reads the highest-numbered socket still active).
struct ReadbackSegment {
    std::uint32_t firstBlock;
    int socket;  // 0 when no socket was left
};

struct JobOutcome {
    std::uint32_t schemeId = 0;
    std::string schemeName;
    std::uint32_t powerUpResult = 0;
    std::uint32_t powerDownResult = 0;
    std::vector<OperationOutcome> operations;
    std::optional<HostError> hostError;
    std::array<SocketOutcome, 4> sockets;  // [socket number - 1]
    // The four sockets share one command stream: the job's figures are those of
    // its busiest socket.
    std::uint64_t busCycles = 0;
    double deviceTimeUs = 0;
    std::vector<bool> imageData;               // image blocks that are not all 0xFF
    std::vector<ReadbackSegment> readback;     // empty: nothing was read
    std::vector<std::string> unreadSettings;   // job settings the module never asked for
    bool AllPassed() const;
    // A host error stopped the job while a socket in use had not failed; a
    // host error after every socket failed through DutFail is their failure.
    bool StoppedByHost() const;
};

// Progress of the running operation: (op, 0, total) when it starts, then
// (op, done, total) after each step (image window); done == total when it
// has passed.
using JobProgress = std::function<void(JobOp op, std::uint32_t done, std::uint32_t total)>;

// Takes a read's windows as they are read: their offset in the read-back
// image and their bytes. A read that stops early is followed by erased bytes
// to the read-back image's end. A second read hands the same offsets again.
using ReadbackSink = std::function<void(std::uint64_t offset, const std::uint8_t* data, size_t bytes)>;

class Job {
public:
    // image: the job's image bytes (block-major pages, main then spare).
    Job(JobSpec spec, ImageBytes image);
    ~Job();

    // Device set-up from the job's [socket.N] tables; Run calls it when not done yet.
    void Prepare();
    JobOutcome Run(const JobProgress& progress = {});
    // Reads go to sink window by window instead of a whole read-back image
    // held in memory (Readback() stays empty).
    void SetReadbackSink(ReadbackSink sink) { m_readbackSink = std::move(sink); }

    SimHost& Host() { return *m_host; }
    Board& GetBoard() { return *m_board; }
    NandDevice& Device(int socket) { return m_board->Device(4 - socket); }
    const JobSpec& Spec() const { return m_spec; }
    // The last read's image when no read-back sink is set.
    const std::vector<std::uint8_t>& Readback() const { return m_readback; }
    const std::string& Console() const { return m_console; }
    // Blocks the image covers (whole windows are built over them).
    std::uint32_t ImageBlocks() const;

private:
    void RunOperation(JobOp op, JobOutcome& out, const JobProgress& progress);
    std::uint32_t RunWindows(JobOp op, const JobProgress& progress);
    std::uint32_t ProgramWindow(ImagePageInfo& info);
    void NoteReadSocket(std::uint32_t firstBlock);
    bool AnyProgramBlockSelected(std::uint32_t first, std::uint32_t count) const;
    void FillWindow(ImagePageInfo& info, size_t bytes);
    std::uint32_t ReadWindow(ImagePageInfo& info, size_t bytes, std::uint64_t total);
    void StreamErased(std::uint64_t from, std::uint64_t total);
    void RecordBadBlocks(JobOutcome& out);
    void BeginStep(const char* name);
    SocketFailure Failure(size_t index, int socket) const;
    void Finish(JobOutcome& out);

    JobSpec m_spec;
    NandGeometry m_geo;
    std::unique_ptr<Board> m_board;
    std::unique_ptr<SimHost> m_host;
    bool m_prepared = false;
    std::vector<std::uint8_t> m_window;
    std::vector<std::uint8_t> m_readback;
    ReadbackSink m_readbackSink;
    std::string m_console;
    // The job steps in order, each with the count of DutFail calls before it.
    std::vector<std::pair<size_t, const char*>> m_steps;
    std::unique_ptr<ProgramCoverage> m_coverage;
    std::vector<ReadbackSegment> m_readSockets;
    std::unique_ptr<ModuleSession> m_session;
    TWAlgorithm* m_module = nullptr;
    FlashAlg64* m_alg = nullptr;
};

struct SchemeEntry {
    std::uint32_t id;
    std::string name;
};
// The module's registered schemes, in registration order.
std::vector<SchemeEntry> RegisteredSchemes();
// The display name of the first scheme with this ID; empty when none has it.
std::string SchemeName(std::uint32_t id);

// Reads a whole file (image or dump); throws std::runtime_error naming it.
std::vector<std::uint8_t> ReadBinaryFile(const std::filesystem::path& file);

}  // namespace sim
