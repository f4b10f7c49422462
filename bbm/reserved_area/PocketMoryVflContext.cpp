#include "PocketMoryVflContext.h"

#include <cstring>

#include "byte_order.h"

static_assert(PocketMoryVflContext::kBytes == 2008 + PocketMoryVflContext::kFlagBytes);

void PocketMoryVflContext::Reset(u32 bank, u32 first) {
    std::memset(m_bytes, 0, kBitmapOffset);
    store_be32(m_bytes + kBankOffset, bank);
    for (u32 k = 0; k < kBlockListEntries; ++k)
        store_be16(m_bytes + kBlockListOffset + 2 * k, k < kBlockListUsed ? u16(first + k) : u16(0xFFFF));
    store_be32(m_bytes + kAllOnesOffset, 0xFFFFFFFFu);
    SetVflBlockIndex(3);
    std::memset(m_bytes + kBitmapOffset, 0xFF, kBitmapBytes + kFlagBytes);
}

u16 PocketMoryVflContext::Entry(u32 k) const { return load_be16(m_bytes + kTableOffset + 2 * k); }

void PocketMoryVflContext::SetEntry(u32 k, u16 value) { store_be16(m_bytes + kTableOffset + 2 * k, value); }

void PocketMoryVflContext::CountBad() { store_be16(m_bytes + kCountOffset, u16(BadCount() + 1)); }

u16 PocketMoryVflContext::BadCount() const { return load_be16(m_bytes + kCountOffset); }

void PocketMoryVflContext::SetPlaneCount(u32 planes) {
    store_be16(m_bytes + kPlaneCountOffset, planes == 2 ? u16((BadCount() + 1u) / 2) : BadCount());
}

void PocketMoryVflContext::MarkGroupBad(u32 x) { m_bytes[kBitmapOffset + (x >> 6)] &= u8(~(0x80u >> ((x >> 3) & 7))); }

void PocketMoryVflContext::SetVflBlockIndex(u32 index) { store_be32(m_bytes + kVflIndexOffset, index); }

void PocketMoryVflContext::WriteLittleEndian(u8* out) const {
    // Fields up to the table: u32 at 0, 136 and 140, u16 elsewhere.
    for (u32 at = 0; at < kBitmapOffset;) {
        if (at == kBankOffset || at == kAllOnesOffset || at == kVflIndexOffset) {
            store_le32(out + at, load_be32(m_bytes + at));
            at += 4;
        } else {
            store_le16(out + at, load_be16(m_bytes + at));
            at += 2;
        }
    }
    std::memcpy(out + kBitmapOffset, m_bytes + kBitmapOffset, kBitmapBytes + kFlagBytes);
}
