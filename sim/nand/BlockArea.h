// A device's storage: one reserved address range for every block, whose
// memory the kernel provides a run of blocks at a time when the first of them
// is written. A fault per 4 KiB page over gigabytes costs more than the
// writing; a small job still touches only the runs it writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

class BlockArea {
public:
    BlockArea(std::uint32_t blocks, std::size_t blockUnits);
    ~BlockArea();
    BlockArea(const BlockArea&) = delete;
    BlockArea& operator=(const BlockArea&) = delete;
    BlockArea(BlockArea&& o) noexcept;
    BlockArea& operator=(BlockArea&& o) noexcept;

    // The block's units; their memory is there (contents undefined) once
    // Provide(block) ran.
    std::uint16_t* Block(std::uint32_t block) const { return m_base + std::size_t(block) * m_blockUnits; }
    void Provide(std::uint32_t block);

private:
    static constexpr std::uint32_t kRunBlocks = 32;
    std::uint16_t* m_base = nullptr;
    std::size_t m_bytes = 0;
    std::size_t m_blockUnits;
    std::uint32_t m_blocks;
    std::vector<bool> m_runProvided;
};

}  // namespace sim
