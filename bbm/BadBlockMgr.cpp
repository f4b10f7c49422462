// Base class of the bad block handling schemes (placeholder definitions).
#include "BadBlockMgr.h"

#include "LM_Phapi.h"

const char* const BadBlockMgr::m_spec_func_RBA_start = "";
const char* const BadBlockMgr::m_spec_func_RBA_size = "";
const char* const BadBlockMgr::m_spec_func_UBA_start = "";
const char* const BadBlockMgr::m_spec_func_BB_type = "";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_start = "";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size = "";

u8 ecc_gen[3];

BadBlockMgr::BadBlockMgr(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                         u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                         u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
    : m_dev_blocks(dev_blocks), m_img_blocks(img_blocks), m_die_start(die_start), m_die_img_start(die_img_start),
      m_dev_user_max(dev_user_max), m_die_end(die_end), m_die_img_end(die_img_end), m_pages_per_blk(pages_per_blk),
      m_page_size(page_size), m_mainarea_sz(page_size), m_spare_sz(spare_sz), m_page_sz(page_size + spare_sz),
      m_mainarea_sz_bytes(0), m_spare_sz_bytes(0), m_page_bytes(0), m_page_sz_bytes(0), m_dev_word_size(0),
      m_dev_width(dev_width), m_prog_spare(0), m_blk_bad_max(blk_bad_max), m_needed_good_blk_start(0),
      m_needed_good_blk_size(0), m_initialized(0), m_api_p(api), m_bad_blk_list{}, m_bad_blk_listed{},
      m_bad_blk_found{}, m_bb_mark_offset(bb_mark_offset), m_post_info_cnt(0) {}

BadBlockMgr::~BadBlockMgr() {}

void BadBlockMgr::Initialize() {}
u32 BadBlockMgr::NumWordsProgPerPageGet(u32, u32) { return 0; }
u32 BadBlockMgr::NumWordsReadPerPageGet(u32, u32) { return 0; }
u32 BadBlockMgr::PageDataGet(u32, u32, DATA_MODE_E&, u8**, ImagePageInfo&) { return 0; }
u32 BadBlockMgr::PageDataGetRead(u32, u32, u8*&, ImagePageInfo&) { return 0; }
u32 BadBlockMgr::ReportBadBlock(u16, u32) { return 0; }
u32 BadBlockMgr::ReportBackBadBlock(u8*) { return 0; }
void BadBlockMgr::NewDevicesNotify() {}
u32 BadBlockMgr::BadBlocksReadNotify() { return 0; }
void BadBlockMgr::NewImageDataNotify() {}
u32 BadBlockMgr::GetBadBlockMarkOffset() { return 0; }
void BadBlockMgr::PostBadBlockInfo() {}
int BadBlockMgr::GetBlocksToMarkBad(int*, u32**, u8*, int*) { return 0; }
void BadBlockMgr::CleanUpGetBlocksToMarkBad(int*, u32**) {}
u32 BadBlockMgr::FillBadBlocksWithZeros() { return 0; }
u32 BadBlockMgr::EraseBadBlockBeforeFillWithZeros() { return 0; }
u32 BadBlockMgr::HasSpecialBBmark() { return 0; }
u16* BadBlockMgr::GetSpecialBBmark() { return nullptr; }
u32 BadBlockMgr::GetNumBlocksPreProg() { return 0; }
int BadBlockMgr::GetPreProgBlock(u32, u32*) { return 0; }
void BadBlockMgr::BlockNumTranslate_Skip(u32, u32*, u32) {}
void BadBlockMgr::BBMgr_SwapEndian(u8*, u32, u8*, u8) {}
u32 BadBlockMgr::BBMDisturbBlankCheck() { return 0; }
void BadBlockMgr::BBTable_Flexmemcpy(u8*, const u8*, u32, u8) {}
u32 BadBlockMgr::BB_QueryStyle() { return 0; }
u32 BadBlockMgr::BB_InitialHandleBBMark() { return 0; }
u32 BadBlockMgr::BB_MarkQueryPage(int, int, int&, u16*, u16*) { return 0; }
u32 BadBlockMgr::BB_MarkAnalyzePageResult(int, int, u16*) { return 0; }
u32 BadBlockMgr::BB_MarkGetNumPages(int) { return 0; }
u32 BadBlockMgr::BB_TableQueryPage(int, int&, int&) { return 0; }
u32 BadBlockMgr::BB_TableAnalyzeResult(int, u16**) { return 0; }
u32 BadBlockMgr::BB_TableGetNumPages() { return 0; }
u32 BadBlockMgr::BB_GetBadBlockInfo(u8*) { return 0; }
u32 BadBlockMgr::GetPIValue(u32*, u32) { return 0; }
u8 BadBlockMgr::QueryExpOnChipECCState(int) { return 0; }

void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E) { return LM_Phapi::AlignedBufGet(u32(size)); }
void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) { LM_Phapi::AlignedBufFree(p); }
void BadBlockMgr::DeleteObj() {}

u32 BadBlockMgr::SFValueGetPrivate(const char*, u32*, u16, const char*) { return 0; }
void BadBlockMgr::UserDataSizeCheck(u32) {}
void BadBlockMgr::MgrLogMsg(const char*, int) {}

int BadBlockMgr::AddBBScheme(BBSchemeQueryFn) { return 0; }
BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS*, const char*) { return nullptr; }
int BadBlockMgr::GetAllBBSchemes() { return 0; }
bool BadBlockMgr::GetBBSchemeCallBack(int, BBSchemeQueryFn*) { return false; }
bool BadBlockMgr::BBSchemeGetName(BBSchemeQueryFn, const char**) { return false; }
bool BadBlockMgr::BBSchemeContruct(BBSchemeQueryFn, BB_SCHEME_PARAMS*, BadBlockMgr**) { return false; }
int BadBlockMgr::NumRegisteredSchemes() { return 0; }
BBSchemeQueryFn BadBlockMgr::RegisteredScheme(int) { return nullptr; }

bool bbm_detail::AnswerQuery(const SchemeInfo&, BBSchemeCtrFn, BB_SUPPORT_QUERY_E, void**) { return false; }

void EccGen3(const u8*, bool) {}
void make_ecc_512(const u8*) {}
