#include "vendor/BBMgr_Datalight_v3.h"

#include <cstdint>
#include <cstdio>

#include "HostBuffer.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Datalight FlashFX Pro 3.0", 0x4c, "..\\BBMgr_Datalight_v3.cpp"};
}  // namespace

BB_REGISTER_SCHEME(BBMgrDatalight_v3, kSchemeInfo)

BBMgrDatalight_v3::~BBMgrDatalight_v3() { port::dbgprintf("BBMgrDatalight_v3: dtor\n"); }

u32 BBMgrDatalight_v3::BMPBufferGenerate() {
    const u32 entries = MapEntries();
    HostBuffer buf(m_api_p, entries * 4);
    if (!buf) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, "Malloc is not successful.");
        return 0;
    }
    FlashFxWorkMap map(buf.as<u32>(), entries);
    u32 result = 0;
    char line[64];
    for (int i = 0; i < 4; ++i) {
        // A rejected socket is programmed no more: its walk could only run
        // out of reserved blocks and stop the job for every socket.
        if (!SocketFits(i, result)) continue;
        const u32 upper = BlockMapGenerate(i, map, true);
        m_BMPPhyBlk[i] = upper - 1;
        // Without two free reserved blocks the pair falls back onto the top
        // blocks, which may be bad or handed out as replacements.
        if (map.Get(flashfx::MapIndex(m_dev_blocks, upper)) != flashfx::kMapBmpBlock) {
            std::snprintf(line, sizeof line, "No free block pair for the BMP on DUT%d \n", i + 1);
            Reject(i, line, result);
        }
        BmpPagesBuild(i, map.data(), StandardFields());
    }
    return result;
}

u32 BBMgrDatalight_v3::BlockMapGenerate(int dut, FlashFxWorkMap& map, bool fromEnd) {
    const u32 n_dev = m_dev_blocks;
    const u32 r = m_blk_bad_max;
    const u32 rba_start = n_dev - r;
    BadBlkTable* list = m_bad_blk_list[dut];
    const u32 listed = m_bad_blk_listed[dut];
    map.Clear();

    // The list is in ascending block order: the reserve's bad blocks end it.
    char line[64];
    for (u32 j = listed; j-- > 0 && list[j].bad_blk >= rba_start;) {
        const u32 index = flashfx::MapIndex(n_dev, list[j].bad_blk);
        map.Set(index, flashfx::kMapReservedBad);
        std::snprintf(line, sizeof line, "RBA area bad blocks - Skt:%X Index:%X", unsigned(dut), unsigned(index));
        m_api_p->EvtLogWrite(line);
    }

    u32 upper = n_dev - 1;
    for (u32 k = 0; k + 3 <= r; ++k)
        if (map.Free(k) && map.Free(k + 1)) {
            map.Set(k, flashfx::kMapBmpBlock);
            map.Set(k + 1, flashfx::kMapBmpBlock);
            upper = n_dev - 1 - k;
            break;
        }

    std::int64_t candidate = fromEnd ? std::int64_t{n_dev} - 1 : std::int64_t{upper} - 2;
    for (u32 j = 0; j < listed; ++j) {
        const u32 b = list[j].bad_blk;
        if (b >= rba_start) continue;
        while (candidate >= rba_start && !map.Free(flashfx::MapIndex(n_dev, u32(candidate)))) --candidate;
        if (candidate < rba_start) {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, "BlockMapGenerate found too many blocks!\n");
            return upper;
        }
        list[j].repl_blk = u32(candidate);
        map.Set(flashfx::MapIndex(n_dev, u32(candidate)), flashfx::MapReplacement(b));
        --candidate;
    }
    return upper;
}
