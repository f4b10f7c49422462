/*
 * Builds device records for several page shapes and runs the engine against four simulated devices
 * on one board with one host. Every record starts from a common base that fills the engine's
 * parameters and the simulated geometry from the same numbers, so the two sides agree. The
 * constructor sets up board, devices and host; Create builds the engine from spec, Start
 * initializes it and StartPowered powers it up, each calling the step before. The fault and page
 * helpers reach the devices directly, without the engine.
 */
#include "EngineRig.h"

#include <algorithm>

#include "LM_Phapi.h"

namespace rig {

namespace {

DeviceSpec BaseSpec(u32 blocks, u32 pages, u32 mainWords, u32 spareWords, u8 width) {
    DeviceSpec s;
    DEVPARMS& d = s.parms;
    d.HostField00 = 1;
    d.AdapterNo = 0;
    d.HostField08 = 0x6400;
    d.IdCode1 = 0x00EC;
    d.IdCode2 = 0x00BC;
    d.DataWidth = width;
    d.DevSize = blocks * pages * (mainWords + spareWords);
    d.NumSectors = blocks;
    d.NumPins = 130;
    d.SupplyA = 185;
    d.SupplyB = 800;
    d.SupplyC = 170;
    d.ErasePollCnt = 3000;
    d.ProgPollCnt = 5000;
    d.HostField2C = 3;
    d.BBMarkCfg = 0x8000;  // mark at spare word 0
    d.BusFlags = 1;        // large-page reads
    d.ResetFlags = 0;
    d.AlgFlags = 0;

    StdNandParamsPins& p = s.params;
    p.DevBlocks = blocks;
    p.Blocks = blocks;
    p.PagesPerBlock = pages;
    // Small devices get half their blocks as the limit: 8 blocks give 4, 39 give 19, while 40 or
    // more give 40.
    p.BlkBadMax = blocks < 40 ? blocks / 2 : 40;
    p.MainSize = mainWords;
    p.SpareSize = spareWords;
    p.AleStyle = 5;
    p.ReadTimeout = 70;
    p.CmdTimeout = 5000;
    p.Pin2 = 10;
    p.Pin3 = 187;
    p.Pin4 = 188;
    p.Pin5 = 189;
    p.PinCE = 8;
    p.PinSE = 0;
    p.SchemeKey = nullptr;
    p.SectorOffset = 0;
    p.WaitStatesWord = 0;

    s.pins.assign(130, DEVPINS{31, 0});
    const u32 words = mainWords + spareWords;
    // Inclusive word addresses of the first and the last block. With 64 blocks of 8 pages of 264
    // words, a block is 2112 words, so the ranges are 0-2111 and 133056-135167.
    s.sectors[0] = {0, pages * words - 1};
    s.sectors[1] = {(blocks - 1) * pages * words, blocks * pages * words - 1};

    sim::NandGeometry& g = s.geometry;
    g.blocks = blocks;
    g.pagesPerBlock = pages;
    g.mainWords = mainWords;
    g.spareWords = spareWords;
    g.busWidth = width;
    g.id1 = d.IdCode1;
    g.id2 = d.IdCode2;
    return s;
}

}  // namespace

DeviceSpec ThisDevice() { return BaseSpec(2048, 64, 2048, 64, 16); }
// Small pages: one column cycle, spare read with 0x50.
DeviceSpec SmallPage(u32 mainWords, u32 spareWords, u8 width) {
    DeviceSpec s = BaseSpec(64, 8, mainWords, spareWords, width);
    s.params.AleStyle = 1;
    s.parms.BusFlags = 0;
    return s;
}

DeviceSpec Small16() { return SmallPage(256, 8, 16); }
DeviceSpec Small8() {
    DeviceSpec s = SmallPage(512, 16, 8);
    s.parms.BBMarkCfg = 0;  // the engine's 8-bit default: spare byte 5
    return s;
}

DeviceSpec Large8(u32 blocks, u32 pages) { return BaseSpec(blocks, pages, 2048, 64, 8); }
DeviceSpec Large8Page4320(u32 blocks, u32 pages) { return BaseSpec(blocks, pages, 4096, 224, 8); }
DeviceSpec Large16(u32 blocks, u32 pages) { return BaseSpec(blocks, pages, 1024, 32, 16); }

bool LogHas(const sim::SimHost& host, const std::string& part) {
    const auto& log = host.EventLog();
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The body reads spec because s has been moved from. The geometry and block count are used here
// and not again in Create, so set them before constructing the rig.
EngineRig::EngineRig(DeviceSpec s, sim::BoardConfig cfg) : spec(std::move(s)), board(cfg), host(&board) {
    board.MakeCurrent();
    for (int i = 0; i < 4; ++i) board.SetDevice(i, std::make_unique<sim::NandDevice>(spec.geometry));
    LM_Phapi::ResetForTest();
    LM_Phapi::LMRegisterAPI(&host);
    host.SetSectorCount(spec.params.Blocks);
    host.SetDutsInUse(0xF);
    host.SetSetting("Bad block handling type", 0);
}

// The engine goes first, while the host and board it works with still exist as members.
EngineRig::~EngineRig() {
    Destroy();
    LM_Phapi::ResetForTest();
}

// An existing engine is returned as it is, so edits to spec need a Destroy before they count. An
// OTP descriptor takes precedence over the die table, and use8BitMarking is then not passed on.
StdNand* EngineRig::Create() {
    if (engine) return engine;
    board.MakeCurrent();
    LM_Phapi::LMRegisterAPI(&host);
    NandDieInfo* dies = spec.dies.empty() ? nullptr : spec.dies.data();
    if (otp) {
        engine = StdNand::CreateObj(&spec.parms, spec.pins.data(), spec.sectors, &spec.params, otp, 0, 0, 0, 0, 0,
                                    false);
    } else if (dies) {
        engine = StdNand::CreateObj(&spec.parms, spec.pins.data(), spec.sectors, &spec.params, dies, 0, 0, 0, 0, 0,
                                    spec.use8BitMarking);
    } else {
        engine = StdNand::CreateObj(&spec.parms, spec.pins.data(), spec.sectors, &spec.params, 0, 0, 0, 0, 0,
                                    spec.use8BitMarking);
    }
    if (engine) engine->ProgApiPtrSet(&host);
    return engine;
}

// Initialize runs on every call, also on an engine that already exists.
StdNand* EngineRig::Start() {
    Create();
    if (engine) engine->Initialize();
    return engine;
}

StdNand* EngineRig::StartPowered() {
    Start();
    if (engine) engine->PowerUp();
    return engine;
}

void EngineRig::Destroy() {
    if (!engine) return;
    TWAlgorithm* alg = engine;
    // Cleared before the destruct call, so a second Destroy, such as the destructor's, returns at
    // once.
    engine = nullptr;
    TWAlgorithm::AlgorithmDestruct(alg);
}

void EngineRig::SetFactoryBad(int dut, const std::set<u32>& blocks) {
    sim::NandDevice& d = board.Device(dut);
    // Replaces the socket's earlier list instead of adding to it.
    d.Faults().factoryBad = blocks;
    d.ApplyFactoryMarks();
}

void EngineRig::MarkSpareWord(int dut, u32 block, u32 page, u32 word, u16 v) {
    sim::NandDevice& d = board.Device(dut);
    std::vector<u8> raw = d.ReadPageRaw(block, page);
    const u32 wb = spec.geometry.WordBytes();
    // The raw page is indexed in bytes: spare word 0 after 2048 main words of 2 bytes is at byte
    // 4096. A 16-bit mark is stored high byte first; an 8-bit device takes only the low byte of v.
    u8* at = raw.data() + (spec.geometry.mainWords + word) * wb;
    if (wb == 2) {
        at[0] = static_cast<u8>(v >> 8);
        at[1] = static_cast<u8>(v);
    } else {
        at[0] = static_cast<u8>(v);
    }
    d.WritePageRaw(block, page, raw.data());
}

void EngineRig::SetWrongId(int dut, bool firstWord) {
    if (!firstWord) {
        Device(dut).Faults().wrongId = true;
        return;
    }
    // The first ID word belongs to the geometry, so the socket gets a new device. Marks and faults
    // set on the old one are lost, so call this before setting others.
    sim::NandGeometry g = spec.geometry;
    g.id1 = 0x0098;
    board.SetDevice(dut, std::make_unique<sim::NandDevice>(g));
    Device(dut).SetPowered(true);
}

std::vector<u8> EngineRig::MakeImage(u32 blocks, const std::function<u8(u32, u32, u32)>& fn) const {
    const u32 pageBytes = spec.geometry.PageBytes();
    const u32 pages = spec.geometry.pagesPerBlock;
    // Widened before multiplying, so a large image's size does not wrap at 32 bits where size_t is
    // wider.
    std::vector<u8> img(static_cast<size_t>(blocks) * pages * pageBytes);
    size_t at = 0;
    for (u32 b = 0; b < blocks; ++b)
        for (u32 p = 0; p < pages; ++p)
            for (u32 i = 0; i < pageBytes; ++i) img[at++] = fn(b, p, i);
    return img;
}

// The window points into buf, which must be non-empty and must not be resized or destroyed while
// the window is in use. pLast is the last byte itself, not one past it.
ImagePageInfo EngineRig::Window(std::vector<u8>& buf, u32 imgOffset, u32 firstBlock, u32 numBlocks) {
    ImagePageInfo w;
    w.pBuf = buf.data();
    w.pLast = buf.data() + buf.size() - 1;
    w.imgOffset = imgOffset;
    w.firstBlock = firstBlock;
    w.numBlocks = numBlocks;
    return w;
}

std::vector<u8> EngineRig::ReadPage(int dut, u32 block, u32 page) { return board.Device(dut).ReadPageRaw(block, page); }

bool EngineRig::DevicesClean() {
    for (int i = 0; i < 4; ++i) {
        const sim::NandDevice& d = board.Device(i);
        if (!d.DoublePrograms().empty() || !d.BadBlockWrites().empty()) return false;
    }
    return true;
}

}  // namespace rig
