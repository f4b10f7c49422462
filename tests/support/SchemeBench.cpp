#include "SchemeBench.h"

#include "LM_Phapi.h"

namespace schemebench {

SchemeBench::SchemeBench(Geometry geometry, u8 dutsInUse)
    : m_geo(geometry), m_board(sim::BoardConfig{.dutsInUse = dutsInUse}), m_host(&m_board) {
    m_board.MakeCurrent();
    m_host.SetDutsInUse(dutsInUse);
    m_host.SetSectorCount(m_geo.devBlocks);  // the host's lists span the device, as in a job
    LM_Phapi::ResetForTest();
    // The programmer services initialise themselves on first use (the socket
    // mask, an assertion), as in a job.
    LM_Phapi::LMRegisterAPI(&m_host);
}

SchemeBench::~SchemeBench() {
    if (m_scheme) m_scheme->DeleteObj();
    LM_Phapi::ResetForTest();
}

BB_SCHEME_PARAMS SchemeBench::Params() {
    return BB_SCHEME_PARAMS{m_geo.devBlocks, m_geo.imgBlocks, m_geo.pagesPerBlock, m_geo.blkBadMax,
                            m_geo.mainWords, m_geo.spareWords, &m_host,          m_geo.width,
                            m_geo.dieStart,  m_geo.dieImgStart, m_geo.dieEnd,    m_geo.dieImgEnd,
                            m_geo.devUserMax};
}

BadBlockMgr& SchemeBench::Construct(u32 id) {
    Destroy();
    m_host.SetSetting(BadBlockMgr::m_spec_func_BB_type, id);
    BB_SCHEME_PARAMS params = Params();
    m_scheme = BadBlockMgr::Construct(&params, nullptr);
    if (!m_scheme) throw std::runtime_error("scheme bench: no scheme object (arena full?)");
    return *m_scheme;
}

BadBlockMgr& SchemeBench::Create(u32 id) {
    Construct(id);
    m_mark_offset = m_scheme->GetBadBlockMarkOffset();
    m_scheme->Initialize();
    m_scheme->NewImageDataNotify();
    return *m_scheme;
}

BadBlockMgr& SchemeBench::Scheme() {
    if (!m_scheme) throw std::logic_error("scheme bench: no scheme created");
    return *m_scheme;
}

void SchemeBench::Destroy() {
    if (!m_scheme) return;
    BadBlockMgr* s = m_scheme;
    m_scheme = nullptr;
    s->DeleteObj();
}

PowerUpAnswers SchemeBench::PowerUp(const BadLists& bad) {
    PowerUpAnswers answers;
    answers.badBlockInfo.assign(m_geo.devBlocks, 0);
    for (int i = 0; i < 4; ++i)
        for (u32 b : bad[i])
            if (b < m_geo.devBlocks) answers.badBlockInfo[b] |= u8(1u << i);

    BadBlockMgr& s = Scheme();
    s.NewDevicesNotify();
    for (u32 b = 0; b < m_geo.devBlocks; ++b) {
        const u8 mask = answers.badBlockInfo[b];
        if (!mask) continue;
        answers.reportBadBlock = s.ReportBadBlock(mask, b);
        if (answers.reportBadBlock) return answers;
    }
    answers.reportBack = s.ReportBackBadBlock(answers.badBlockInfo.data());
    s.PostBadBlockInfo();
    answers.badBlocksRead = s.BadBlocksReadNotify();
    return answers;
}

std::vector<std::string> SchemeBench::LogLines(const std::string& containing) const {
    std::vector<std::string> out;
    for (const auto& l : m_host.EventLog())
        if (l.find(containing) != std::string::npos) out.push_back(l);
    return out;
}

std::vector<std::string> SchemeBench::LogSince(size_t first) const {
    const auto& log = m_host.EventLog();
    return first < log.size() ? std::vector<std::string>(log.begin() + std::ptrdiff_t(first), log.end())
                              : std::vector<std::string>{};
}

std::array<u32, 4> SchemeBench::Translate(u32 log) {
    std::array<u32, 4> phys{};
    Scheme().BlockNumTranslate(log, phys.data());
    return phys;
}

void SchemeBench::SetPatternImage(u32 blocks) {
    std::vector<u8> image(size_t(blocks) * m_geo.BlockBytes());
    for (size_t k = 0; k < image.size(); ++k) image[k] = PatternByte(k);
    SetImage(std::move(image));
}

void SchemeBench::SetImage(std::vector<u8> image) {
    m_image = std::move(image);
    m_host.SetImage(m_image);
}

ImagePageInfo SchemeBench::Window(u32 firstBlock, u32 numBlocks) {
    ImagePageInfo info;
    const size_t begin = size_t(firstBlock) * m_geo.BlockBytes();
    const size_t bytes = size_t(numBlocks) * m_geo.BlockBytes();
    if (begin + bytes > m_image.size() || bytes == 0) throw std::out_of_range("scheme bench: window beyond the image");
    info.pBuf = m_image.data() + begin;
    info.pLast = info.pBuf + bytes - 1;
    info.imgOffset = u32(begin);
    info.firstBlock = firstBlock;
    info.numBlocks = numBlocks;
    return info;
}

PageAnswer SchemeBench::PageData(u32 blk, u32 page) {
    ImagePageInfo window = WholeWindow();
    return PageData(blk, page, window);
}

PageAnswer SchemeBench::PageData(u32 blk, u32 page, ImagePageInfo& window) {
    PageAnswer a;
    Scheme().PageDataGet(blk, page, a.mode, a.data.data(), window);
    return a;
}

u8* SchemeBench::PageDataRead(u32 blk, u32 page) {
    ImagePageInfo window = WholeWindow();
    u8* dst = nullptr;
    Scheme().PageDataGetRead(blk, page, dst, window);
    return dst;
}

}  // namespace schemebench
