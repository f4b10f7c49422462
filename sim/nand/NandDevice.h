// The simulated NAND device of one socket: command state machine, sparse
// storage (erased reads all ones), program as AND into the cells, faults.
//
// Storage and page registers hold one native 16-bit unit per bus word (main
// area then spare area; the low byte on an 8-bit bus); the raw, dump, save
// and load forms are bytes, bus words big-endian. The per-word data paths
// (DataIn/DataOut) are inline and touch only the page registers; everything
// else goes through the out-of-line slow paths.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/nand/BlockArea.h"

namespace sim {

struct NandGeometry {
    std::uint32_t blocks = 2048;
    std::uint32_t pagesPerBlock = 64;
    std::uint32_t mainWords = 2048;   // bus words per page, main area
    std::uint32_t spareWords = 64;    // bus words per page, spare area
    std::uint32_t busWidth = 16;      // bits: 8 or 16
    std::uint16_t id1 = 0x00EC;       // first ID word
    std::uint16_t id2 = 0x00BC;       // second ID word
    std::uint32_t PageWords() const { return mainWords + spareWords; }
    std::uint32_t WordBytes() const { return busWidth / 8; }
    std::uint32_t PageBytes() const { return PageWords() * WordBytes(); }
    std::uint32_t BlockBytes() const { return PageBytes() * pagesPerBlock; }
    // Column cycles of a page address: two once the main area exceeds 512 bytes.
    std::uint32_t ColumnCycles() const { return mainWords * WordBytes() > 512 ? 2 : 1; }
};

struct NandTiming {
    double tR_us = 25, tPROG_us = 200, tBERS_us = 2000, cycle_ns = 25;
};

struct NandCounters {
    std::uint64_t commandCycles = 0, addressCycles = 0, dataInCycles = 0, dataOutCycles = 0;
    std::uint64_t pagesRead = 0, pagesProgrammed = 0, blocksErased = 0;
    std::uint64_t statusReads = 0;
    double deviceTimeUs = 0;
    std::uint64_t BusCycles() const { return commandCycles + addressCycles + dataInCycles + dataOutCycles; }
};

// Rows (block * pages per block + page) of the last program, erase and read
// the device confirmed; kNoRow until there is one.
struct NandLastRows {
    static constexpr std::uint32_t kNoRow = 0xFFFFFFFF;
    std::uint32_t program = kNoRow, erase = kNoRow, read = kNoRow;
};

struct NandFaults {
    std::set<std::uint32_t> factoryBad;                              // every spare word of pages 0 and 1 is 0
    std::set<std::pair<std::uint32_t, std::uint32_t>> programFail;   // {block, page}
    std::set<std::uint32_t> eraseFail;
    // {block, page} -> number of bits flipped on every read of that page (lowest bits of word 0 on).
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> bitErrors;
    // word index within page -> {mask of stuck bits, their value} on every page.
    std::map<std::uint32_t, std::pair<std::uint16_t, std::uint16_t>> stuckBits;
    bool wrongId = false;    // answers id2 ^ 0x00FF as the second ID word
    bool neverReady = false;
    std::uint32_t busyStatusReads = 1;  // status reads that answer busy after each operation
};

class NandDevice {
public:
    // Status byte bits.
    static constexpr std::uint8_t kStatusFail = 0x01;
    static constexpr std::uint8_t kStatusReady = 0x40;
    static constexpr std::uint8_t kStatusNotProtected = 0x80;
    // Block number recorded in BadBlockWrites() for an erase of a factory bad block.
    static constexpr std::uint32_t kErasePage = 0xFFFFFFFF;

    explicit NandDevice(NandGeometry g = {}, NandTiming t = {});
    ~NandDevice();

    const NandGeometry& Geometry() const { return m_geo; }
    NandFaults& Faults() { return m_faults; }
    // Marks the factory bad blocks of Faults().factoryBad into the storage.
    void ApplyFactoryMarks();

    // Bus cycles (one socket): latch bits decide what a write is.
    void Command(std::uint8_t cmd);
    void Address(std::uint8_t addr);
    void DataIn(std::uint16_t word) {  // one bus word to the device
        if (m_mode == Mode::ProgData && m_col < m_units) {
            ++m_count.dataInCycles;
            m_reg[m_col++] = word & m_unit_mask;
            return;
        }
        DataInSlow(word);
    }
    std::uint16_t DataOut() {  // one bus word from the device
        if (m_mode == Mode::ReadData && m_col < m_units) {
            ++m_count.dataOutCycles;
            return m_out[m_col++];
        }
        return DataOutSlow();
    }
    // Data-out cycles served in place: the words of the read register from
    // the current column on (none unless a page is being read out), which the
    // caller reads itself and then takes with TakeOut, to the same effect as
    // that many DataOut calls.
    std::uint32_t OutRun(const std::uint16_t*& words) const {
        if (m_mode != Mode::ReadData || m_col >= m_units) return 0;
        words = m_out + m_col;
        return m_units - m_col;
    }
    void TakeOut(std::uint32_t n) {
        m_col += n;
        m_count.dataOutCycles += n;
    }
    // Whole-page fast paths used by the page engine (same effect as the cycles).
    void DataInBlock(const std::uint8_t* bigEndianWords, std::uint32_t words);
    void DataOutBlock(std::uint8_t* bigEndianWords, std::uint32_t words);
    void DataInUnits(const std::uint16_t* units, std::uint32_t words);
    // Reads words and answers the number of bits, among those set in care, in
    // which they differ from expected (0 = equal).
    std::uint32_t CompareUnits(const std::uint16_t* expected, std::uint32_t words, std::uint16_t care);
    // Command 0x70 and status reads until ready or maxReads reads; answers the
    // last status and whether the device became ready.
    std::uint8_t WaitReady(std::uint32_t maxReads, bool& ready);

    void SetPowered(bool on);
    bool Powered() const { return m_powered; }
    void SetByteSwap(bool on) { m_swap = on; }

    // Storage access for tests, dumps and loads (page layout: main then spare,
    // bus words big-endian).
    std::vector<std::uint8_t> ReadPageRaw(std::uint32_t block, std::uint32_t page) const;
    void WritePageRaw(std::uint32_t block, std::uint32_t page, const std::uint8_t* data);
    bool BlockErased(std::uint32_t block) const;
    // Blocks up to and including the highest one that is not erased.
    std::uint32_t WrittenBlocks() const;
    // count blocks from first in the dump form (erased blocks all 0xFF).
    void DumpBlocks(std::uint32_t first, std::uint32_t count, std::uint8_t* out) const;
    bool PageProgrammed(std::uint32_t block, std::uint32_t page) const;
    std::size_t BlocksAllocated() const;
    void Save(std::vector<std::uint8_t>& out, std::uint32_t blocks) const;
    void Load(const std::vector<std::uint8_t>& in);

    // Detectors (a passing job leaves them empty). BadBlockWrites holds
    // {block, page} of programs and {block, kErasePage} of erases of factory bad blocks.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& DoublePrograms() const { return m_double_programs; }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& BadBlockWrites() const { return m_bad_writes; }
    const NandCounters& Counters() const;
    void ResetCounters();
    NandTiming& Timing() { return m_timing; }
    std::uint8_t Status() const { return m_status; }
    // Where the device last worked: a failing status belongs to these rows.
    const NandLastRows& LastRows() const { return m_last_rows; }

private:
    enum class Mode : std::uint8_t { Idle, ReadId, Status, ReadAddr, ReadData, ProgAddr, ProgData, EraseAddr };

    void DataInSlow(std::uint16_t word);
    bool EnterProgramData();
    void FillOnes(std::uint16_t* units) const;
    void AndUnits(std::uint16_t* dst, const std::uint16_t* src) const;
    std::uint16_t DataOutSlow();
    void StartRead(std::uint32_t area);
    void LoadPage(bool busy);
    void ResumeRead();
    void ProgramConfirm();
    void EraseConfirm();
    void SetBusy();
    bool Busy() const { return m_faults.neverReady || m_busy != 0; }
    std::uint8_t StatusRead();
    bool RowInRange() const { return m_row < m_geo.blocks * m_geo.pagesPerBlock; }
    std::uint16_t* BlockData(std::uint32_t block);  // allocates (erased) on first write
    const std::uint16_t* BlockDataOrNull(std::uint32_t block) const;
    std::uint16_t* PageData(std::uint32_t block, std::uint32_t page);
    void MarkProgrammed(std::uint32_t block, std::uint32_t page);
    void ApplyReadFaults(std::uint32_t block, std::uint32_t page);
    void SwapUnits(std::uint16_t* p) const;
    std::uint16_t AllOnes() const { return m_unit_mask; }
    void UnitsToBytes(const std::uint16_t* units, std::uint8_t* bytes, std::uint32_t n) const;
    void BytesToUnits(const std::uint8_t* bytes, std::uint16_t* units, std::uint32_t n) const;

    NandGeometry m_geo;
    NandTiming m_timing;
    NandFaults m_faults;
    mutable NandCounters m_count;
    double m_opTimeUs = 0;  // tR, tPROG and tBERS of the operations so far
    bool m_powered = false;
    bool m_swap = false;
    bool m_wide = true;
    std::uint16_t m_unit_mask = 0xFFFF;
    std::uint32_t m_wordBytes = 2;
    std::uint32_t m_units = 0;  // bus words per page
    // Sparse storage: a block takes memory once written; erased blocks read
    // all ones without looking at it.
    BlockArea m_cells;
    std::vector<bool> m_written;  // per block: its units in m_cells hold its cells
    std::vector<std::uint64_t> m_programmed;  // bit per page of each block
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_double_programs;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_bad_writes;
    // Command state.
    Mode m_mode = Mode::Idle;
    std::uint32_t m_col = 0;        // current unit of the page register in use
    std::uint32_t m_start_col = 0;  // column of the last read address
    std::uint32_t m_area = 0;       // 0x50 reads start in the spare area
    std::uint32_t m_addr_cycle = 0;
    std::uint32_t m_row = 0;
    NandLastRows m_last_rows;
    std::uint32_t m_busy = 0;
    std::uint8_t m_status = kStatusReady | kStatusNotProtected;
    bool m_page_loaded = false;
    std::uint32_t m_id_index = 0;
    std::uint16_t* m_reg = nullptr;  // program page register (m_page_reg)
    std::uint16_t* m_out = nullptr;  // read page register (m_read_reg), faults and swap applied
    std::vector<std::uint16_t> m_page_reg;
    std::vector<std::uint16_t> m_read_reg;
};

}  // namespace sim
