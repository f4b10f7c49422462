// A powered board made current, with the bus cycles a driver makes spelled
// out through port/: what the board and page-engine tests share.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "byte_order.h"
#include "port.h"
#include "sim/board/AddressMap.h"
#include "sim/board/Board.h"
#include "sim/nand/NandDevice.h"

namespace board_test {

namespace addr = sim::addr;

constexpr std::uint32_t kCle = 0x20000000, kAle = 0x10000000;
constexpr std::uint32_t kSktAddrReg0 = addr::RegAddr(0), kAddrEnable = addr::RegAddr(7);
constexpr std::uint32_t kSktCtrl = addr::RegAddr(6), kBusMode = addr::RegAddr(26), kIoCtrl = addr::RegAddr(8);
constexpr std::uint32_t DutDataReg(int k) { return addr::RegAddr(13 + k); }

// Page contents distinct per seed: word w = seed * 0x101 + w * 7 (16-bit bus).
inline std::vector<std::uint8_t> Pattern(std::uint32_t seed, std::uint32_t words) {
    std::vector<std::uint8_t> p(2 * words);
    for (std::uint32_t w = 0; w < words; ++w) store_be16(&p[2 * w], static_cast<std::uint16_t>(seed * 0x101 + w * 7));
    return p;
}

struct BoardRig {
    explicit BoardRig(sim::BoardConfig cfg = {}, sim::NandGeometry geo = {}) : geometry(geo), board(cfg) {
        board.MakeCurrent();
        for (int k = 0; k < 4; ++k) {
            board.SetDevice(k, std::make_unique<sim::NandDevice>(geo));
            board.Device(k).Faults().busyStatusReads = 0;
        }
        board.SetPowered(true);
    }

    void Latch(std::uint32_t bit, std::uint16_t v) {
        port::Write32(addr::kNandCtrl, bit);
        port::Write16(addr::kGangData, v);
        port::Write32(addr::kNandCtrl, 0);
    }
    void Cmd(std::uint8_t c) { Latch(kCle, c); }
    void Addr(std::uint8_t a) { Latch(kAle, a); }
    // One address cycle in which DUT k receives v[k].
    void AddrPerSocket(const std::array<std::uint16_t, 4>& v) {
        for (int k = 0; k < 4; ++k) port::Write16(kSktAddrReg0 + 4 * k, v[k]);
        port::Write16(kAddrEnable, 0xFFFF);
        Addr(0);
        port::Write16(kAddrEnable, 0);
        for (int k = 0; k < 4; ++k) port::Write16(kSktAddrReg0 + 4 * k, 0);
    }
    // Column 0 and each socket's own row (two column cycles, three row cycles).
    void PageAddress(const std::array<std::uint32_t, 4>& rows) {
        Addr(0);
        Addr(0);
        for (int byte = 0; byte < 3; ++byte) {
            std::array<std::uint16_t, 4> v{};
            for (int k = 0; k < 4; ++k) v[k] = static_cast<std::uint16_t>(rows[k] >> (8 * byte) & 0xFF);
            AddrPerSocket(v);
        }
    }
    void PageAddress(std::uint32_t row) { PageAddress({row, row, row, row}); }
    void Data(const std::vector<std::uint8_t>& be) {
        for (std::size_t i = 0; i + 1 < be.size(); i += 2) port::Write16(addr::kGangData, load_be16(&be[i]));
    }
    void ProgramPage(const std::array<std::uint32_t, 4>& rows, const std::vector<std::uint8_t>& be) {
        Cmd(0x80);
        PageAddress(rows);
        Data(be);
        Cmd(0x10);
    }
    void ReadSetup(std::uint32_t row) {
        Cmd(0x00);
        PageAddress(row);
        Cmd(0x30);
    }
    // Write the compare register, read the mismatch bits.
    std::uint16_t Compare(std::uint16_t expected) {
        port::Write16(addr::kCompareReg, expected);
        return port::Read16(addr::kGangData);
    }
    std::uint32_t Row(std::uint32_t block, std::uint32_t page) const { return block * geometry.pagesPerBlock + page; }

    sim::NandGeometry geometry;
    sim::Board board;
};

}  // namespace board_test
