// Whole jobs that show the engine's mends as a user of the programmer meets
// them: what report.json would list per socket after the job.
#include <gtest/gtest.h>

#include <vector>

#include "sim/host/Job.h"
#include "sim/host/JobFile.h"

namespace {

const sim::NandGeometry kGeo{};

std::vector<std::uint8_t> PatternImage(std::uint32_t blocks) {
    std::vector<std::uint8_t> img(size_t(blocks) * kGeo.BlockBytes(), 0xFF);
    const std::uint32_t pageBytes = kGeo.PageBytes(), mainBytes = kGeo.mainWords * 2;
    for (size_t at = 0; at < img.size(); ++at)
        if (at % pageBytes < mainBytes) img[at] = std::uint8_t(at * 7 + at / pageBytes);
    return img;
}

sim::JobSpec AcceleratedSkip(std::vector<sim::JobOp> ops) {
    sim::JobSpec s;
    s.operations = std::move(ops);
    s.controller = sim::Controller::Accelerated;
    s.windowBlocks = 4;
    s.eraseBlocks = sim::ParseBlockSelection("0-7", kGeo.blocks);
    s.settings.push_back({"Bad block handling type", 1u});
    return s;
}

// One bit error at the last page of block 0 on socket 2: one verify failure,
// at that page, and no other socket touched.
TEST(EngineMendsJob, PageEngineVerifyReportsAFailingPageOnce) {
    sim::JobSpec spec = AcceleratedSkip({sim::JobOp::Erase, sim::JobOp::Program, sim::JobOp::Verify});
    spec.socket[1].bitErrors.push_back({0, kGeo.pagesPerBlock - 1, 1});
    sim::Job job(spec, PatternImage(3));
    const sim::JobOutcome out = job.Run();
    ASSERT_FALSE(out.hostError) << out.hostError->what();
    const auto& failures = out.sockets[1].failures;
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].op, VERIFY);
    EXPECT_EQ(failures[0].mask, 0x4);
    EXPECT_EQ(failures[0].address, kGeo.pagesPerBlock - 1);
    for (int s : {0, 2, 3}) EXPECT_EQ(out.sockets[size_t(s)].Verdict(), "pass") << "socket " << s + 1;
}

}  // namespace
