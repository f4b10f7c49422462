// The simulated controller board: the register bus behind port/, the
// processor's memory controller and timer, and the FPGA NAND bus controller
// (standard and accelerated with the page engine) driving four sockets.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "sim/nand/NandDevice.h"

namespace sim {

struct BoardConfig {
    int kind = 1;                      // 1, 2, or 0 = undetectable
    std::uint32_t waitStates = 3;      // in the FPGA chip select's option register
    std::uint16_t fpgaVersion = 8;     // 8+ standard, 0xF019, 0xF110/0xF111 accelerated
    std::uint8_t fpgaRevision = 0;
    std::uint8_t dutsInUse = 0xF;      // socket control bits 12-15
    bool memCtrlPatchBit = false;      // kind 1: bit 15 of chip select 3's option register set at start
};

class Board {
public:
    explicit Board(BoardConfig cfg = {});
    ~Board();

    // port/ calls go to the current board (the last made current).
    void MakeCurrent();
    static Board* Current() { return s_current; }

    // Sockets: DUT index 0-3; a board owns its four devices.
    NandDevice& Device(int dut);
    void SetDevice(int dut, std::unique_ptr<NandDevice> dev);
    void SetDutsInUse(std::uint8_t mask);
    std::uint8_t DutsInUse() const;
    void SetHostDisabled(std::uint8_t mask);  // sockets the host has set disabled or dropped
    std::uint8_t EnabledDuts() const;         // in use minus disabled
    void SetReadSocket(int dut);              // single-socket data port; -1 = lowest enabled
    void SetPowered(bool on);
    void SetSupply(int supply, std::uint16_t level);
    void SetByteSwap(bool on);
    // CLE and ALE bits of the NAND control register outside legacy mode (the
    // pins the host set up: bit = 1 << (pin - 160)); default CLE 189, ALE 188.
    void SetLatchBits(std::uint32_t cleBit, std::uint32_t aleBit);
    void SetFpgaVersion(std::uint16_t version, std::uint8_t revision);
    bool Powered() const;
    std::uint16_t Supply(int supply) const;

    // Register bus.
    std::uint8_t Read8(std::uint32_t addr);
    std::uint16_t Read16(std::uint32_t addr);
    std::uint32_t Read32(std::uint32_t addr);
    void Write8(std::uint32_t addr, std::uint8_t v);
    void Write16(std::uint32_t addr, std::uint16_t v);
    void Write32(std::uint32_t addr, std::uint32_t v);
    std::uint32_t SpecialReg(std::uint32_t spr) const;
    void Idle(std::uint32_t passes);
    std::uint32_t InterruptsDisable();
    void InterruptsRestore(std::uint32_t state);

    // Fault injection on registers and the page engine, and inspection.
    struct Faults {
        std::uint32_t stuckRegAddr = 0;       // a register whose bits stick
        std::uint32_t stuckRegMask = 0, stuckRegValue = 0;
        // A page-engine memory word with stuck bits: word index within its region.
        enum class BufRegion : std::uint8_t { DataBuffer1, AddressBlock, DataBuffer2 };
        BufRegion stuckBufRegion = BufRegion::DataBuffer1;
        std::uint32_t stuckBufWordIndex = ~0u;
        std::uint32_t stuckBufMask = 0;
        std::uint32_t stuckBufValue = 0;       // the value of the stuck bits
        bool engineNeverIdle = false;          // page engine stays busy
        std::uint8_t engineStatus = 0;         // status byte the engine reports when it times out
    };
    Faults& RegFaults();
    std::uint64_t IdlePasses() const;
    std::uint64_t RegisterAccesses() const;
    std::uint64_t UnmappedAccesses() const;   // accesses to no register (read as 0)
    bool InterruptsEnabled() const;
    std::uint64_t InterruptDisables() const;
    std::uint8_t EnabledDutsOnBus() const;     // as the controller drives them now (legacy CE included)
    std::uint64_t EnginePagesProgrammed() const;
    std::uint64_t EnginePagesCompared() const;

private:
    void UpdateSocketControl();
    std::uint32_t ReadSlow(std::uint32_t addr, unsigned bytes);
    void WriteSlow(std::uint32_t addr, std::uint32_t value, unsigned bytes);
    std::uint32_t ReadFpga(std::uint32_t off, unsigned bytes);
    void WriteFpga(std::uint32_t off, std::uint32_t value, unsigned bytes);

    static inline Board* s_current = nullptr;
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace sim
