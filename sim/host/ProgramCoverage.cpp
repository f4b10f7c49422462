/*
 * Keeps one flag per image block for holding data, and one per block and socket for having been
 * programmed. The constructor sizes these sets to the image, the Add methods turn selection calls
 * into flags through Mark, and BlockRanges and BlockCount put such a set into text or a number.
 */
#include "sim/host/ProgramCoverage.h"

#include <algorithm>
#include <cstring>

namespace sim {

ProgramCoverage::ProgramCoverage(const ImageBytes& image, std::uint64_t blockBytes) {
    // Rounds up: 1000 image bytes in blocks of 400 give 3 blocks, and the last is compared over
    // its 200 bytes only.
    const size_t blocks = size_t((image.size() + blockBytes - 1) / blockBytes);
    const std::vector<std::uint8_t> erased(size_t(blockBytes), 0xFF);
    m_withData.resize(blocks);
    for (size_t b = 0; b < blocks; ++b) {
        const size_t at = size_t(b * blockBytes), n = std::min(size_t(blockBytes), image.size() - at);
        m_withData[b] = std::memcmp(image.data() + at, erased.data(), n) != 0;
    }
    for (auto& p : m_programmed) p.assign(blocks, false);
}

void ProgramCoverage::Mark(std::uint32_t block, std::uint8_t duts) {
    // Blocks past the image have no flag. DUT bits run against the socket numbers: duts 0b0001
    // marks index 3, which is socket 4.
    if (block >= m_withData.size()) return;
    for (int dut = 0; dut < 4; ++dut)
        if (duts & (1u << dut)) m_programmed[size_t(3 - dut)][block] = true;
}

void ProgramCoverage::AddProgramWindow(const std::vector<SelectionCall>& calls, size_t from) {
    for (size_t i = from; i < calls.size(); ++i) {
        const SelectionCall& c = calls[i];
        if (!c.set && c.list == SECTOR_LIST_PROGRAM && c.value) Mark(c.sector, c.activeDuts);
    }
}

void ProgramCoverage::AddPowerUp(const std::vector<SelectionCall>& calls, size_t from) {
    for (size_t i = from; i + 1 < calls.size(); ++i) {
        // Only neighbouring calls form a pair: block 5 asked for with a nonzero answer, then at
        // once set to zero. A call in between breaks it.
        const SelectionCall &asked = calls[i], &next = calls[i + 1];
        if (!asked.set && asked.list == SECTOR_LIST_PROGRAM && asked.value && next.set &&
            next.list == SECTOR_LIST_PROGRAM && next.sector == asked.sector && !next.value)
            Mark(asked.sector, asked.activeDuts);
    }
}

std::string BlockRanges(const std::vector<bool>& blocks) {
    std::string out;
    for (size_t b = 0; b < blocks.size();) {
        if (!blocks[b]) {
            ++b;
            continue;
        }
        // Grows the run to its last set block: flags at 0, 1, 2 and 5 give "0-2,5".
        size_t end = b;
        while (end + 1 < blocks.size() && blocks[end + 1]) ++end;
        if (!out.empty()) out += ",";
        out += std::to_string(b);
        if (end > b) out += "-" + std::to_string(end);
        b = end + 1;
    }
    return out;
}

size_t BlockCount(const std::vector<bool>& blocks) { return size_t(std::count(blocks.begin(), blocks.end(), true)); }

}  // namespace sim
