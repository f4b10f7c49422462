// A board with four powered devices, the host on it and a bus driver:
// what the driver tests share.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "HostErrors.h"
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "byte_order.h"
#include "port.h"
#include "sim/board/AddressMap.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"
#include "sim/nand/NandDevice.h"
#include "sim/ose/Console.h"

namespace nandapi_test {

// This device's pins: CE, WE, OE, ALE, CLE.
constexpr PIN_NAME_E kPins[5] = {8, 10, 187, 188, 189};

inline sim::NandGeometry Geometry16() { return {}; }
inline sim::NandGeometry Geometry8() {
    sim::NandGeometry g;
    g.blocks = 64;
    g.pagesPerBlock = 8;
    g.mainWords = 2048;  // large pages: two column cycles
    g.spareWords = 64;
    g.busWidth = 8;
    return g;
}

struct DriverRig {
    explicit DriverRig(sim::BoardConfig cfg = {}, sim::NandGeometry geo = Geometry16()) : geometry(geo), board(cfg), host(&board) {
        board.MakeCurrent();
        for (int k = 0; k < 4; ++k) {
            board.SetDevice(k, std::make_unique<sim::NandDevice>(geo));
            board.Device(k).Faults().busyStatusReads = 0;
        }
        LM_Phapi::ResetForTest();
        LM_Phapi::LMRegisterAPI(&host);
        host.SetDutsInUse(cfg.dutsInUse);
        host.Supply1Set(330, 1);
        host.DevPoweredSet(1);
        sim::console::Clear();
        drv = NANDHardwareAPI::CreateObj();
    }
    ~DriverRig() {
        if (drv) drv->DeleteObj();
        LM_Phapi::ResetForTest();
    }
    DriverRig(const DriverRig&) = delete;
    DriverRig& operator=(const DriverRig&) = delete;

    // Initialize and the pins of this device.
    void Start(bool legacy = false) {
        ASSERT_NE(drv, nullptr);
        ASSERT_EQ(drv->Initialize(&host, legacy), 0u);
        if (!legacy) drv->InitPins(kPins[0], kPins[1], kPins[2], kPins[3], kPins[4]);
    }

    bool Logged(const std::string& line) const {
        const auto& log = host.EventLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    static u32 Reg32(u32 addr) { return port::Read32(addr); }
    static u16 Reg16(u32 addr) { return port::Read16(addr); }

    u32 PageBytes() const { return geometry.PageBytes(); }

    // A page of distinct big-endian words.
    std::vector<u8> Pattern(u32 seed) const {
        std::vector<u8> page(PageBytes());
        for (u32 i = 0; i < page.size(); ++i) page[i] = static_cast<u8>((i * 7 + seed * 13 + (i >> 8)) | 0x01);
        return page;
    }

    // The five address cycles of a page: column 0, then the row (one per socket).
    void AddressCycles(const u32 rows[4]) {
        const u16 zero[4] = {0, 0, 0, 0};
        drv->AddrWriteSet(zero);
        drv->AddrWriteSet(zero);
        for (int shift = 0; shift < 24; shift += 8) {
            u16 cycle[4];
            for (int k = 0; k < 4; ++k) cycle[k] = static_cast<u16>((rows[k] >> shift) & 0xFF);
            drv->AddrWriteSet(cycle);
        }
    }
    void DataWrite(const u8* data, u32 units) {
        if (geometry.busWidth == 8)
            drv->DataWriteBuff8(data, units);
        else
            drv->DataWriteBuff16(data, units);
    }

    // Program through the standard driver: 0x80, address, data, 0x10.
    void ProgramPage(const u32 rows[4], const u8* data, u32 units) {
        drv->CommandWrite(0x80);
        AddressCycles(rows);
        DataWrite(data, units);
        drv->CommandWrite(0x10);
    }
    // Open a page for reading on every socket: 0x00, address, 0x30.
    void OpenPage(const u32 rows[4]) {
        drv->CommandWrite(0x00);
        AddressCycles(rows);
        drv->CommandWrite(0x30);
    }
    static void SameRow(u32 row, u32 rows[4]) { std::fill(rows, rows + 4, row); }

    // Page contents of one socket, with n one-bits of word `word` cleared (as a program would).
    void ClearBits(int dut, u32 block, u32 page, u32 word, int n) {
        std::vector<u8> raw = board.Device(dut).ReadPageRaw(block, page);
        const u32 wb = geometry.WordBytes();
        u32 v = wb == 2 ? load_be16(&raw[word * 2]) : raw[word];
        for (int bit = 0; bit < 16 && n > 0; ++bit)
            if (v & (1u << bit)) {
                v &= ~(1u << bit);
                --n;
            }
        ASSERT_EQ(n, 0) << "word has too few one-bits";
        if (wb == 2)
            store_be16(&raw[word * 2], static_cast<u16>(v));
        else
            raw[word] = static_cast<u8>(v);
        board.Device(dut).WritePageRaw(block, page, raw.data());
    }

    sim::NandGeometry geometry;
    sim::Board board;
    sim::SimHost host;
    NANDHardwareAPI* drv = nullptr;
};

using testsupport::HostErrorOf;

}  // namespace nandapi_test
