// The job file of the job runner (TOML): what to run, on which sockets, with
// which settings and device states. Everything is checked when it is read, so
// a job that starts has nothing left to reject.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sim/nand/NandDevice.h"

namespace sim {

enum class JobOp { IdCheck, BlankCheck, Erase, Program, Verify, Read };
const char* JobOpName(JobOp op);

enum class Controller { Standard, Accelerated };
enum class DumpRange { Written, Full };

// A selection list over device blocks: "all" or ranges such as "0-63,100".
struct BlockSelection {
    bool all = true;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // inclusive
    bool Contains(std::uint32_t block) const;
};

struct SocketSpec {
    std::vector<std::uint32_t> badBlocks;
    std::filesystem::path load;  // empty: start erased
    std::vector<std::pair<std::uint32_t, std::uint32_t>> programFail;  // {block, page}
    std::vector<std::uint32_t> eraseFail;
    struct BitErrors {
        std::uint32_t block, page, bits;
    };
    std::vector<BitErrors> bitErrors;
    bool wrongId = false;
    bool neverReady = false;
};

struct JobSetting {
    std::string name;
    std::variant<std::uint32_t, std::string> value;
};

struct JobSpec {
    std::filesystem::path jobFile;  // as given
    std::filesystem::path image;    // resolved against the job file's folder
    std::uintmax_t imageBytes = 0;
    std::vector<JobOp> operations{JobOp::Erase, JobOp::BlankCheck, JobOp::Program, JobOp::Verify};
    std::vector<int> sockets{1, 2, 3, 4};  // ascending, no repeats
    Controller controller = Controller::Standard;
    std::uint32_t windowBlocks = 16;
    // Program list: unset means the blocks the image covers.
    bool programBlocksGiven = false;
    BlockSelection programBlocks;
    BlockSelection eraseBlocks;
    bool byteSwap = false;
    // The host's work space in bytes; unset keeps the host's default.
    std::optional<std::uint32_t> workspaceBytes;
    DumpRange dump = DumpRange::Written;
    std::vector<JobSetting> settings;  // in name order
    std::array<SocketSpec, 4> socket;  // [socket number - 1]

    std::uint8_t DutMask() const;  // socket s is DUT index 4-s
    bool Has(JobOp op) const;
};

// One line naming the file and the key: "<file>: <key>: <problem>".
struct JobFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::uintmax_t kMaxJobFileBytes = 1u << 20;

// Reads and checks a job file (a regular file of at most kMaxJobFileBytes)
// against the device geometry.
JobSpec LoadJobFile(const std::filesystem::path& file, const NandGeometry& geo = {});
// The same from text; relative paths resolve against file's folder.
JobSpec ParseJobText(std::string_view text, const std::filesystem::path& file, const NandGeometry& geo = {});

// Parses "all" or "0-63,100"; throws std::invalid_argument with the reason.
BlockSelection ParseBlockSelection(std::string_view text, std::uint32_t blocks);

}  // namespace sim
