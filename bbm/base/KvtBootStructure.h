// The KVT boot structure as the controller stores it on a page: data bytes
// in 512-byte units, each unit followed by its sector's spare bytes. Fields
// are little-endian 32-bit words addressed by their data offset; a field at
// data byte 512 or beyond lies one spare area further on in the buffer.
#pragma once
#include "AlgTypes.h"

class KvtBootStructure {
public:
    static constexpr u32 kSignatureAt = 0;
    static constexpr u8 kSignature[4] = {0xB1, 0xB1, 0x0D, 0x40};
    static constexpr u32 kBlockAt = 52;     // a block number each scheme fills its own way
    static constexpr u32 kBadCountAt = 68;  // bad blocks listed for the socket
    static constexpr u32 kRecords = 16;
    static constexpr u32 kEmptyRecord = 255;

    // spareBytes: the spare area of one controller sector (16 or 26).
    explicit KvtBootStructure(u32 spareBytes) : m_spare(spareBytes) {}

    u32 BufferOffset(u32 dataOffset) const { return dataOffset < kUnitBytes ? dataOffset : dataOffset + m_spare; }
    u32 Load(const u8* kvt, u32 dataOffset) const;
    void Store(u8* kvt, u32 dataOffset, u32 value) const;

    static constexpr u32 RecordKindAt(u32 r) { return kRecordsAt + kRecordBytes * r + 4; }
    static constexpr u32 RecordBlockAt(u32 r) { return kRecordsAt + kRecordBytes * r + 8; }
    u32 RecordKind(const u8* kvt, u32 r) const { return Load(kvt, RecordKindAt(r)); }
    u32 RecordBlock(const u8* kvt, u32 r) const { return Load(kvt, RecordBlockAt(r)); }
    void RecordBlockSet(u8* kvt, u32 r, u32 block) const { Store(kvt, RecordBlockAt(r), block); }

    // Index of the first signature byte that differs, or -1.
    static int SignatureMismatch(const u8* kvt);

private:
    static constexpr u32 kUnitBytes = 512;
    static constexpr u32 kRecordsAt = 96;
    static constexpr u32 kRecordBytes = 48;
    u32 m_spare;
};
