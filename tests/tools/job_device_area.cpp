// Program and verify windows span the device's whole image area: a selected
// block past the image file is programmed and verified as erased data.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sim/host/Job.h"
#include "sim/host/JobFile.h"

using sim::Job;
using sim::JobOp;
using sim::JobOutcome;
using sim::JobSpec;

namespace {

const sim::NandGeometry kGeo{};
constexpr std::uint32_t kSkip = 1;
constexpr std::uint32_t kImageBlocks = 3;
constexpr std::uint32_t kPastImage = 2000;  // below Skip's 2008 covered blocks

JobSpec Spec(std::vector<JobOp> ops) {
    JobSpec s;
    s.operations = std::move(ops);
    s.windowBlocks = 16;
    s.programBlocksGiven = true;
    s.programBlocks = sim::ParseBlockSelection("0-2,2000", kGeo.blocks);
    s.settings.push_back({"Bad block handling type", kSkip});
    return s;
}

}  // namespace

TEST(JobDeviceArea, SelectedBlockPastTheImageIsProgrammed) {
    // Data in the main areas, erased spare areas (no bad block mark in the image).
    std::vector<std::uint8_t> image(size_t(kImageBlocks) * kGeo.BlockBytes(), 0xFF);
    for (size_t page = 0; page < image.size() / kGeo.PageBytes(); ++page)
        std::fill_n(image.begin() + std::ptrdiff_t(page * kGeo.PageBytes()), kGeo.mainWords * 2, 0x5A);
    Job job(Spec({JobOp::Program, JobOp::Verify}), image);
    const JobOutcome out = job.Run();
    ASSERT_FALSE(out.hostError) << out.hostError->what();
    EXPECT_TRUE(out.AllPassed());
    for (int s = 1; s <= 4; ++s)
        EXPECT_EQ(job.Device(s).Counters().pagesProgrammed, (kImageBlocks + 1) * kGeo.pagesPerBlock) << s;
    EXPECT_FALSE(job.Device(1).BlockErased(0));
}

TEST(JobDeviceArea, SelectedBlockPastTheImageIsVerifiedAsErased) {
    // An erased image on erased devices verifies, but for data at block 2000.
    std::vector<std::uint8_t> image(size_t(kImageBlocks) * kGeo.BlockBytes(), 0xFF);
    Job job(Spec({JobOp::Verify}), image);
    const std::vector<std::uint8_t> page(kGeo.PageBytes(), 0x00);
    job.Device(2).WritePageRaw(kPastImage, 5, page.data());
    const JobOutcome out = job.Run();
    ASSERT_FALSE(out.hostError) << out.hostError->what();
    EXPECT_EQ(out.sockets[0].Verdict(), std::string("pass"));
    EXPECT_EQ(out.sockets[1].Verdict(), std::string("fail"));
    ASSERT_FALSE(out.sockets[1].failures.empty());
    EXPECT_EQ(out.sockets[1].failures[0].op, VERIFY);
    EXPECT_EQ(out.sockets[1].failures[0].address >> 12, kPastImage);
}
