// One page's compare: the same data on every socket, each socket's own data,
// and the bit-error allowance of the page engine's compare.
#include <bit>

#include "byte_order.h"
#include "console.h"
#include "EventLog.h"
#include "port.h"
#include "stdnand.h"
#include "stdnand_steps.h"

// Compares a page that is already open for reading and decides which sockets fail. Data shared by
// all sockets goes through one hardware compare, while separate data is checked word by word with
// a running error count per socket. Pages compared by the page engine come here only for their
// result, from which tolerable sockets are removed. In the first two cases MisCompare reports the
// failing sockets, and 11 is returned when it answers false.
u32 StdNand::PageVerifyGang(u32 block, u32 page, const u8* data, u32 words) {
    u32 stats[4] = {};
    // The mask register must be written before the compare, which works under it.
    port::Write16(m_compare_mask_addr, m_DefBBMarkCompMask);
    const bool byteBus = m_DataWidth == 8;
    u16 mask;
    if (m_ErrBitsAllowed == 0)
        mask = byteBus ? m_nand_api_p->DataCompareBuff8(data, words) : m_nand_api_p->DataCompareBuff16(data, words);
    else
        mask = byteBus ? m_nand_api_p->DataCompareBuff8(data, words, static_cast<int>(m_ErrBitsAllowed), stats)
                       : m_nand_api_p->DataCompareBuff16(data, words, static_cast<int>(m_ErrBitsAllowed), stats);
    mask &= 0xF;
    if (!mask) return 0;
    if (!MisCompare(VERIFY, static_cast<u8>(mask), DeviceAddrCompute(block, page), CompareReadBack())) return 11;
    // Each stats word packs the error bits into the top byte and the byte position into the lower
    // 24 bits: 0x05000210 reads as 5 error bits up to byte 528.
    if (m_ErrBitsAllowed)
        for (int i = 0; i < 4; ++i)
            if (mask & (1u << i))
                EventLog(m_flash_api_p,
                         "Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", i,
                         stats[i] >> 24, stats[i] & 0xFFFFFF, block, page);
    return 0;
}

// Failing is judged on the bit errors summed over the page, not on one word. With 4 allowed, a
// word with 3 wrong bits passes, and a later one with 2 more makes 5 and fails the socket at that
// word's address.
u32 StdNand::PageVerifySet(u32 block, u32 page, u8* const* data, u32 words) {
    port::Write16(m_compare_mask_addr, m_DefBBMarkCompMask);
    const bool byteBus = m_DataWidth == 8;
    const u16 unitBits = byteBus ? 0xFF : 0xFFFF;
    u32 errors[4] = {};
    for (u32 w = 0; w < words; ++w) {
        const u16 m = PerSocketCompareRead(data, w) & 0xF;
        if (!m) continue;
        u32 failing = 0;
        for (int i = 0; i < 4; ++i) {
            // Sockets without data never collect errors, so they cannot fail here. Counting ends
            // once a socket is past the allowance.
            if ((m & (1u << i)) && data[i] && errors[i] <= m_ErrBitsAllowed) {
                const u16 expected = byteBus ? data[i][w] : load_be16(data[i] + 2 * w);
                const u16 read = port::Read16(m_DutDataReg[i]);
                errors[i] += static_cast<u32>(std::popcount(static_cast<u16>((expected ^ read) & unitBits)));
            }
            if (errors[i] > m_ErrBitsAllowed) failing |= 1u << i;
        }
        if (!failing) continue;
        if (m_ErrBitsAllowed)
            for (int i = 0; i < 4; ++i)
                if (failing & (1u << i))
                    EventLog(m_flash_api_p,
                             "Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", i,
                             errors[i], w, block, page);
        if (!MisCompare(VERIFY, static_cast<u8>(failing), DeviceAddrCompute(block, page) + w, 0)) return 11;
    }
    return 0;
}

// Clears the differ bit of sockets within the allowance; a socket whose bit i + 4 is set failed
// outright and keeps its bits. With result 0x03, counts 0x51 and 4 allowed, socket 0 (1 error) is
// cleared and socket 1 (5 errors) stays, giving 0x02.
u32 StdNand::ProcessVerifyBitFail(u32 block, u32 page, u16 result) {
    const u32 counts = BitErrorCounts();
    // Without any counts there is nothing to excuse a difference with, so the result stands.
    if (!counts) return result;
    for (int i = 0; i < 4; ++i) {
        if (!(result & (1u << i)) || (result & (1u << (i + 4)))) continue;
        const u32 n = (counts >> (4 * i)) & 0xF;
        if (n > m_ErrBitsAllowed) {
            EventLog(m_flash_api_p, "Verify blk %d page %d - fail Skt%d (%d bit-errors)", block, page, 4 - i, n);
        } else {
            result = static_cast<u16>(result & ~(1u << i));
            port::dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)", block, page, 4 - i, n);
        }
    }
    return result;
}
