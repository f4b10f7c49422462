// Buffer services of the scheme base: byte-order exchange, read-back copies
// and the user data size check.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "BadBlockMgr.h"

namespace {
constexpr const char* kFile = "BadBlockMgr";
}  // namespace

// Reverses the bytes of each bus word. A null dst means in place, width 0 means the device's own
// bus width, and count, given in bytes, stands for a whole page with spare when 0.
void BadBlockMgr::BBMgr_SwapEndian(u8* src, u32 count, u8* dst, u8 width) {
    // A null source with a destination would be read through a null pointer:
    // refused like the both-null case.
    if (src == nullptr) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "wrong parameters 1\n");
        return;
    }
    if (dst == nullptr) dst = src;
    if (width == 0) width = u8(m_dev_word_size * 8);
    if (count == 0) count = m_page_sz_bytes;

    u32 unit;
    switch (width) {
        case 8:
            // Single bytes have no order to exchange, so this is a plain copy; memmove allows the
            // two buffers to overlap.
            if (dst != src) std::memmove(dst, src, count);
            return;
        case 16: unit = 2; break;
        case 32: unit = 4; break;
        default:
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "wrong parameters 2\n");
            return;
    }
    // Tested before anything is copied, so a refused call leaves dst unchanged. A partial last
    // word would make the swaps below run past the buffer.
    if (count % unit != 0) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "wrong parameters A\n");
        return;
    }
    if (dst != src) std::memmove(dst, src, count);
    for (u32 k = 0; k < count; k += unit) {
        // Bytes 11 22 33 44 become 22 11 44 33 with 16-bit units and 44 33 22 11 with 32-bit
        // units.
        if (unit == 2) {
            std::swap(dst[k], dst[k + 1]);
        } else {
            std::swap(dst[k], dst[k + 3]);
            std::swap(dst[k + 1], dst[k + 2]);
        }
    }
}

// Here n counts words, not bytes. The source holds two bytes per word at either width; dst needs 2
// * n bytes at width 16 and n at width 8, where 00 12 00 34 becomes 12 34. The buffers must not
// overlap at width 16, because memcpy is used.
void BadBlockMgr::BBTable_Flexmemcpy(u8* dst, const u8* src, u32 n, u8 width) {
    if (width == 0) width = u8(m_dev_word_size * 8);
    if (n == 0) n = m_page_size + m_spare_sz;
    if (width == 16) {
        std::memcpy(dst, src, size_t(n) * 2);
    } else if (width == 8) {
        // Each read-back word is big-endian: its low-order byte comes second.
        for (u32 k = 0; k < n; ++k) dst[k] = src[2 * size_t(k) + 1];
    } else {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "BBTable_Flexmemcpy Error\n");
    }
}

u32 BadBlockMgr::UserDataSizeCheck(u32 size) {
    const char* text = m_api_p->ParamStrGet(PARAM_USER_DATA_SIZE);
    // Absent or non-numeric text counts as size 0.
    const u32 image = text ? u32(std::strtoul(text, nullptr, 10)) : 0;

    const char* what = nullptr;
    u32 provided = 0, max = 0;
    // With no overall user maximum, the image is compared with size alone. Otherwise the overall
    // limit is tested first, then the die ranges, and the first test that fails supplies the
    // message.
    if (m_dev_user_max == 0) {
        // The commas keep all three assignments under the one if.
        if (image > size) what = "User data image size exceeds maximum available size", provided = image, max = size;
    } else if (image > m_dev_user_max) {
        what = "Whole user data image size exceeds whole maximum available size on the devic";
        provided = image, max = m_dev_user_max;
    } else if (m_die_img_end - m_die_img_start > m_die_end - m_die_start) {
        what = "User data image size for the Die exceeds maximum available size on the Die";
        provided = m_die_img_end - m_die_img_start, max = m_die_end - m_die_start;
    } else if (m_die_end - m_die_start > size) {
        what = "User data image size exceeds maximum available size on the Die for the requirement of the BadBlockScheme";
        provided = m_die_end - m_die_start, max = size;
    }
    if (what) {
        char msg[192];
        std::snprintf(msg, sizeof msg, "%s (%d bytes provided, %d bytes max)", what, int(provided), int(max));
        m_api_p->ErrorThrow(ERR_USER_DATA_SIZE, __LINE__, kFile, msg);
    }
    return image;
}
