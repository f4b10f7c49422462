// The scheme interface and base class of every bad block handling scheme,
// with the scheme registry.
#pragma once
#include "AlgTypes.h"
#include "LM_Phapi.h"
#include "ProgAPI.h"

struct BB_SCHEME_PARAMS {
    u32 dev_blocks;
    u32 img_blocks;
    u32 pages_per_blk;
    u32 blk_bad_max;
    u32 page_size;  // main area, bus words
    u32 spare_sz;   // spare area, bus words
    FlashProgAPI* api_p;
    u8 dev_width;   // bits
    u32 die_start;
    u32 die_img_start;
    u32 die_end;
    u32 die_img_end;
    u32 dev_user_max;
};

// Codes of a SpecialBBMarkTable entry, one per spare-area bus word in read
// order: how the word takes part in recognising a bad block mark.
enum BBMK_CODE_E : u16 {
    BBMK_SKIP = 0,
    BBMK_AND_WORD = 1,
    BBMK_OR_WORD = 2,
    BBMK_AND_LOW = 3,
    BBMK_OR_LOW = 4,
    BBMK_AND_HIGH = 5,
    BBMK_OR_HIGH = 6,
    BBMK_END = 15
};

struct BadBlkTable {
    u32 bad_blk;
    u32 repl_blk;
};

class BadBlockMgr;
using BBSchemeQueryFn = bool (*)(BB_SUPPORT_QUERY_E q, void** out);
using BBSchemeCtrFn = BadBlockMgr* (*)(BB_SCHEME_PARAMS* params);

class BadBlockMgr {
public:
    BadBlockMgr(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                u32 dev_user_max, u32 bb_mark_offset);

    // Slots 1 to 39, in the engine's fixed order.
    virtual void Initialize();
    virtual void BlockNumTranslate(u32 log, u32 phys[4]) = 0;
    virtual u32 NumBlocksProgGet() = 0;
    virtual u32 NumBlocksReadGet() = 0;
    virtual u32 NumWordsProgPerPageGet(u32 blk, u32 page);
    virtual u32 NumWordsReadPerPageGet(u32 blk, u32 page);
    virtual u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info);
    virtual u32 PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& info);
    virtual u32 ReportBadBlock(u16 dutMask, u32 blk);
    virtual u32 ReportBackBadBlock(u8* info);
    virtual void NewDevicesNotify();
    virtual u32 BadBlocksReadNotify();
    virtual void NewImageDataNotify();
    virtual u32 GetBadBlockMarkOffset();
    virtual void PostBadBlockInfo();
    virtual int GetBlocksToMarkBad(int* count, u32** lists, u8* pattern, int* patternLen);
    virtual void CleanUpGetBlocksToMarkBad(int* count, u32** lists);
    virtual u32 FillBadBlocksWithZeros();
    virtual u32 EraseBadBlockBeforeFillWithZeros();
    virtual u32 HasSpecialBBmark();
    virtual u16* GetSpecialBBmark();
    virtual u32 GetNumBlocksPreProg();
    virtual int GetPreProgBlock(u32 n, u32* blk);
    virtual void BlockNumTranslate_Skip(u32 log, u32 phys[4], u32 start);
    virtual void BBMgr_SwapEndian(u8* src, u32 count, u8* dst, u8 width);
    virtual u32 BBMDisturbBlankCheck();
    virtual void BBTable_Flexmemcpy(u8* dst, const u8* src, u32 n, u8 width);
    virtual u32 BB_QueryStyle();
    virtual u32 BB_InitialHandleBBMark();
    virtual u32 BB_MarkQueryPage(int n, int blk, int& page, u16* expected, u16* mask);
    virtual u32 BB_MarkAnalyzePageResult(int n, int blk, u16* result);
    virtual u32 BB_MarkGetNumPages(int blk);
    virtual u32 BB_TableQueryPage(int n, int& blk, int& page);
    virtual u32 BB_TableAnalyzeResult(int n, u16** data);
    virtual u32 BB_TableGetNumPages();
    virtual u32 BB_GetBadBlockInfo(u8* info);
    virtual u32 GetPIValue(u32* value, u32 n);
    virtual u8 QueryExpOnChipECCState(int blk);
    virtual ~BadBlockMgr();

    // Placement in the aligned-buffer arena; a full arena gives null (no object).
    static void* operator new(std::size_t size, ALIGNED_BUF_E tag) noexcept;
    static void operator delete(void* p, ALIGNED_BUF_E tag);
    static void operator delete(void*) {}
    void DeleteObj();

    static u32 SocketNumChange(u32 n) { return 5 - n; }
    u32 SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file);
    // Answers the user data image size (host text 18) once it fits.
    u32 UserDataSizeCheck(u32 size);
    // Event-log text in lines of at most 85 characters, cut after commas.
    void MgrLogMsg(const char* text, int len);

    // Registry and creation.
    static constexpr int kMaxSchemes = 256;
    static int AddBBScheme(BBSchemeQueryFn fn);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* key);
    static int GetAllBBSchemes();
    static bool GetBBSchemeCallBack(int id, BBSchemeQueryFn* out);
    static bool BBSchemeGetName(BBSchemeQueryFn fn, const char** out);
    static bool BBSchemeContruct(BBSchemeQueryFn fn, BB_SCHEME_PARAMS* params, BadBlockMgr** out);
    static int NumRegisteredSchemes();
    static BBSchemeQueryFn RegisteredScheme(int i);

    // Setting names shared by schemes.
    static const char* const m_spec_func_RBA_start;
    static const char* const m_spec_func_RBA_size;
    static const char* const m_spec_func_UBA_start;
    static const char* const m_spec_func_BB_type;
    static const char* const m_spec_func_spare_area_type;
    static const char* const m_spec_func_needed_good_blk_start;
    static const char* const m_spec_func_needed_good_blk_size;

    // Read access for the engine and tests.
    u32 BadBlocksListed(int dut) const { return m_bad_blk_listed[dut]; }
    u32 BadBlocksFound(int dut) const { return m_bad_blk_found[dut]; }
    const BadBlkTable* BadBlockList(int dut) const { return m_bad_blk_list[dut]; }

protected:
    u32 m_dev_blocks;
    u32 m_img_blocks;
    u32 m_die_start;
    u32 m_die_img_start;
    u32 m_dev_user_max;
    u32 m_die_end;
    u32 m_die_img_end;
    u32 m_pages_per_blk;
    u32 m_page_size;
    u32 m_mainarea_sz;
    u32 m_spare_sz;
    u32 m_page_sz;
    u32 m_mainarea_sz_bytes;
    u32 m_spare_sz_bytes;
    u32 m_page_bytes;
    u32 m_page_sz_bytes;
    u32 m_dev_word_size;
    u32 m_dev_width;
    u32 m_prog_spare;
    u32 m_blk_bad_max;
    u32 m_needed_good_blk_start;
    u32 m_needed_good_blk_size;
    u8 m_initialized;
    FlashProgAPI* m_api_p;
    BadBlkTable* m_bad_blk_list[4];
    u32 m_bad_blk_listed[4];
    u32 m_bad_blk_found[4];
    u32 m_bb_mark_offset;
    u32 m_post_info_cnt;

    // Skip translation of one DUT index over its listed bad blocks (64-bit so
    // that a result past the last block cannot wrap).
    u64 SkipTranslate(int dut, u32 log, u32 start) const;
    // The plain skip from start on all four DUT indexes, in use or not; a
    // result at or past the last block is error 40 with the caller's line and
    // unit, after all four are filled.
    void SkipTranslateAll(u32 log, u32 phys[4], u32 start, u16 line, const char* file);
    // Logical blocks of the plain skip: the image, at most the device less the
    // bad block reserve (none when the reserve covers the device).
    u32 SkipBlocksProgGet() const;
    // "Bad Block Marker Offset" 1 moves the mark of 2048-word pages to offset;
    // other main areas stop with 553 in file. Absent or another value: no change.
    void MarkerOffsetSettingApply(u32 offset, u16 line, const char* file);
    // The base page answer, its range errors (40) raised in file.
    u32 ImagePageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info, const char* file);
    // MemAlloc that stops with 553 naming what when the host has no memory.
    void* MemAllocOrStop(u32 bytes, const char* what, u16 line, const char* file);
    // Error 553 "Missing parameter: <name>" through api.
    static void MissingParameter(FlashProgAPI* api, const char* name, u16 line, const char* file);

private:
    void ListsFree();
    u32 m_list_entries = 0;  // entries allocated per list; guards ReportBadBlock
};

// Registration of one scheme unit. The unit defines its class and its four
// answers, then registers once at namespace scope:
//
//   constexpr SchemeInfo kSchemeInfo{"Skip Bad Blocks", 0x01, "..\\BBMgr_Skip.cpp"};
//   BB_REGISTER_SCHEME(BBMgr_Skip, kSchemeInfo)
//
// A scheme whose objects are made another way (a composite, say) names its
// own constructor function: BB_REGISTER_SCHEME_CTOR(kSchemeInfo, &MyConstruct).
// The info is named by an identifier; each registration lives in a namespace
// named after it, so one unit may register more than once.
struct SchemeInfo {
    const char* name;
    u32 id;
    const char* file;
};

namespace bbm_detail {
// Arena placement with the 13 record values in record order and mark offset 0.
template <class Scheme>
BadBlockMgr* ConstructScheme(BB_SCHEME_PARAMS* p) {
    static_assert(LM_Phapi::Placeable<Scheme>, "a scheme placed in the arena needs at most 8-byte alignment");
    return new (ALIGNED_BUF_ARENA) Scheme(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max, p->page_size,
                                          p->spare_sz, p->api_p, p->dev_width, p->die_start, p->die_img_start,
                                          p->die_end, p->die_img_end, p->dev_user_max, 0);
}
// The query function's answers: name, ID (as a value), file name, constructor.
bool AnswerQuery(const SchemeInfo& info, BBSchemeCtrFn ctor, BB_SUPPORT_QUERY_E q, void** out);
}  // namespace bbm_detail

// Defines the unit's query function and registers it in a static initialiser.
#define BB_REGISTER_SCHEME_CTOR(info, ctor)                                         \
    namespace {                                                                     \
    namespace info##_registration {                                                 \
    bool QueryBBScheme(BB_SUPPORT_QUERY_E q, void** out) {                          \
        return bbm_detail::AnswerQuery(info, ctor, q, out);                         \
    }                                                                               \
    [[maybe_unused]] const int _BBDummy = BadBlockMgr::AddBBScheme(&QueryBBScheme); \
    }                                                                               \
    }
#define BB_REGISTER_SCHEME(Class, info) BB_REGISTER_SCHEME_CTOR(info, &bbm_detail::ConstructScheme<Class>)

// Hamming ECC of a 512-byte sector; the result is left in ecc_gen and
// overwritten by the next call.
extern u8 ecc_gen[3];
void EccGen3(const u8* sector, bool invert);
void make_ecc_512(const u8* sector);
