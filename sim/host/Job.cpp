/*
 * Carries one job from device set-up to verdict. Run calls Prepare, opens a ModuleSession, powers
 * up, works through the operations until one fails, no socket is active or a HostError arrives,
 * powers down, and lets Finish turn the host's records into socket results. Program, verify and
 * read go through RunWindows, which hands the algorithm one ImagePageInfo at a time. BeginStep
 * notes how many DutFail records exist when a step begins, and Failure uses that to date each
 * record. Socket s has mask bit and device index 4 - s, so socket 1 is bit 3.
 */
#include "sim/host/Job.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string_view>

#include "BadBlockMgr.h"
#include "FlashAlg64.h"
#include "lm_main.h"
#include "sim/ose/Console.h"
#include "sim/ose/ModuleLoader.h"
#include "stdnand.h"

namespace sim {

namespace {

constexpr const char* kSchemeSetting = "Bad block handling type";

}  // namespace

// The module as the host holds it: loaded, handed the host interface with
// signal 3, its algorithm object taken from the answer.
class ModuleSession {
public:
    // The module must be loaded before the signal can be addressed to its process, and the answer
    // is awaited here, so a finished constructor means the exchange is over. The pointer sent is
    // the host's ProgAPI base, hence the cast.
    explicit ModuleSession(SimHost& host) : m_module(ose::LoadModule()) {
        m_port.Send(m_module.AlgProcess(), kSigProgApi, static_cast<ProgAPI*>(&host));
        m_alg = m_port.ReceiveAlgorithm();
    }
    // Run calls Stop itself and then drops the session, so Stop is reached twice on the ordinary
    // path.
    ~ModuleSession() { Stop(); }
    TWAlgorithm* Algorithm() const { return m_alg; }
    // Destroys the algorithm (signal 4, acknowledged) and unloads the module (signal 252).
    void Stop() {
        // Cleared once the destroy is acknowledged, so a second Stop sends no second signal.
        // Waiting for the answer matters: the module must not be unloaded while it is still
        // destroying the algorithm.
        if (m_alg) {
            m_port.Send(m_module.AlgProcess(), kSigDestroy);
            m_port.Receive(kSigDestroy);
            m_alg = nullptr;
        }
        m_module.Kill();
    }

private:
    ose::HostPort m_port;  // first made, last gone: the module answers to it
    ose::LoadedModule m_module;
    TWAlgorithm* m_alg = nullptr;
};

namespace {

// ID check, blank check and erase have no code of their own here and are announced to the host as
// programming.
u32 HostOperation(JobOp op) {
    switch (op) {
        case JobOp::Verify: return HOST_OP_VERIFY;
        case JobOp::Read: return HOST_OP_READ_VERIFY;
        default: return HOST_OP_PROGRAM;
    }
}

BoardConfig BoardFor(const JobSpec& spec) {
    BoardConfig cfg;
    cfg.dutsInUse = spec.DutMask();
    if (spec.controller == Controller::Accelerated) {
        cfg.fpgaVersion = 0xF111;
        cfg.fpgaRevision = 6;
    }
    return cfg;
}

}  // namespace

// Sockets not in use never count against the job; a host error fails it whatever the sockets say.
bool JobOutcome::AllPassed() const {
    if (hostError) return false;
    return std::all_of(sockets.begin(), sockets.end(), [](const SocketOutcome& s) { return !s.inUse || s.passed; });
}

// The file is opened at its end so that tellg gives the size, then rewound. A negative size is
// clamped to 0 before it turns into a vector length.
std::vector<std::uint8_t> ReadBinaryFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error(file.string() + ": cannot read");
    const std::streamoff size = in.tellg();
    std::vector<std::uint8_t> bytes(size_t(std::max<std::streamoff>(size, 0)));
    in.seekg(0);
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        throw std::runtime_error(file.string() + ": cannot read");
    return bytes;
}

// The board is built from m_spec, not spec, which has been moved from by then. This relies on the
// members' order in the class: m_spec, then m_board, then m_host, which keeps a plain pointer to
// the board and so must be destroyed first.
Job::Job(JobSpec spec, ImageBytes image)
    : m_spec(std::move(spec)),
      m_board(std::make_unique<Board>(BoardFor(m_spec))),
      m_host(std::make_unique<SimHost>(m_board.get())) {
    // Device 0 stands for all four: block and page arithmetic throughout the job uses this one
    // geometry.
    m_geo = m_board->Device(0).Geometry();
    m_host->SetImage(std::move(image));
}

// Defined here because ModuleSession is incomplete in the header, and the unique_ptr to it needs
// the full type to delete it.
Job::~Job() = default;

// Rounds up: with blocks of 1000 bytes, an image of 2500 gives (2500 + 999) / 1000 = 3 blocks, and
// an empty image gives 0.
std::uint32_t Job::ImageBlocks() const {
    const std::uint64_t block = m_geo.BlockBytes();
    return std::uint32_t((m_host->Image().size() + block - 1) / block);
}

// Takes effect once per Job, so a caller may prepare early, adjust the devices, and have Run leave
// them alone.
void Job::Prepare() {
    if (m_prepared) return;
    m_prepared = true;
    m_board->MakeCurrent();
    for (int s = 1; s <= 4; ++s) {
        const SocketSpec& spec = m_spec.socket[size_t(s - 1)];
        NandDevice& dev = Device(s);
        // The dump goes in before the factory marks, which are applied last, once factoryBad holds
        // the job's blocks.
        if (!spec.load.empty()) dev.Load(ReadBinaryFile(spec.load));
        NandFaults& f = dev.Faults();
        f.factoryBad.insert(spec.badBlocks.begin(), spec.badBlocks.end());
        f.programFail.insert(spec.programFail.begin(), spec.programFail.end());
        f.eraseFail.insert(spec.eraseFail.begin(), spec.eraseFail.end());
        // When a job lists the same page twice, the later entry's bit count stands.
        for (const auto& e : spec.bitErrors) f.bitErrors[{e.block, e.page}] = e.bits;
        f.wrongId = spec.wrongId;
        f.neverReady = spec.neverReady;
        dev.ApplyFactoryMarks();
    }

    SimHost& h = *m_host;
    h.SetByteSwap(m_spec.byteSwap);
    if (m_spec.workspaceBytes) h.SetWorkSpaceSize(*m_spec.workspaceBytes);
    h.SetDutsInUse(m_spec.DutMask());
    h.SetSectorCount(m_geo.blocks);
    const std::uint32_t imageBlocks = ImageBlocks();
    // The image area the program and verify windows span (see RunWindows).
    h.SetImageArea(std::uint64_t(std::max(imageBlocks, m_geo.blocks)) * m_geo.BlockBytes());
    // Blocks are only deselected here, so both lists must start with every block selected. Without
    // a program selection the image decides: one of 3 blocks leaves 0 to 2 selected for
    // programming.
    for (std::uint32_t b = 0; b < m_geo.blocks; ++b) {
        const bool program = m_spec.programBlocksGiven ? m_spec.programBlocks.Contains(b) : b < imageBlocks;
        if (!program) h.SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
        if (!m_spec.eraseBlocks.Contains(b)) h.SectorSelectedSet(SECTOR_LIST_ERASE, b, 0);
    }
    for (const JobSetting& s : m_spec.settings) {
        if (auto v = std::get_if<std::uint32_t>(&s.value))
            h.SetSetting(s.name, *v);
        else
            h.SetStringSetting(s.name, std::get<std::string>(s.value));
    }
}

JobOutcome Job::Run(const JobProgress& progress) {
    Prepare();
    m_board->MakeCurrent();
    console::Clear();
    JobOutcome out;
    // Only a numeric value names a scheme, and if the setting occurs more than once the last one
    // stands. Without it the outcome keeps ID 0 and an empty name.
    for (const JobSetting& s : m_spec.settings)
        if (const auto* id = std::get_if<std::uint32_t>(&s.value); id && s.name == kSchemeSetting) {
            out.schemeId = *id;
            out.schemeName = SchemeName(*id);
        }
    m_coverage = std::make_unique<ProgramCoverage>(m_host->Image(), m_geo.BlockBytes());
    m_readSockets.clear();
    bool running = true;
    try {
        m_session = std::make_unique<ModuleSession>(*m_host);
        m_module = m_session->Algorithm();
        // Both pointers show the same object: m_alg drives the operations, while m_module is kept
        // for RecordBadBlocks to test for another type.
        m_alg = dynamic_cast<FlashAlg64*>(m_module);
        // Caught below like any other host error; m_alg is null then, so no power-down is tried.
        if (!m_alg) throw HostError(ERR_UNSUPPORTED, 0, "Job", "the module handed over no flash algorithm");
        BeginStep("initialize");
        m_alg->Initialize();
        BeginStep("power_up");
        // The host's list of selection calls keeps growing, so the count taken before PowerUp
        // tells the coverage which calls are new.
        const size_t selectionsBefore = m_host->SelectionCalls().size();
        out.powerUpResult = m_alg->PowerUp();
        m_coverage->AddPowerUp(m_host->SelectionCalls(), selectionsBefore);
        // Has to happen while the session lives, since it reads the engine's own table. It runs
        // even when power-up answered with a failure.
        RecordBadBlocks(out);
        running = out.powerUpResult == 0;
        for (JobOp op : m_spec.operations) {
            // Operations left out here have no entry in the outcome, which Finish counts as not
            // passed. Power-down still follows.
            if (!running || m_host->ActiveDutMask() == 0) break;
            RunOperation(op, out, progress);
            running = out.operations.back().passed;
        }
        BeginStep("power_down");
        out.powerDownResult = m_alg->PowerDown();
    } catch (const HostError& e) {
        out.hostError = e;
        // After an error the devices are powered down only if an algorithm exists and something is
        // still on. A failure in this step is booked under power_down.
        if (m_alg && (m_host->Powered() || m_host->DevicesPowered())) {
            BeginStep("power_down");
            try {
                out.powerDownResult = m_alg->PowerDown();
            } catch (const HostError&) {
                // The first error is the job's; the devices are left as they are.
            }
        }
    }
    // Reached with or without a host error. The algorithm is gone after this, so the pointers to
    // it are cleared as well.
    if (m_session) m_session->Stop();
    m_session.reset();
    m_module = nullptr;
    m_alg = nullptr;
    // Taken after the module has stopped, so that console output from its shutdown is included.
    m_console = console::Take();
    Finish(out);
    return out;
}

// Unwindowed operations report progress as a single step; the windowed ones report from
// RunWindows.
void Job::RunOperation(JobOp op, JobOutcome& out, const JobProgress& progress) {
    BeginStep(JobOpName(op));
    m_host->SetCurrentOperation(HostOperation(op));
    const bool windowed = op == JobOp::Program || op == JobOp::Verify || op == JobOp::Read;
    if (progress && !windowed) progress(op, 0, 1);
    u32 r = 0;
    switch (op) {
        case JobOp::IdCheck: r = m_alg->IDCheck(); break;
        case JobOp::BlankCheck: r = m_alg->BlankCheck(); break;
        case JobOp::Erase: r = m_alg->Erase(); break;
        default: r = RunWindows(op, progress); break;
    }
    // A HostError skips this line, so an operation that was cut off leaves no entry.
    out.operations.push_back({op, r, op == JobOp::IdCheck ? r == 1 : r == 0});
    if (progress && !windowed) progress(op, 1, 1);
}

bool Job::AnyProgramBlockSelected(std::uint32_t first, std::uint32_t count) const {
    for (std::uint32_t b = first; b < first + count; ++b)
        if (m_host->Selected(SECTOR_LIST_PROGRAM, b)) return true;
    return false;
}

// Splits the range into windows, the last one possibly shorter: 1024 blocks in windows of 100 give
// (1024 + 99) / 100 = 11, the last holding 24. windowBlocks must be at least 1. The first nonzero
// answer ends the operation and is returned unchanged.
std::uint32_t Job::RunWindows(JobOp op, const JobProgress& progress) {
    const std::uint64_t blockBytes = m_geo.BlockBytes();
    // Program and verify cover the device's whole image area, erased past the
    // image file, so a scheme's structure beyond the image (a header near the
    // device's end, say) is written and checked too. A read covers the image.
    // Even an empty image gets one window: the first program runs the one-time writes.
    const bool wholeDevice = op != JobOp::Read;
    const std::uint32_t blocks = std::max<std::uint32_t>(wholeDevice ? std::max(ImageBlocks(), m_geo.blocks) : ImageBlocks(), 1);
    const std::uint32_t windows = (blocks + m_spec.windowBlocks - 1) / m_spec.windowBlocks;
    const std::uint64_t total = blocks * blockBytes;
    // Filled with erased bytes first, so whatever a stopped read never reaches looks erased.
    if (op == JobOp::Read && !m_readbackSink) m_readback.assign(size_t(total), 0xFF);
    if (progress) progress(op, 0, windows);
    for (std::uint32_t w = 0; w < windows; ++w) {
        ImagePageInfo info;
        info.firstBlock = w * m_spec.windowBlocks;
        info.numBlocks = std::min(m_spec.windowBlocks, blocks - info.firstBlock);
        info.imgOffset = u32(info.firstBlock * blockBytes);
        const size_t bytes = size_t(info.numBlocks * blockBytes);
        // A later window without a selected block has nothing to program or verify.
        if (wholeDevice && w > 0 && !AnyProgramBlockSelected(info.firstBlock, info.numBlocks)) {
            // A skipped window still counts as done, so progress ends at the full number.
            if (progress) progress(op, w + 1, windows);
            continue;
        }
        u32 r = 0;
        if (op == JobOp::Read) {
            r = ReadWindow(info, bytes, total);
        } else {
            FillWindow(info, bytes);
            // pLast is the address of the last byte itself, not one past it.
            info.pLast = info.pBuf + bytes - 1;
            r = op == JobOp::Program ? ProgramWindow(info) : m_alg->Verify(info);
        }
        if (r != 0) return r;
        if (progress) progress(op, w + 1, windows);
    }
    return 0;
}

// pBuf is set before ImageBufGet because the destination travels in info. The call must return no
// more than bytes, as the rest is worked out unsigned: if 300 of 1000 bytes come back, the other
// 700 become 0xFF. The buffer only grows, so a short last window reuses it.
void Job::FillWindow(ImagePageInfo& info, size_t bytes) {
    if (m_window.size() < bytes) m_window.resize(bytes);
    info.pBuf = m_window.data();
    const u32 got = m_host->ImageBufGet(info.imgOffset, info, u32(bytes));
    std::memset(m_window.data() + got, 0xFF, bytes - got);
}

std::uint32_t Job::ProgramWindow(ImagePageInfo& info) {
    const size_t selectionsBefore = m_host->SelectionCalls().size();
    const u32 r = m_alg->Program(info);
    m_coverage->AddProgramWindow(m_host->SelectionCalls(), selectionsBefore);
    return r;
}

// The lowest active bit is the highest-numbered socket: mask 1010 has sockets 1 and 3, bit 1 is
// found first, and the socket is 4 - 1 = 3. A segment is added only when the socket changes; 0
// means none was active.
void Job::NoteReadSocket(std::uint32_t firstBlock) {
    const u8 active = m_host->ActiveDutMask();
    int socket = 0;
    for (int dut = 0; dut < 4 && !socket; ++dut)
        if (active & (1u << dut)) socket = 4 - dut;
    if (m_readSockets.empty() || m_readSockets.back().socket != socket) m_readSockets.push_back({firstBlock, socket});
}

std::uint32_t Job::ReadWindow(ImagePageInfo& info, size_t bytes, std::uint64_t total) {
    NoteReadSocket(info.firstBlock);
    if (!m_readbackSink) {
        // Reads land straight in the read-back image.
        info.pBuf = m_readback.data() + info.imgOffset;
        info.pLast = info.pBuf + bytes - 1;
        return m_alg->Read(info);
    }
    // One window at a time in the window buffer, erased first as the whole
    // image would be; a read that stops hands on what it got and erased bytes
    // after it.
    if (m_window.size() < bytes) m_window.resize(bytes);
    std::memset(m_window.data(), 0xFF, bytes);
    info.pBuf = m_window.data();
    info.pLast = info.pBuf + bytes - 1;
    u32 r = 0;
    // Whether Read answers with a failure or throws, the sink gets this window and then erased
    // bytes up to total. The window must go out first because StreamErased overwrites the same
    // buffer.
    try {
        r = m_alg->Read(info);
    } catch (const HostError&) {
        m_readbackSink(info.imgOffset, m_window.data(), bytes);
        StreamErased(info.imgOffset + bytes, total);
        throw;
    }
    m_readbackSink(info.imgOffset, m_window.data(), bytes);
    if (r != 0) StreamErased(info.imgOffset + bytes, total);
    return r;
}

// Sends the gap in pieces of the window buffer, which must not be empty or the loop would not
// advance. From 300 to 1000 with a 256-byte buffer it sends 256, 256 and 188 bytes.
void Job::StreamErased(std::uint64_t from, std::uint64_t total) {
    if (from >= total) return;
    std::memset(m_window.data(), 0xFF, m_window.size());
    for (std::uint64_t at = from; at < total; at += m_window.size())
        m_readbackSink(at, m_window.data(), size_t(std::min<std::uint64_t>(m_window.size(), total - at)));
}

// The table has one byte per block with a bit for each socket: 0101 marks the block bad on sockets
// 2 and 4. An algorithm that is not a StdNand, or has no table, leaves the lists empty.
void Job::RecordBadBlocks(JobOutcome& out) {
    const auto* engine = dynamic_cast<const StdNand*>(m_module);
    const u8* info = engine ? engine->PrimaryBadBlockInfo() : nullptr;
    if (!info) return;
    for (std::uint32_t b = 0; b < m_geo.blocks; ++b)
        for (int s = 1; s <= 4; ++s)
            if (info[b] & (1u << (4 - s))) out.sockets[size_t(s - 1)].badBlocks.push_back(b);
}

// Looks at the failure lists, so it means something only after Finish has filled them.
bool JobOutcome::StoppedByHost() const {
    if (!hostError) return false;
    return std::any_of(sockets.begin(), sockets.end(),
                       [](const SocketOutcome& s) { return s.inUse && s.failures.empty(); });
}

// Only the pointer is kept, so name must outlive the job; string literals do.
void Job::BeginStep(const char* name) { m_steps.emplace_back(m_host->DutFails().size(), name); }

SocketFailure Job::Failure(size_t index, int socket) const {
    SocketFailure f;
    static_cast<DutFailRecord&>(f) = m_host->DutFails()[index];
    // Counts never fall from step to step, so the last step with a count not above the index is
    // the one the record came in. With counts 0, 0, 2, record 0 belongs to the second step and
    // record 2 to the third.
    for (const auto& [first, name] : m_steps)
        if (first <= index) f.during = name;
    // The module's address names its logical block; the device's own last
    // row is where a failing status or compare came from.
    const NandLastRows& rows = m_host->DutFailRows()[index][size_t(4 - socket)];
    const bool inOperation = std::string_view(f.during) != "initialize" && std::string_view(f.during) != "power_up";
    std::uint32_t row = NandLastRows::kNoRow;
    switch (f.op) {
        case PROGRAM: row = rows.program; break;
        case ERASE: row = rows.erase; break;
        case VERIFY:
        case BLANK_CHECK: row = rows.read; break;
        // During initialize and power_up the device's last read row is not used, and the module's
        // address decides instead.
        case READ: row = inOperation ? rows.read : NandLastRows::kNoRow; break;
        default: return f;  // ID and bad block checks are not at a place
    }
    // Rows count pages through the whole device: with 64 pages per block, row 200 is block 3, page
    // 8. An erase concerns a whole block and gets no page.
    if (row != NandLastRows::kNoRow) {
        f.block = row / m_geo.pagesPerBlock;
        if (f.op != ERASE) f.page = row % m_geo.pagesPerBlock;
    } else if (inOperation || f.address != 0) {
        f.block = f.address >> 12;
        if (f.op != ERASE) f.page = f.address & 0xFFF;
    }
    return f;
}

void Job::Finish(JobOutcome& out) {
    const u8 inUse = m_spec.DutMask();
    // The count is compared too, since a job that broke off early may hold nothing but passed
    // operations.
    const bool opsPassed = out.powerUpResult == 0 &&
                           std::all_of(out.operations.begin(), out.operations.end(),
                                       [](const OperationOutcome& o) { return o.passed; }) &&
                           out.operations.size() == m_spec.operations.size();
    for (int s = 1; s <= 4; ++s) {
        SocketOutcome& so = out.sockets[size_t(s - 1)];
        const u8 bit = u8(1u << (4 - s));
        so.socket = s;
        so.inUse = (inUse & bit) != 0;
        // One record can name several sockets; each gets its own copy, placed by its own device's
        // rows.
        for (size_t i = 0; i < m_host->DutFails().size(); ++i)
            if (m_host->DutFails()[i].mask & bit) so.failures.push_back(Failure(i, s));
        so.passed = so.inUse && so.failures.empty() && opsPassed && !out.hostError;
        const NandCounters& c = Device(s).Counters();
        so.busCycles = c.BusCycles();
        so.deviceTimeUs = c.deviceTimeUs;
        so.programmedTwice = Device(s).DoublePrograms();
        if (so.inUse) {
            out.busCycles = std::max(out.busCycles, so.busCycles);
            out.deviceTimeUs = std::max(out.deviceTimeUs, so.deviceTimeUs);
            so.programmed = m_coverage->Programmed(s);
            // Starts as all image blocks with data, then the blocks this socket's program reached
            // are struck out, leaving the data that was never written.
            so.unprogrammedData = m_coverage->WithData();
            for (size_t b = 0; b < so.programmed.size(); ++b)
                if (so.programmed[b]) so.unprogrammedData[b] = false;
        }
    }
    out.imageData = m_coverage->WithData();
    out.readback = m_readSockets;
    for (const JobSetting& setting : m_spec.settings)
        if (!m_host->SettingsAsked().count(setting.name)) out.unreadSettings.push_back(setting.name);
}

const char* DevOpName(DEV_OP_E op) {
    switch (op) {
        case ID_CHECK: return "id_check";
        case BLANK_CHECK: return "blank_check";
        case ERASE: return "erase";
        case PROGRAM: return "program";
        case VERIFY: return "verify";
        case READ: return "read";
        case BB_CHECK: return "bad_block_check";
        default: return "unknown";
    }
}

std::vector<SchemeEntry> RegisteredSchemes() {
    std::vector<SchemeEntry> out;
    for (int i = 0; i < BadBlockMgr::NumRegisteredSchemes(); ++i) {
        BBSchemeQueryFn fn = BadBlockMgr::RegisteredScheme(i);
        void* id = nullptr;
        const char* name = nullptr;
        // The ID comes back as the pointer value itself, not as something it points to. Entries
        // that answer neither query are passed over, and a null name becomes an empty one.
        if (!fn || !fn(BB_QUERY_ID, &id) || !BadBlockMgr::BBSchemeGetName(fn, &name)) continue;
        out.push_back({u32(reinterpret_cast<std::uintptr_t>(id)), name ? name : ""});
    }
    return out;
}

std::string SchemeName(std::uint32_t id) {
    for (const SchemeEntry& e : RegisteredSchemes())
        if (e.id == id) return e.name;
    return {};
}

}  // namespace sim
