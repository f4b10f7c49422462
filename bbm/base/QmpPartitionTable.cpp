#include "QmpPartitionTable.h"

#include <algorithm>

PartitionSettingNames::PartitionSettingNames(const char* prefix, u32 firstNumber, u32 slots,
                                             std::initializer_list<const char*> fields)
    : m_prefix(prefix), m_first(firstNumber), m_slots(slots) {
    m_names.reserve(fields.size() * slots);
    for (const char* field : fields)
        for (u32 k = 0; k < slots; ++k) m_names.push_back(SlotLabel(k) + " " + field);
}

std::string PartitionSettingNames::SlotLabel(u32 slot) const { return m_prefix + std::to_string(slot + m_first); }

const PartitionSettingNames& QmpPartitionNames() {
    static const PartitionSettingNames names("QMP Partition ", 1, kQmpSlots);
    return names;
}

namespace {
void SlotError(const PartitionContext& ctx, const PartitionSettingNames& names, u32 k, const char* what, u16 line) {
    const std::string msg = names.SlotLabel(k) + what;
    ctx.api->ErrorThrow(ERR_RUNTIME, line, ctx.file, msg.c_str());
}
}  // namespace

void ReadPartitionSlot(const PartitionContext& ctx, const QmpPartitionTable& t, const PartitionSettingNames& names,
                       u32 k, u32 pagesPerBlock) {
    ctx.scheme.SFValueGetPrivate(names.Start(k), &t.start[k], __LINE__, ctx.file);
    ctx.scheme.SFValueGetPrivate(names.End(k), &t.end[k], __LINE__, ctx.file);
    ctx.scheme.SFValueGetPrivate(names.Length(k), &t.length[k], __LINE__, ctx.file);
    if (t.attribute) ctx.scheme.SFValueGetPrivate(names.Name(3, k), &t.attribute[k], __LINE__, ctx.file);
    if (pagesPerBlock) {
        t.start[k] /= pagesPerBlock;
        t.end[k] /= pagesPerBlock;
        t.length[k] = u32((u64{t.length[k]} + pagesPerBlock - 1) / pagesPerBlock);
    }
    t.size[k] = t.end[k] - t.start[k] + 1;
    if (t.end[k] > ctx.dev_blocks && t.end[k] != kUnusedPartition)
        ctx.api->ErrorThrow(ERR_RUNTIME, __LINE__, ctx.file, "Partition End Address exceeds device size.");
}

void ReadPartitionTable(const PartitionContext& ctx, const QmpPartitionTable& t, const PartitionSettingNames& names,
                        u32 pagesPerBlock) {
    for (u32 k = 0; k < t.slots; ++k) ReadPartitionSlot(ctx, t, names, k, pagesPerBlock);
}

void CheckPartitionFit(const PartitionContext& ctx, const QmpPartitionTable& t, const PartitionSettingNames& names,
                       u32 k) {
    if (t.end[k] < t.start[k]) SlotError(ctx, names, k, " End is below its Start.", __LINE__);
    if (u64{t.length[k]} > u64{t.end[k]} - t.start[k] + 1)
        SlotError(ctx, names, k, " Length exceeds End - Start + 1.", __LINE__);
}

void CheckPartitionOrder(const PartitionContext& ctx, const QmpPartitionTable& t, const PartitionSettingNames& names,
                         bool freeSlotsBetween) {
    u64 previousDataEnd = 0;  // Start + Length of the last used slot
    for (u32 k = 0; k < t.slots; ++k) {
        if (!t.IsUsed(k)) continue;
        if (k > 0 && !t.IsUsed(k - 1) && !freeSlotsBetween)
            SlotError(ctx, names, k, " is used after an unused partition.", __LINE__);
        CheckPartitionFit(ctx, t, names, k);
        if (t.start[k] < previousDataEnd)
            SlotError(ctx, names, k, " Start is below the previous partition's Start + Length.", __LINE__);
        previousDataEnd = u64{t.start[k]} + t.length[k];
    }
}

void DeselectBlocks(const PartitionContext& ctx, std::int64_t from, std::int64_t to) {
    from = std::max<std::int64_t>(from, 0);
    to = std::min<std::int64_t>(to, ctx.dev_blocks);
    for (std::int64_t b = to - 1; b >= from; --b) ctx.api->SectorSelectedSet(SECTOR_LIST_PROGRAM, u32(b), 0);
}

void DeselectPartitionGaps(const PartitionContext& ctx, const QmpPartitionTable& t, u32* gap,
                           GapWalkOptions options) {
    const u32 last = t.slots - 1;
    const auto dataEnd = [&](u32 k) { return std::int64_t{t.start[k]} + t.length[k]; };
    for (u32 k = t.slots; k-- > 0;) {
        std::int64_t base = 0, blocks = 0;
        if (!t.IsUsed(k)) {
            if (k > 0 && t.IsUsed(k - 1)) {
                base = ctx.dev_blocks;
                blocks = base - dataEnd(k - 1);
            }
        } else {
            if (k == last && options.tailAfterLastSlot && dataEnd(k) != ctx.dev_blocks)
                DeselectBlocks(ctx, dataEnd(k), ctx.dev_blocks);
            base = t.start[k];
            blocks = k > 0 ? base - dataEnd(k - 1) : base;
        }
        gap[k] = u32(blocks);
        DeselectBlocks(ctx, base - blocks, base);
        if (options.updatePerSlot) ctx.api->SectorSelectionUpdate();
    }
}

void CheckPartitionData(const PartitionContext& ctx, const QmpPartitionTable& t, const PartitionSettingNames& names,
                        u32 k) {
    const u32 start = t.start[k];
    const u32 end = start + t.length[k];
    if (s32(start) < 0 || start > ctx.dev_blocks)
        ctx.api->ErrorThrow(ERR_RUNTIME, __LINE__, ctx.file, "Partition Start Address is invalid value.");
    if (s32(end) < 0 || end > ctx.dev_blocks)
        ctx.api->ErrorThrow(ERR_RUNTIME, __LINE__, ctx.file, "Partition Length is invalid value.");
    // A Length beyond its partition would select blocks that no walk maps.
    CheckPartitionFit(ctx, t, names, k);
}

void SelectSlotData(const PartitionContext& ctx, const QmpPartitionTable& t, u32 k) {
    const u32 end = t.start[k] + t.length[k];
    for (u32 b = t.start[k]; b < end; ++b) ctx.api->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 1);
}

void SelectPartitionData(const PartitionContext& ctx, const QmpPartitionTable& t, const PartitionSettingNames& names) {
    for (u32 b = 0; b < ctx.dev_blocks; ++b) ctx.api->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
    for (u32 k = 0; k < t.slots; ++k) {
        if (!t.IsUsed(k)) continue;
        CheckPartitionData(ctx, t, names, k);
        SelectSlotData(ctx, t, k);
    }
}
