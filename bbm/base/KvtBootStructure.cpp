#include "base/KvtBootStructure.h"

#include "byte_order.h"

u32 KvtBootStructure::Load(const u8* kvt, u32 dataOffset) const { return load_le32(kvt + BufferOffset(dataOffset)); }

void KvtBootStructure::Store(u8* kvt, u32 dataOffset, u32 value) const {
    store_le32(kvt + BufferOffset(dataOffset), value);
}

int KvtBootStructure::SignatureMismatch(const u8* kvt) {
    for (int k = 0; k < 4; ++k)
        if (kvt[kSignatureAt + u32(k)] != kSignature[k]) return k;
    return -1;
}
