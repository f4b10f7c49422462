// The device's command state machine: reset, ID, status, page read, program
// and erase, with busy time counted in status reads.
#include "sim/nand/NandDevice.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace sim {

namespace {
// A confirm code acts only in the mode its opening command set up, so a stray 0x30, 0x10 or 0xD0
// starts no operation.
constexpr std::uint8_t kCmdRead = 0x00, kCmdReadConfirm = 0x30, kCmdReadSpare = 0x50;
constexpr std::uint8_t kCmdProgram = 0x80, kCmdProgramConfirm = 0x10;
constexpr std::uint8_t kCmdErase = 0x60, kCmdEraseConfirm = 0xD0;
constexpr std::uint8_t kCmdStatus = 0x70, kCmdReadId = 0x90, kCmdReset = 0xFF;
}  // namespace

NandDevice::NandDevice(NandGeometry g, NandTiming t)
    : m_geo(g),
      m_timing(t),
      m_wide(g.busWidth > 8),
      m_unit_mask(g.busWidth > 8 ? 0xFFFF : 0x00FF),
      m_wordBytes(g.busWidth > 8 ? 2 : 1),
      m_units(g.PageWords()),
      m_cells(g.blocks, std::size_t(g.PageWords()) * g.pagesPerBlock),
      m_written(g.blocks, false),
      m_programmed(g.blocks, 0),
      m_page_reg(g.PageWords(), m_unit_mask),
      m_read_reg(g.PageWords(), m_unit_mask) {
    // The inline data paths write and read through these raw pointers, so both vectors must keep
    // the size they are given here; a resize could leave the pointers dangling.
    m_reg = m_page_reg.data();
    m_out = m_read_reg.data();
}

NandDevice::~NandDevice() = default;

void NandDevice::SetPowered(bool on) {
    // Repeating the current state changes nothing, so an operation under way keeps its mode and
    // busy count.
    if (on == m_powered) return;
    m_powered = on;
    // Power-up leaves the device idle and ready, whatever it was doing.
    m_mode = Mode::Idle;
    // The cells, counters and recorded rows survive a power change. The mode matters for DataIn
    // and DataOut: their inline paths do not test power, and Idle sends them to the slow paths,
    // which do.
    m_busy = 0;
    m_page_loaded = false;
    m_status = kStatusReady | kStatusNotProtected;
}

// Busy is a number of status reads, not a time. With busyStatusReads at 1, the first status read
// after an operation answers 0x80 and the second 0xC0; with 0 the device is ready at once unless
// neverReady is set.
void NandDevice::SetBusy() {
    m_busy = m_faults.busyStatusReads;
}

void NandDevice::Command(std::uint8_t cmd) {
    if (!m_powered) return;
    ++m_count.commandCycles;
    // A read address followed by anything but its confirm starts a small-page
    // read: the page is loaded and busy as after the confirm.
    if (m_mode == Mode::ReadAddr && m_addr_cycle != 0 && cmd != kCmdReadConfirm) LoadPage(true);
    // A page loaded just above has already moved the mode on to ReadData. For 0x00, address, 0x70
    // the page is therefore in the read register and busy before the mode becomes Status, and a
    // later bare 0x00 can return to it.
    switch (cmd) {
    case kCmdReset:
        m_mode = Mode::Idle;
        // The read register keeps its contents, but clearing this flag stops a bare read command
        // from resuming the old page after a reset.
        m_page_loaded = false;
        m_status = kStatusReady | kStatusNotProtected;
        SetBusy();
        break;
    case kCmdReadId:
        m_mode = Mode::ReadId;
        m_id_index = 0;
        m_addr_cycle = 0;
        break;
    case kCmdStatus:
        m_mode = Mode::Status;
        break;
    case kCmdRead:
        StartRead(0);
        break;
    case kCmdReadSpare:
        StartRead(m_geo.mainWords);
        break;
    case kCmdReadConfirm:
        if (m_mode == Mode::ReadAddr && m_addr_cycle != 0) LoadPage(true);
        break;
    case kCmdProgram:
        m_mode = Mode::ProgAddr;
        m_addr_cycle = 0;
        m_row = 0;
        m_col = 0;
        // Units the host does not send stay all ones, and the AND at confirm then leaves their
        // cells as they are. This is what makes a partial page program work.
        FillOnes(m_reg);
        break;
    case kCmdProgramConfirm:
        if (m_mode == Mode::ProgAddr || m_mode == Mode::ProgData) ProgramConfirm();
        m_mode = Mode::Idle;
        break;
    case kCmdErase:
        m_mode = Mode::EraseAddr;
        m_addr_cycle = 0;
        m_row = 0;
        break;
    case kCmdEraseConfirm:
        if (m_mode == Mode::EraseAddr) EraseConfirm();
        m_mode = Mode::Idle;
        break;
    default:
        m_mode = Mode::Idle;  // unknown commands abort whatever was under way
        break;
    }
}

// Only arms the read. The area offset is added when the page is loaded, so an address sent after
// 0x50 counts from the start of the spare area.
void NandDevice::StartRead(std::uint32_t area) {
    // A read command without an address returns to data output of the page
    // already read, from the column of its address (after status reads).
    m_mode = Mode::ReadAddr;
    m_addr_cycle = 0;
    m_area = area;
}

void NandDevice::Address(std::uint8_t a) {
    if (!m_powered) return;
    ++m_count.addressCycles;
    // With 2048 main words of 2 bytes a page address has two column cycles, then the row, low byte
    // first. Cycles 0x10, 0x08, 0x41, 0x01 give column 0x0810 and row 0x0141 = 321, which is block
    // 5, page 1 at 64 pages per block. An erase address is row only.
    const std::uint32_t colCycles = (m_mode == Mode::EraseAddr) ? 0 : m_geo.ColumnCycles();
    const std::uint32_t c = m_addr_cycle++;
    switch (m_mode) {
    case Mode::ReadId:
        m_id_index = 0;
        return;
    case Mode::ReadAddr:
    case Mode::ProgAddr:
    case Mode::EraseAddr:
        break;
    default:
        return;
    }
    // The cycles below OR their byte in, so the first one has to clear what the previous address
    // left.
    if (c == 0) {
        m_row = 0;
        m_start_col = 0;
    }
    // Row bytes after the fourth are ignored, which also keeps the shift below 32 bits.
    if (c < colCycles)
        m_start_col |= std::uint32_t{a} << (8 * c);
    else if (c - colCycles < 4)
        m_row |= std::uint32_t{a} << (8 * (c - colCycles));
}

// Copies the addressed page into the read register and switches to data output. A row beyond the
// device reads as all ones but still counts as a page read and takes tR. Passing busy as false
// lets the caller clock data out at once.
void NandDevice::LoadPage(bool busy) {
    const std::uint32_t block = m_row / m_geo.pagesPerBlock, page = m_row % m_geo.pagesPerBlock;
    m_last_rows.read = m_row;
    if (RowInRange()) {
        const std::uint16_t* b = BlockDataOrNull(block);
        if (b)
            std::copy_n(b + std::size_t(page) * m_units, m_units, m_out);
        else
            FillOnes(m_out);
        // The swap works on the copy, not the cells, and comes before the faults so that fault
        // positions refer to words as the bus sees them. Programming swaps too, so a page written
        // and read with the swap on comes back unchanged, while raw access shows its bytes
        // exchanged.
        if (m_swap && m_wide) SwapUnits(m_out);
        ApplyReadFaults(block, page);
    } else {
        FillOnes(m_out);
    }
    ++m_count.pagesRead;
    m_opTimeUs += m_timing.tR_us;
    // The area is folded into the start column so that a resumed read begins at the same place,
    // for 0x50 reads too.
    m_start_col += m_area;
    m_col = m_start_col;
    m_page_loaded = true;
    m_mode = Mode::ReadData;
    m_addr_cycle = 0;
    if (busy) SetBusy();
}

// Starts again from the first column of the read, not from where output stopped. The register
// still holds the page with its faults applied, so no page read or tR is counted.
void NandDevice::ResumeRead() {
    m_col = m_start_col;
    m_mode = Mode::ReadData;
}

// Changes only the read register, which LoadPage has just refilled, so flips do not cancel out
// over repeated reads. Stuck bits come last and win over a flip of the same bit.
void NandDevice::ApplyReadFaults(std::uint32_t block, std::uint32_t page) {
    if (!m_faults.bitErrors.empty()) {
        auto it = m_faults.bitErrors.find({block, page});
        if (it != m_faults.bitErrors.end()) {
            // Bit i: word i / width, bit i % width of that word (lowest first).
            const std::uint32_t width = m_wordBytes * 8;
            // The count is capped at the bits of one page. On a 16-bit bus, 18 errors flip all of
            // word 0 and bits 0 and 1 of word 1.
            const std::uint32_t bits = std::min(it->second, m_units * width);
            for (std::uint32_t i = 0; i < bits; ++i) m_out[i / width] ^= static_cast<std::uint16_t>(1u << (i % width));
        }
    }
    for (const auto& [word, stuck] : m_faults.stuckBits) {
        if (word >= m_units) continue;
        const auto [mask, value] = stuck;
        m_out[word] = static_cast<std::uint16_t>(((m_out[word] & ~mask) | (value & mask)) & m_unit_mask);
    }
}

// Busy, time and the last row are set before any check, so a failing or out-of-range program costs
// the same as a good one. An out-of-range row stores nothing and leaves the fail bit clear.
void NandDevice::ProgramConfirm() {
    SetBusy();
    m_status = kStatusReady | kStatusNotProtected;
    m_opTimeUs += m_timing.tPROG_us;
    m_last_rows.program = m_row;
    if (!RowInRange()) return;
    const std::uint32_t block = m_row / m_geo.pagesPerBlock, page = m_row % m_geo.pagesPerBlock;
    // Recorded before the fail check, so a program of a factory bad block is noted even when it is
    // also set to fail.
    if (m_faults.factoryBad.count(block)) m_bad_writes.emplace_back(block, page);
    if (m_faults.programFail.count({block, page})) {
        m_status |= kStatusFail;
        return;
    }
    // Swapping the register in place is fine because the next 0x80 refills it.
    if (m_swap && m_wide) SwapUnits(m_reg);
    std::uint16_t* dst = PageData(block, page);
    // Programming can only turn ones into zeros: a cell of 0xFF0F programmed with 0x0FFF becomes
    // 0x0F0F. Getting ones back takes an erase.
    AndUnits(dst, m_reg);
    MarkProgrammed(block, page);
    ++m_count.pagesProgrammed;
}

void NandDevice::EraseConfirm() {
    SetBusy();
    m_status = kStatusReady | kStatusNotProtected;
    m_opTimeUs += m_timing.tBERS_us;
    m_last_rows.erase = m_row;
    // The page part of the row is dropped, so rows 320 to 383 all erase block 5 at 64 pages per
    // block.
    const std::uint32_t block = m_row / m_geo.pagesPerBlock;
    if (block >= m_geo.blocks) return;
    if (m_faults.factoryBad.count(block)) m_bad_writes.emplace_back(block, kErasePage);
    if (m_faults.eraseFail.count(block)) {
        m_status |= kStatusFail;
        return;
    }
    // No cell is touched: an unwritten block reads as all ones, and BlockData refills it at the
    // next write. Factory marks in the block vanish the same way unless the erase is set to fail.
    m_written[block] = false;
    m_programmed[block] = 0;
    ++m_count.blocksErased;
}

std::uint8_t NandDevice::StatusRead() {
    ++m_count.statusReads;
    ++m_count.dataOutCycles;
    if (Busy()) {
        // With neverReady set the count may already be 0, and decrementing it would wrap.
        if (m_busy) --m_busy;
        return static_cast<std::uint8_t>(m_status & ~kStatusReady);
    }
    return m_status;
}

// Becoming ready takes one read more than the busy count: busyStatusReads of 3 needs maxReads of
// at least 4. The device stays in Status mode, so reading a page on needs a 0x00 first. Ready does
// not mean passed; the caller still has to look at the fail bit.
std::uint8_t NandDevice::WaitReady(std::uint32_t maxReads, bool& ready) {
    Command(kCmdStatus);
    std::uint8_t s = 0;
    ready = false;
    if (!m_powered) return 0;
    for (std::uint32_t i = 0; i < maxReads; ++i) {
        s = StatusRead();
        if (s & kStatusReady) {
            ready = true;
            break;
        }
    }
    return s;
}

void NandDevice::DataInSlow(std::uint16_t word) {
    if (!m_powered) return;
    if (m_mode == Mode::ProgAddr) {
        m_mode = Mode::ProgData;
        m_col = m_start_col;
        if (m_col < m_units) {
            // The mode is now ProgData and the column is in range, so this call takes the inline
            // path and cannot come back here.
            DataIn(word);
            return;
        }
    }
    // Data beyond the page register, or with no program under way, is dropped.
    ++m_count.dataInCycles;
}

std::uint16_t NandDevice::DataOutSlow() {
    if (!m_powered) return 0;
    switch (m_mode) {
    case Mode::Status:
        return StatusRead();
    case Mode::ReadId: {
        ++m_count.dataOutCycles;
        const std::uint32_t i = m_id_index++;
        // The fault inverts the low byte only: 0x00BC is answered as 0x0043.
        const std::uint16_t id2 = m_faults.wrongId ? static_cast<std::uint16_t>(m_geo.id2 ^ 0x00FF) : m_geo.id2;
        return static_cast<std::uint16_t>((i == 0 ? m_geo.id1 : i == 1 ? id2 : 0xFFFF) & AllOnes());
    }
    case Mode::ReadAddr:
        if (m_addr_cycle != 0)
            LoadPage(false);
        else if (m_page_loaded && !Busy())
            ResumeRead();
        else
            break;
        // The mode is now ReadData. Should the start column lie past the page, this call comes
        // back here once and ends in the ReadData case. A bare read command while busy gets all
        // ones instead, until status reads have counted the busy down.
        return DataOut();
    case Mode::ReadData:
        // Past the end of the spare area: all ones, the column still counts.
        ++m_count.dataOutCycles;
        ++m_col;
        return AllOnes();
    default:
        break;
    }
    ++m_count.dataOutCycles;
    return AllOnes();
}

// True promises that the column is inside the page register, so callers can compute m_units -
// m_col without wrapping.
bool NandDevice::EnterProgramData() {
    if (!m_powered) return false;
    if (m_mode == Mode::ProgAddr) {
        m_mode = Mode::ProgData;
        m_col = m_start_col;
    }
    return m_mode == Mode::ProgData && m_col < m_units;
}

void NandDevice::DataInBlock(const std::uint8_t* bigEndianWords, std::uint32_t words) {
    if (!m_powered) return;
    m_count.dataInCycles += words;
    if (!EnterProgramData()) return;
    BytesToUnits(bigEndianWords, m_reg + m_col, std::min(words, m_units - m_col));
    // The column advances by the full count, even past the end, so that later words are dropped
    // too.
    m_col += words;
}

void NandDevice::DataInUnits(const std::uint16_t* units, std::uint32_t words) {
    if (!m_powered) return;
    m_count.dataInCycles += words;
    if (!EnterProgramData()) return;
    const std::uint32_t n = std::min(words, m_units - m_col);
    if (m_wide) {
        std::memcpy(m_reg + m_col, units, std::size_t(n) * 2);
    } else {
        const std::uint16_t mask = m_unit_mask;
        for (std::uint32_t i = 0; i < n; ++i) m_reg[m_col + i] = units[i] & mask;
    }
    m_col += words;
}

std::uint32_t NandDevice::CompareUnits(const std::uint16_t* expected, std::uint32_t words, std::uint16_t care) {
    if (words == 0) return 0;
    if (m_mode != Mode::ReadData || !m_powered) {
        // Not readable as a block (yet): the first word settles the mode.
        std::uint32_t bits = std::popcount(static_cast<std::uint16_t>((DataOut() ^ expected[0]) & care));
        if (m_mode != Mode::ReadData || !m_powered) {
            for (std::uint32_t i = 1; i < words; ++i)
                bits += std::popcount(static_cast<std::uint16_t>((DataOut() ^ expected[i]) & care));
            return bits;
        }
        // The first word made a page readable, so this call goes straight to the block compare and
        // the recursion is one level deep.
        return bits + CompareUnits(expected + 1, words - 1, care);
    }
    m_count.dataOutCycles += words;
    const std::uint32_t n = m_col < m_units ? std::min(words, m_units - m_col) : 0;
    const std::uint16_t* got = m_out + m_col;
    m_col += words;
    std::uint32_t bits = 0;
    // Equal memory means zero differing bits, so the usual matching page skips the count. A
    // narrower care mask goes straight to the masked count.
    if (care != m_unit_mask || std::memcmp(got, expected, std::size_t(n) * 2) != 0)
        for (std::uint32_t i = 0; i < n; ++i) bits += std::popcount(static_cast<std::uint16_t>((got[i] ^ expected[i]) & care));
    // Past the end of the page register the device answers all ones.
    for (std::uint32_t i = n; i < words; ++i) bits += std::popcount(static_cast<std::uint16_t>((m_unit_mask ^ expected[i]) & care));
    return bits;
}

void NandDevice::DataOutBlock(std::uint8_t* out, std::uint32_t words) {
    if (words == 0) return;
    if (m_mode != Mode::ReadData || !m_powered) {
        // The first word settles the mode (resume, small-page load); the rest
        // follow word by word unless that made a page readable.
        const std::uint16_t first = DataOut();
        UnitsToBytes(&first, out, 1);
        out += m_wordBytes;
        --words;
        if (m_mode != Mode::ReadData || !m_powered) {
            for (; words; --words, out += m_wordBytes) {
                const std::uint16_t v = DataOut();
                UnitsToBytes(&v, out, 1);
            }
            return;
        }
    }
    m_count.dataOutCycles += words;
    // Zero once the column is past the end, where the subtraction would wrap. With 2112 units,
    // column 2100 and 20 words, 12 words come from the register and 8 are filled with ones.
    const std::uint32_t n = m_col < m_units ? std::min(words, m_units - m_col) : 0;
    UnitsToBytes(m_out + m_col, out, n);
    std::memset(out + std::size_t(n) * m_wordBytes, 0xFF, std::size_t(words - n) * m_wordBytes);
    m_col += words;
}

// Time is worked out on demand: 4000 bus cycles at 25 ns add 100 us to the operation times. A
// changed cycle_ns therefore reprices all cycles since the last reset, while tR, tPROG and tBERS
// count as they were when each operation ran.
const NandCounters& NandDevice::Counters() const {
    m_count.deviceTimeUs = m_opTimeUs + double(m_count.BusCycles()) * m_timing.cycle_ns / 1000.0;
    return m_count;
}

void NandDevice::ResetCounters() {
    m_count = {};
    m_opTimeUs = 0;
}

}  // namespace sim
