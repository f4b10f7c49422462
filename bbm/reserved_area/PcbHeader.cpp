#include "reserved_area/PcbHeader.h"

#include <cstring>

#include "byte_order.h"

namespace gbbm {

void BuildPcbHeader(u8* main, const char* tag, u32 partner_blk) {
    std::memcpy(main, tag, 8);
    store_le16(main + 8, 1);
    store_le16(main + 10, u16(partner_blk));
    std::memset(main + 12, 0x00, 8);
}

}  // namespace gbbm
