// Test rig for the NAND engine: a simulated board with four devices, the
// simulated host on it, and a StdNand built from a device record.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AlgTypes.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"
#include "sim/nand/NandDevice.h"
#include "stdnand.h"

namespace rig {

// Everything the engine and the devices need to know about one device type.
struct DeviceSpec {
    DEVPARMS parms{};
    StdNandParamsPins params{};
    std::vector<DEVPINS> pins;
    DEVSECTORS sectors[2]{};
    std::vector<NandDieInfo> dies;  // empty: the engine gets no die table
    bool use8BitMarking = false;    // the constructor's last argument
    sim::NandGeometry geometry;
};

// This device: 2048 blocks x 64 pages x (2048 + 64) 16-bit words.
DeviceSpec ThisDevice();
// 64 blocks x 8 pages x (256 + 8) 16-bit words; small pages (address style 1, spare read 0x50).
DeviceSpec Small16();
// 64 blocks x 8 pages x (512 + 16) 8-bit words; small pages, mark at spare byte 5.
DeviceSpec Small8();
// 2048 blocks x 64 pages x (2048 + 64) 8-bit words (2112-byte pages); large pages, mark at spare byte 0.
// Fewer blocks or pages keep a whole-device image small.
DeviceSpec Large8(u32 blocks = 2048, u32 pages = 64);
// 2048 blocks x 64 pages x (4096 + 224) 8-bit words (4320-byte pages); large pages, mark at spare byte 0.
DeviceSpec Large8Page4320(u32 blocks = 2048, u32 pages = 64);
// 2048 blocks x 64 pages x (1024 + 32) 16-bit words (2112-byte pages); large pages.
DeviceSpec Large16(u32 blocks = 2048, u32 pages = 64);

// True when some event-log line of the host holds part.
bool LogHas(const sim::SimHost& host, const std::string& part);

class EngineRig {
public:
    explicit EngineRig(DeviceSpec spec, sim::BoardConfig cfg = {});
    ~EngineRig();
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    // Builds the engine (CreateObj with the die table when there is one) and
    // hands it the host. Records may be edited in spec before this call.
    StdNand* Create();
    // Create (if needed) and Initialize with the settings the host holds.
    StdNand* Start();
    // Start and power up.
    StdNand* StartPowered();
    // Destroys the engine (as the module's destruct signal does).
    void Destroy();

    // Factory bad blocks of one socket (DUT index), marked in the device storage.
    void SetFactoryBad(int dut, const std::set<u32>& blocks);
    // Writes v into spare word `word` of pages of a block on one socket (a mark).
    void MarkSpareWord(int dut, u32 block, u32 page, u32 word, u16 v);
    // Makes a powered socket's device answer a wrong first ID word (a device of
    // another maker) or a wrong second one.
    void SetWrongId(int dut, bool firstWord);

    // An image of `blocks` blocks whose bytes come from fn(block, page, byteInPage).
    std::vector<u8> MakeImage(u32 blocks, const std::function<u8(u32, u32, u32)>& fn) const;
    // A window over buf covering numBlocks blocks from firstBlock (buf holds exactly those blocks).
    static ImagePageInfo Window(std::vector<u8>& buf, u32 imgOffset, u32 firstBlock, u32 numBlocks);

    std::vector<u8> ReadPage(int dut, u32 block, u32 page);
    sim::NandDevice& Device(int dut) { return board.Device(dut); }
    // True when no device saw a page programmed twice or a factory bad block written.
    bool DevicesClean();

    u32 PageBytes() const { return spec.geometry.PageBytes(); }
    u32 BlockBytes() const { return spec.geometry.BlockBytes(); }

    DeviceSpec spec;
    sim::Board board;
    sim::SimHost host;
    StdNand* engine = nullptr;
    NAND_OTP_Info* otp = nullptr;  // set before Create: the engine gets this OTP descriptor
};

}  // namespace rig
