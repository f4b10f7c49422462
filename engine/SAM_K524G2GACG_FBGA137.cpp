#include "SAM_K524G2GACG_FBGA137.h"

#include <algorithm>

#include "byte_order.h"
#include "stdnand.h"

constexpr SocketAdapters kSocketAdapters = {
    1137,
    317,
    1184,
    {101, 102, 105, 110, 118, 124, 131, 146, 152, 160, 175, 189,
     203, 217, 230, 244, 258, 266, 279, 288, 301, 309, 317, 322},
};

bool AdapterNeedsLegacyBus(u32 adapterNo) {
    const auto& set = kSocketAdapters.legacyBus;
    return std::find(set.begin(), set.end(), adapterNo) != set.end();
}

namespace sam_k524g2gacg {

constinit DEVPARMS _parms = {
    1,                           // HostField00
    kSocketAdapters.thisDevice,  // AdapterNo
    0x6400,                      // HostField08
    0x00EC,                      // IdCode1
    0x00BC,                      // IdCode2
    16,                          // DataWidth
    0,                           // HostField0F
    276824064,                   // DevSize: 2048 blocks x 64 pages x 2112 words
    2048,                        // NumSectors
    kNumPins,                    // NumPins
    185,                         // SupplyA
    800,                         // SupplyB
    170,                         // SupplyC
    0,                           // HostField20
    3000,                        // ErasePollCnt
    5000,                        // ProgPollCnt
    3,                           // HostField2C
    0x8000,                      // BBMarkCfg
    1,                           // BusFlags
    0,                           // ResetFlags
    0,                           // AlgFlags
    {},                          // HostField40
};

namespace {

struct UsedPin {
    u32 index, code, kind;
};

constexpr UsedPin kUsedPins[] = {
    {2, 187, 1},   {3, 189, 1},   {4, 1, 10},    {5, 8, 1},     {6, 10, 1},    {12, 12, 1},   {13, 188, 1},
    {14, 3, 11},   {114, 1, 10},  {125, 3, 11},  {104, 35, 4},  {105, 37, 4},  {106, 102, 4}, {107, 39, 4},
    {110, 32, 4},  {111, 33, 4},  {112, 34, 4},  {113, 98, 4},  {115, 38, 4},  {116, 101, 4}, {117, 103, 4},
    {121, 96, 4},  {122, 97, 4},  {123, 99, 4},  {124, 100, 4}, {126, 36, 4},
};

constexpr std::array<DEVPINS, kNumPins> MakePins() {
    std::array<DEVPINS, kNumPins> pins{};
    for (auto& p : pins) p = {31, 0};
    for (const auto& u : kUsedPins) pins[u.index] = {u.code, u.kind};
    return pins;
}

// Appends big-endian fields to a fixed record image.
template <std::size_t N>
struct ImageWriter {
    std::array<u8, N> bytes{};
    std::size_t at = 0;
    void u8_(u8 v) { bytes[at++] = v; }
    void u16_(u16 v) {
        store_be16(&bytes[at], v);
        at += 2;
    }
    void u32_(u32 v) {
        store_be32(&bytes[at], v);
        at += 4;
    }
};

}  // namespace

constinit std::array<DEVPINS, kNumPins> _pins = MakePins();
constinit DEVSECTORS _sects[kNumSectorRecords] = {{0, 0x20FFF}, {0x107DF000, 0x107FFFFF}};

constinit StdNandParamsPins alg_params = {
    2048,     // DevBlocks
    2048,     // Blocks
    64,       // PagesPerBlock
    40,       // BlkBadMax
    2048,     // MainSize (16-bit words)
    64,       // SpareSize (16-bit words)
    5,        // AleStyle
    70,       // ReadTimeout
    5000,     // CmdTimeout
    10,       // Pin2: WE
    187,      // Pin3: OE
    188,      // Pin4: ALE
    189,      // Pin5: CLE
    8,        // PinCE
    0,        // PinSE
    nullptr,  // SchemeKey
    0,        // SectorOffset
    0,        // WaitStatesWord: WaitStates 0
};

std::array<u8, sizeof(DEVPARMS)> DevParmsImage(const DEVPARMS& p) {
    ImageWriter<sizeof(DEVPARMS)> w;
    w.u32_(p.HostField00);
    w.u32_(p.AdapterNo);
    w.u16_(p.HostField08);
    w.u16_(p.IdCode1);
    w.u16_(p.IdCode2);
    w.u8_(p.DataWidth);
    w.u8_(p.HostField0F);
    w.u32_(p.DevSize);
    w.u32_(p.NumSectors);
    w.u16_(p.NumPins);
    w.u16_(p.SupplyA);
    w.u16_(p.SupplyB);
    w.u16_(p.SupplyC);
    w.u32_(p.HostField20);
    w.u32_(p.ErasePollCnt);
    w.u32_(p.ProgPollCnt);
    w.u32_(p.HostField2C);
    w.u32_(p.BBMarkCfg);
    w.u32_(p.BusFlags);
    w.u32_(p.ResetFlags);
    w.u32_(p.AlgFlags);
    for (u8 b : p.HostField40) w.u8_(b);
    return w.bytes;
}

namespace {

// Records of two u32 words, one after the other.
template <std::size_t N, class Record>
std::array<u8, N * 8> PairImage(const Record* records, u32 Record::*first, u32 Record::*second) {
    ImageWriter<N * 8> w;
    for (std::size_t i = 0; i < N; ++i) {
        w.u32_(records[i].*first);
        w.u32_(records[i].*second);
    }
    return w.bytes;
}

}  // namespace

std::array<u8, kNumPins * 8> DevPinsImage() {
    return PairImage<kNumPins>(_pins.data(), &DEVPINS::code, &DEVPINS::kind);
}

std::array<u8, kNumSectorRecords * 8> DevSectorsImage() {
    return PairImage<kNumSectorRecords>(_sects, &DEVSECTORS::start, &DEVSECTORS::end);
}

}  // namespace sam_k524g2gacg

TWAlgorithm* AlgoCreate() {
    using namespace sam_k524g2gacg;
    StdNand* engine = StdNand::CreateObj(&_parms, _pins.data(), _sects, &alg_params, 0, 0, 0, 0, 0, false);
    return engine ? static_cast<TWAlgorithm*>(engine) : nullptr;
}
