// Which image blocks a job's program reached on each socket, as the host sees
// it: the program-list answers the module asked for during the program
// windows (and, during power-up, blocks it asked for and then took off the
// list because it programmed them ahead). Set against the image blocks that
// hold data, it shows what a job left out: blocks past what a scheme maps, a
// program list that misses the image, a job without a program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/host/SimHost.h"

namespace sim {

class ProgramCoverage {
public:
    // image: the job's image; blockBytes: bytes of a device block with its spare areas.
    ProgramCoverage(const ImageBytes& image, std::uint64_t blockBytes);

    // Selection calls from index from on, made during one program window.
    void AddProgramWindow(const std::vector<SelectionCall>& calls, size_t from);
    // Selection calls from index from on, made during power-up.
    void AddPowerUp(const std::vector<SelectionCall>& calls, size_t from);

    std::uint32_t ImageBlocks() const { return std::uint32_t(m_withData.size()); }
    // Image blocks that are not all 0xFF.
    const std::vector<bool>& WithData() const { return m_withData; }
    // Image blocks programmed on socket 1-4.
    const std::vector<bool>& Programmed(int socket) const { return m_programmed[size_t(socket - 1)]; }

private:
    void Mark(std::uint32_t block, std::uint8_t duts);

    std::vector<bool> m_withData;
    std::vector<bool> m_programmed[4];
};

// Blocks as ranges in the job file's selection form: "0-23,30"; "" for none.
std::string BlockRanges(const std::vector<bool>& blocks);
size_t BlockCount(const std::vector<bool>& blocks);

}  // namespace sim
