// The simulated NAND device of one socket: command state machine, sparse
// storage (erased reads all ones), program as AND into the cells, faults.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct NandGeometry {
    std::uint32_t blocks = 2048;
    std::uint32_t pagesPerBlock = 64;
    std::uint32_t mainWords = 2048;   // bus words per page, main area
    std::uint32_t spareWords = 64;    // bus words per page, spare area
    std::uint32_t busWidth = 16;      // bits: 8 or 16
    std::uint16_t id1 = 0x00EC;       // first ID word
    std::uint16_t id2 = 0x00BC;       // second ID word
    std::uint32_t markWordOffset = 0; // spare word carrying the factory bad block mark
    std::uint32_t PageWords() const { return mainWords + spareWords; }
    std::uint32_t WordBytes() const { return busWidth / 8; }
    std::uint32_t PageBytes() const { return PageWords() * WordBytes(); }
    std::uint32_t BlockBytes() const { return PageBytes() * pagesPerBlock; }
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

struct NandFaults {
    std::set<std::uint32_t> factoryBad;                              // marked at their mark word, pages 0 and 1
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
    explicit NandDevice(NandGeometry g = {}, NandTiming t = {});

    const NandGeometry& Geometry() const { return m_geo; }
    NandFaults& Faults() { return m_faults; }
    // Marks the factory bad blocks of Faults().factoryBad into the storage.
    void ApplyFactoryMarks();

    // Bus cycles (one socket): latch bits decide what a write is.
    void Command(std::uint8_t cmd);
    void Address(std::uint8_t addr);
    void DataIn(std::uint16_t word);    // one bus word to the device
    std::uint16_t DataOut();            // one bus word from the device
    // Whole-page fast paths used by the page engine (same effect as the cycles).
    void DataInBlock(const std::uint8_t* bigEndianWords, std::uint32_t words);

    void SetPowered(bool on) { m_powered = on; }
    bool Powered() const { return m_powered; }
    void SetByteSwap(bool on) { m_swap = on; }

    // Storage access for tests, dumps and loads (page layout: main then spare,
    // bus words big-endian).
    std::vector<std::uint8_t> ReadPageRaw(std::uint32_t block, std::uint32_t page) const;
    void WritePageRaw(std::uint32_t block, std::uint32_t page, const std::uint8_t* data);
    bool BlockErased(std::uint32_t block) const;
    void Save(std::vector<std::uint8_t>& out, std::uint32_t blocks) const;
    void Load(const std::vector<std::uint8_t>& in);

    // Detectors (a passing job leaves them empty).
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& DoublePrograms() const { return m_double_programs; }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& BadBlockWrites() const { return m_bad_writes; }
    const NandCounters& Counters() const { return m_count; }
    NandTiming& Timing() { return m_timing; }

private:
    NandGeometry m_geo;
    NandTiming m_timing;
    NandFaults m_faults;
    NandCounters m_count;
    bool m_powered = false;
    bool m_swap = false;
    // Sparse storage: a block takes memory once written.
    std::vector<std::unique_ptr<std::uint8_t[]>> m_blocks;
    std::vector<std::uint64_t> m_programmed;  // bit per page of each block
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_double_programs;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_bad_writes;
    // Command state (the device model's own).
    std::uint8_t m_last_cmd = 0xFF;
    std::uint32_t m_addr_cycle = 0;
    std::uint8_t m_addr[8] = {};
    std::uint32_t m_column = 0;
    std::uint32_t m_row = 0;
    std::uint32_t m_busy = 0;
    std::uint8_t m_status = 0xC0;
    int m_mode = 0;
    std::uint32_t m_id_index = 0;
    std::vector<std::uint8_t> m_page_reg;
};

}  // namespace sim
