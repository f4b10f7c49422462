// The per-socket bad block summary and the event-log line splitter.
#include <cstdio>
#include <cstring>
#include <string>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"

namespace {
constexpr const char* kFile = "BadBlockMgr";
constexpr size_t kEventLine = 85;
}  // namespace

// len is an upper bound: strnlen stops earlier at a terminator, so text needs none within len
// characters. Empty text writes no line.
void BadBlockMgr::MgrLogMsg(const char* text, int len) {
    if (text == nullptr || len <= 0) return;
    const size_t n = strnlen(text, size_t(len));
    std::string line;
    size_t pos = 0;
    while (n - pos > kEventLine) {
        // Cut after the last comma of the next 85 characters, else after all 85.
        size_t cut = kEventLine;
        // Searches backwards, so the first comma met is the last one that fits. For 100 characters
        // with that comma at index 79, the first line takes 80 characters and the remaining 20
        // follow below.
        for (size_t k = kEventLine; k-- > 0;) {
            if (text[pos + k] == ',') {
                cut = k + 1;
                break;
            }
        }
        line.assign(text + pos, cut);
        m_api_p->EvtLogWrite(line.c_str());
        pos += cut;
    }
    if (pos < n) {
        line.assign(text + pos, n - pos);
        m_api_p->EvtLogWrite(line.c_str());
    }
}

// Writes one summary per DUT index, with the found count and the listed blocks. It changes nothing
// but the call counter, which Initialize resets.
void BadBlockMgr::PostBadBlockInfo() {
    ++m_post_info_cnt;
    u32 most = 0;
    for (u32 listed : m_bad_blk_listed) most = listed > most ? listed : most;
    // Budget for the longest of the four lists: 8 characters hold a space, up to six digits and a
    // comma, and 60 more cover the heading.
    const size_t buf_len = 8 * size_t(most) + 60;
    const u16 active = theLM_Phapi.ActiveDUTMaskGet();

    std::string msg;
    msg.reserve(buf_len);
    char part[64];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(part, sizeof part, "Skt%d bad blocks= ", int(SocketNumChange(i + 1)));
        // Assignment starts the text afresh for each socket while the reserved capacity stays in
        // use.
        msg = part;
        if (!(active & (1u << i))) {
            msg += "<disabled> ";
        } else {
            std::snprintf(part, sizeof part, "<%2d>", int(m_bad_blk_found[i]));
            msg += part;
            // The counts differ once the list was full or was cut back by BadBlocksReadNotify;
            // with 4 found and 2 listed the line reads "found(only 2 listed)", the number padded
            // to two places.
            if (m_bad_blk_found[i] > m_bad_blk_listed[i]) {
                std::snprintf(part, sizeof part, " found(only %2d listed)", int(m_bad_blk_listed[i]));
                msg += part;
            }
        }
        const BadBlkTable* list = m_bad_blk_list[i];
        const u32 listed = list ? m_bad_blk_listed[i] : 0;
        for (u32 k = 0; k < listed; ++k) {
            // Ends the list early when the budget is used up. The string could grow further by
            // itself, so this limits the length of the text and does not protect memory.
            if (!(msg.size() + 6 < buf_len)) {
                ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: strlen(msg)+6 < buf_len");
                break;
            }
            std::snprintf(part, sizeof part, " %d,", int(list[k].bad_blk));
            msg += part;
        }
        // Short text goes out whole; longer text is split after commas, which keeps block numbers
        // in one piece.
        if (msg.size() <= kEventLine)
            m_api_p->EvtLogWrite(msg.c_str());
        else
            MgrLogMsg(msg.c_str(), int(msg.size()));
    }
}
