#include "MpfPartitionMap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "LM_Phapi.h"

void AllocatePartitionMaps(const PartitionContext& ctx, u32* maps[4], const char* failText) {
    const u32 bytes = 4 * ctx.dev_blocks;
    for (int i = 0; i < 4; ++i) {
        if (maps[i]) continue;
        maps[i] = static_cast<u32*>(ctx.api->MemAlloc(bytes));
        if (!maps[i]) {
            char msg[64];
            std::snprintf(msg, sizeof msg, "Not enough memory for the partition map of SKT %d",
                          int(BadBlockMgr::SocketNumChange(i + 1)));
            ctx.api->ErrorThrow(ERR_RUNTIME, __LINE__, ctx.file, failText ? failText : msg);
            return;
        }
        std::memset(maps[i], 0xFF, bytes);
    }
}

void FreePartitionMaps(FlashProgAPI* api, u32* maps[4]) {
    for (int i = 0; i < 4; ++i) {
        if (maps[i]) api->MemFree(maps[i]);
        maps[i] = nullptr;
    }
}

ListedBadBlocks SocketBadBlocks(const BadBlockMgr& scheme, int dut) {
    const BadBlkTable* list = scheme.BadBlockList(dut);
    return {list, list ? scheme.BadBlocksListed(dut) : 0};
}

bool ReportSocketReadFailure(const PartitionContext& ctx, int dut, const char* line) {
    ctx.api->EvtLogWrite(line);
    return ctx.api->DutFail(READ, u8(1u << dut), 0, 1) != 0;
}

u32 ReportShortPartition(const PartitionContext& ctx, u32 j, int dut, const char* notEnoughFormat) {
    char line[96];
    std::snprintf(line, sizeof line, notEnoughFormat, int(j), int(BadBlockMgr::SocketNumChange(dut + 1)));
    return ReportSocketReadFailure(ctx, dut, line) ? 0 : 1;
}

u32 CountPartitionBad(const PartitionContext& ctx, const QmpPartitionTable& t, u32 j, int dut,
                      const ListedBadBlocks& list, u32* partBad, const char* notEnoughFormat) {
    partBad[j] = CountListed(list, list.count, t.start[j], t.end[j]);
    return partBad[j] > t.size[j] - t.length[j] ? ReportShortPartition(ctx, j, dut, notEnoughFormat) : 0;
}

bool PartitionAssertsHold(const PartitionContext& ctx, const QmpPartitionTable& t, u32 j) {
    if (t.end[j] >= ctx.dev_blocks) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, ctx.file, "assert failed: endPart<m_dev_blocks");
        return false;
    }
    if (s32(t.start[j]) < 0) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, ctx.file, "assert failed: logBlock>=0");
        return false;
    }
    return true;
}

bool WalkPartitionSlot(const PartitionContext& ctx, const QmpPartitionTable& t, u32 j, const ListedBadBlocks& list,
                       u32* map) {
    if (!PartitionAssertsHold(ctx, t, j)) return false;
    WalkPartition(list, list.count, t.start[j], t.end[j], t.start[j], map, ctx.dev_blocks);
    return true;
}

u64 NextDataStart(const QmpPartitionTable& t, u32 j) {
    u64 next = kNoNextPartition;
    for (u32 k = 0; k < t.slots; ++k)
        if (k != j && t.IsUsed(k) && t.start[k] > t.start[j] &&
            (t.length[k] > 0 || t.start[k] < u64{t.start[j]} + t.length[j]))
            next = std::min<u64>(next, t.start[k]);
    return next;
}

u32 BuildPartitionMaps(const PartitionContext& ctx, const QmpPartitionTable& t, u32* const maps[4],
                       u32* const partBad[4], const char* notEnoughFormat, const PartitionWalk& walk) {
    u32 result = 0;
    const auto place = [&](u64 p) { return walk.toDevice ? walk.toDevice(p) : p; };
    for (int i = 0; i < 4; ++i) {
        const ListedBadBlocks list = walk.list ? walk.list(i) : SocketBadBlocks(ctx.scheme, i);
        std::memset(maps[i], 0xFF, size_t(4) * ctx.dev_blocks);
        std::memset(partBad[i], 0, size_t(4) * t.slots);
        for (u32 j = 0; j < t.slots; ++j) {
            if (!t.IsUsed(j)) continue;
            result |= CountPartitionBad(ctx, t, j, i, list, partBad[i], notEnoughFormat);
            const bool reported = partBad[i][j] > t.size[j] - t.length[j];
            if (!PartitionAssertsHold(ctx, t, j)) return result;
            // A walk from below Start holds other blocks than its data first;
            // without pairs its data passes End only beyond the count above.
            const u32 dataBlocks = walk.startBelow ? 0 : t.length[j];
            const u64 nextStart = walk.boundByNextPartition ? NextDataStart(t, j) : kNoNextPartition;
            const bool outside = WalkPartition(list, list.count, t.start[j], t.end[j],
                                               u64{t.start[j]} - walk.startBelow, maps[i], ctx.dev_blocks, place,
                                               walk.pairs, dataBlocks, nextStart);
            if (outside && !reported) result |= ReportShortPartition(ctx, j, i, notEnoughFormat);
        }
    }
    return result;
}

void TranslateByMaps(u32* const maps[4], u32 devBlocks, u32 log, u32 phys[4]) {
    for (int i = 0; i < 4; ++i) phys[i] = maps[i] && log < devBlocks ? maps[i][log] : kNoBlock;
}

void WithholdUnmappedSockets(u32* const maps[4], u32 devBlocks, u32 blk, DATA_MODE_E& mode, u8* data[4]) {
    u32 phys[4];
    TranslateByMaps(maps, devBlocks, blk, phys);
    WithholdSocketsWithoutBlock(phys, mode, data);
}

void WithholdSocketsWithoutBlock(const u32 phys[4], DATA_MODE_E& mode, u8* data[4]) {
    bool any = false, all = true;
    for (int i = 0; i < 4; ++i) {
        if (phys[i] == kNoBlock) data[i] = nullptr;
        any |= data[i] != nullptr;
        all &= data[i] != nullptr;
    }
    if (!all) mode = any ? DATA_MODE_BUFFERS : DATA_MODE_IMAGE;
}
