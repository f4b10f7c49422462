// Whole jobs on the simulated four-socket programmer, from the job's
// description to the bytes in every device: schemes None and Skip Bad
// Blocks, socket failures, aborts, host errors, both controllers, read back,
// dumps loaded into a later job, and what a job run leaves on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "TestFiles.h"
#include "sim/host/Job.h"
#include "sim/host/JobFile.h"
#include "sim/host/Report.h"
#include "sim/ose/Kernel.h"

namespace fs = std::filesystem;
using sim::Job;
using sim::JobOp;
using sim::JobOutcome;
using sim::JobSpec;
using testsupport::FileText;
using testsupport::FreshTestDir;

namespace {

// These numbers go into the setting "Bad block handling type", and a finished job reports the same
// number back as schemeId.
constexpr std::uint32_t kNone = 0, kSkip = 1;
const sim::NandGeometry kGeo{};
const std::uint32_t kBlockBytes = kGeo.BlockBytes();
constexpr std::uint32_t kImageBlocks = 6;

// Random main areas, erased spare areas (no page looks like a bad block mark).
std::vector<std::uint8_t> MakeImage(std::uint32_t blocks, std::uint32_t seed = 1) {
    // The whole image starts as 0xFF and the loops below write just the first mainBytes of a page,
    // so the spare bytes stay erased.
    std::vector<std::uint8_t> img(size_t(blocks) * kBlockBytes, 0xFF);
    const std::uint32_t pageBytes = kGeo.PageBytes(), mainBytes = kGeo.mainWords * 2;
    for (size_t page = 0; page < img.size() / pageBytes; ++page) {
        // The multiplier is odd, so two pages of one image start from different states, and a
        // block that lands in the wrong place shows up in a dump comparison. The same seed gives
        // the same image again.
        std::uint32_t s = std::uint32_t(page) * 2654435761u + seed;
        for (std::uint32_t i = 0; i < mainBytes; ++i) {
            s = s * 1103515245u + 12345u;
            // The middle bits are used because the low bits of such a generator repeat after a few
            // steps; the lowest one just alternates.
            img[page * pageBytes + i] = std::uint8_t(s >> 16);
        }
    }
    return img;
}

// The erase range must cover the blocks a scheme will program. With kSkipBad, socket 4 needs
// physical blocks 0 to 8 for a six-block image, well within 0-31. The window of four blocks is
// smaller than that image, so a job on it takes more than one window.
JobSpec Spec(std::uint32_t scheme, std::vector<JobOp> ops = {JobOp::Erase, JobOp::BlankCheck, JobOp::Program,
                                                             JobOp::Verify}) {
    JobSpec s;
    s.operations = std::move(ops);
    s.windowBlocks = 4;
    s.eraseBlocks = sim::ParseBlockSelection("0-31", kGeo.blocks);
    s.settings.push_back({"Bad block handling type", scheme});
    return s;
}

// Appends without looking for an earlier entry of the same name, so setting a name twice leaves
// two entries in the list.
void SetSetting(JobSpec& s, const std::string& name, std::uint32_t v) { s.settings.push_back({name, v}); }

// The length of the result depends on how far the device was written, so comparing two of these
// strings also catches a write beyond the expected end.
std::string Dump(const sim::NandDevice& dev) {
    std::ostringstream os;
    sim::WriteDump(dev, sim::DumpRange::Written, os);
    return os.str();
}

// What a socket holds after the image went through a scheme: a fresh device
// with the same factory marks and each logical block at its physical block.
std::string ExpectedDump(const std::vector<std::uint8_t>& image, const std::vector<std::uint32_t>& bad,
                         std::uint32_t scheme) {
    sim::NandDevice ref(kGeo);
    // ApplyFactoryMarks works from this list, so it is filled first. The marks belong to the
    // expected bytes, since a job that handles bad blocks properly leaves them in place.
    ref.Faults().factoryBad.insert(bad.begin(), bad.end());
    ref.ApplyFactoryMarks();
    const std::set<std::uint32_t> badSet(bad.begin(), bad.end());
    std::uint32_t phys = 0;
    // For Skip with bad blocks {1, 3, 4}, logical 0 to 5 land on physical 0, 2, 5, 6, 7 and 8:
    // phys runs ahead of log by the number of bad blocks passed so far.
    for (std::uint32_t log = 0; log < image.size() / kBlockBytes; ++log, ++phys) {
        if (scheme == kSkip)
            while (badSet.count(phys)) ++phys;
        // Skip has already moved phys to a good block here, so this applies to None. The loop
        // header still advances both counters, so the data of that logical block is dropped and
        // later blocks keep their own numbers.
        if (badSet.count(phys)) continue;  // None leaves a bad block alone
        for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p)
            ref.WritePageRaw(phys, p, image.data() + size_t(log) * kBlockBytes + size_t(p) * kGeo.PageBytes());
    }
    return Dump(ref);
}

// Sockets count from 1 here and in Device(s), while spec.socket, out.sockets and the bad block
// tables are indexed from 0. Socket 2 is therefore spec.socket[1].
const sim::SocketOutcome& Socket(const JobOutcome& out, int s) { return out.sockets[size_t(s - 1)]; }

// Position i holds the verdict of socket i + 1, which is "pass", "fail" or, for a socket the job
// does not use, "unused". Comparing the whole list also proves that a fault on one socket did not
// spill over to another.
std::vector<std::string> Verdicts(const JobOutcome& out) {
    std::vector<std::string> v;
    for (const auto& s : out.sockets) v.push_back(s.Verdict());
    return v;
}

// Different factory bad blocks per socket. Skip maps the image around them;
// None would program them, so its bad blocks lie beyond the image and the
// erased range (an erased factory mark is gone).
using BadBlocks = std::array<std::vector<std::uint32_t>, 4>;
// The lists cover one bad block, a neighbouring pair, none, and a mix. On socket 2 the pair 5, 6
// sits right where the last image block would go, so logical block 5 must step over both and lands
// on 7.
const BadBlocks kSkipBad = {{{2}, {5, 6}, {}, {1, 3, 4}}};
const BadBlocks kNoneBad = {{{40}, {41, 50}, {}, {60, 61}}};
const BadBlocks& BadFor(std::uint32_t scheme) { return scheme == kSkip ? kSkipBad : kNoneBad; }

// Works on its own copy of the spec, so the caller's stays as it was, and replaces the bad block
// lists already set. A job with scheme None has to pass kNoneBad, because the default list falls
// inside the image and the erased range.
JobSpec WithBadBlocks(JobSpec s, const BadBlocks& bad = kSkipBad) {
    for (size_t i = 0; i < 4; ++i) s.socket[i].badBlocks = bad[i];
    return s;
}

// The parameter is the scheme number; BadFor picks the bad blocks that suit it.
class SchemeJob : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SchemeJob, EveryDeviceByteOfTheWrittenRange) {
    const std::uint32_t scheme = GetParam();
    const auto image = MakeImage(kImageBlocks);
    const BadBlocks& bad = BadFor(scheme);
    Job job(WithBadBlocks(Spec(scheme), bad), image);
    const JobOutcome out = job.Run();
    ASSERT_FALSE(out.hostError) << out.hostError->what();
    EXPECT_EQ(Verdicts(out), (std::vector<std::string>{"pass", "pass", "pass", "pass"}));
    EXPECT_EQ(out.schemeId, scheme);
    EXPECT_EQ(out.schemeName, scheme == kSkip ? "Skip Bad Blocks" : "None");
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(Socket(out, s).badBlocks, bad[s - 1]);
        // A dump shows the final bytes alone. A page programmed twice with the same data would
        // still compare equal, so the device's own records of such writes are checked as well.
        EXPECT_TRUE(job.Device(s).BadBlockWrites().empty());
        EXPECT_TRUE(job.Device(s).DoublePrograms().empty());
        // Compared with == inside EXPECT_TRUE because EXPECT_EQ would print both dumps, many
        // blocks of raw bytes, on a mismatch.
        EXPECT_TRUE(Dump(job.Device(s)) == ExpectedDump(image, bad[s - 1], scheme));
    }
    EXPECT_GT(out.busCycles, 0u);
    EXPECT_GT(out.deviceTimeUs, 0.0);
    EXPECT_EQ(job.Host().LiveAllocations(), 0u);
}

// The generator turns the parameter into the end of the test name. GoogleTest wants these names
// unique and made of letters, digits and underscores, so a further scheme needs its own branch
// here.
INSTANTIATE_TEST_SUITE_P(NoneAndSkip, SchemeJob, ::testing::Values(kNone, kSkip),
                         [](const auto& i) { return i.param == kSkip ? "Skip" : "None"; });

// A failing socket is dropped; the others finish the job and pass.
TEST(JobFailures, ProgramAndEraseFailuresDropOneSocketEach) {
    const auto image = MakeImage(kImageBlocks);
    JobSpec spec = WithBadBlocks(Spec(kSkip));
    // The pair is block and page. Page 5 fails, but the failure below is expected with page 6 in
    // the low 12 bits of the address, and the block, 3, above them.
    spec.socket[1].programFail.emplace_back(3, 5);  // socket 2: block 3 is its logical block 3
    // Block 4 lies in the erase range 0-31, so this socket is lost in the first operation, before
    // anything is programmed.
    spec.socket[2].eraseFail.push_back(4);          // socket 3
    Job job(spec, image);
    const JobOutcome out = job.Run();
    ASSERT_FALSE(out.hostError) << out.hostError->what();
    EXPECT_EQ(Verdicts(out), (std::vector<std::string>{"pass", "fail", "fail", "pass"}));
    ASSERT_FALSE(Socket(out, 2).failures.empty());
    EXPECT_EQ(Socket(out, 2).failures[0].op, PROGRAM);
    // A page's status is read before the next page goes out and reported with that page's address.
    EXPECT_EQ(Socket(out, 2).failures[0].address, 3u << 12 | 6);
    ASSERT_EQ(Socket(out, 3).failures.size(), 1u);
    EXPECT_EQ(Socket(out, 3).failures[0].op, ERASE);
    EXPECT_EQ(Socket(out, 3).failures[0].address, 4u << 12);
    for (int s : {1, 4}) EXPECT_TRUE(Dump(job.Device(s)) == ExpectedDump(image, kSkipBad[s - 1], kSkip)) << s;
    // The dropped socket took no further part: socket 3 was never programmed.
    EXPECT_EQ(job.Device(3).Counters().pagesProgrammed, 0u);
    // Losing two sockets does not fail an operation: its result stays 0 while other sockets are
    // still working. The next test shows the result once none is left.
    for (const auto& o : out.operations) EXPECT_EQ(o.result, 0u) << sim::JobOpName(o.op);
}

TEST(JobFailures, EverySocketLostFailsTheOperation) {
    JobSpec spec = Spec(kSkip);
    // The first page programmed fails on all four sockets at once, so the program operation has no
    // socket to carry on with.
    for (auto& s : spec.socket) s.programFail.emplace_back(0, 0);
    Job job(spec, MakeImage(2));
    const JobOutcome out = job.Run();
    ASSERT_FALSE(out.hostError) << out.hostError->what();
    EXPECT_EQ(Verdicts(out), (std::vector<std::string>{"fail", "fail", "fail", "fail"}));
    // The three entries are erase, blank check and program. An operation that returns a nonzero
    // result is still listed, but it is the last one.
    ASSERT_EQ(out.operations.size(), 3u);  // verify never ran
    EXPECT_EQ(out.operations.back().op, JobOp::Program);
    EXPECT_EQ(out.operations.back().result, 6u);
}

TEST(JobFailures, HostEventAbortsTheRunningOperation) {
    JobSpec spec = Spec(kSkip);
    Job job(spec, MakeImage(kImageBlocks));
    job.Host().SetEventAfterPolls(40);  // within the block loops of erase and blank check
    const JobOutcome out = job.Run();
    ASSERT_FALSE(out.hostError) << out.hostError->what();
    ASSERT_FALSE(out.operations.empty());
    EXPECT_EQ(out.operations.back().result, 1u);
    EXPECT_LT(out.operations.size(), spec.operations.size());
    // No device has a fault in this job; an abort alone is enough to fail the four sockets.
    EXPECT_EQ(Verdicts(out), (std::vector<std::string>{"fail", "fail", "fail", "fail"}));
    EXPECT_FALSE(job.Host().Powered());  // powered down after the abort
}

TEST(JobFailures, WrongIdDropsThatSocket) {
    // The ID check has to be listed here, as the default operations of Spec do not include it and
    // the wrong ID is expected to be caught by that operation.
    JobSpec spec = Spec(kSkip, {JobOp::IdCheck, JobOp::Erase, JobOp::Program, JobOp::Verify});
    spec.socket[0].wrongId = true;
    const auto image = MakeImage(2);
    Job job(spec, image);
    const JobOutcome out = job.Run();
    ASSERT_FALSE(out.hostError) << out.hostError->what();
    EXPECT_EQ(Verdicts(out), (std::vector<std::string>{"fail", "pass", "pass", "pass"}));
    ASSERT_FALSE(Socket(out, 1).failures.empty());
    EXPECT_EQ(Socket(out, 1).failures[0].op, ID_CHECK);
    EXPECT_EQ(job.Device(1).Counters().pagesProgrammed, 0u);
    for (int s : {2, 3, 4}) EXPECT_TRUE(Dump(job.Device(s)) == ExpectedDump(image, {}, kSkip)) << s;
}

TEST(JobFailures, BadBlockZeroRejectsTheSocket) {
    JobSpec spec = Spec(kSkip);
    // Block 0 is bad on socket 4 alone. Skip does not shift the image past it but drops the
    // socket, as the page count of 0 below confirms, and the other three finish.
    spec.socket[3].badBlocks = {0};
    Job job(spec, MakeImage(2));
    const JobOutcome out = job.Run();
    ASSERT_FALSE(out.hostError) << out.hostError->what();
    EXPECT_EQ(Verdicts(out), (std::vector<std::string>{"pass", "pass", "pass", "fail"}));
    ASSERT_FALSE(Socket(out, 4).failures.empty());
    // The whole record is compared, and its operation is READ even though this job lists no read
    // operation.
    EXPECT_EQ(Socket(out, 4).failures[0], (sim::DutFailRecord{READ, 0x1, 0, 1}));
    EXPECT_EQ(job.Device(4).Counters().pagesProgrammed, 0u);
}

// Bit errors show on every read, blank checks included: this job has none.
TEST(JobFailures, VerifyAllowsTheSetBitErrorsPerPage) {
    JobSpec spec = Spec(kSkip, {JobOp::Erase, JobOp::Program, JobOp::Verify});
    SetSetting(spec, "Error bits allowed in one page", 2);
    // The three numbers are block, page and count of wrong bits. With an allowance of 2, two
    // errors pass and three fail, so the limit itself is still accepted.
    spec.socket[0].bitErrors.push_back({1, 3, 2});  // within the allowance
    spec.socket[1].bitErrors.push_back({1, 3, 3});  // over it
    Job job(spec, MakeImage(2));
    const JobOutcome out = job.Run();
    ASSERT_FALSE(out.hostError) << out.hostError->what();
    EXPECT_EQ(Verdicts(out), (std::vector<std::string>{"pass", "fail", "pass", "pass"}));
    ASSERT_EQ(Socket(out, 2).failures.size(), 1u);
    EXPECT_EQ(Socket(out, 2).failures[0].op, VERIFY);
    // The shift drops the page bits and leaves the block number, here block 1 where the errors
    // were set.
    EXPECT_EQ(Socket(out, 2).failures[0].address >> 12, 1u);
}

TEST(JobFailures, UnknownSchemeIsTheJobsHostError) {
    // No scheme has this number. Run does not throw for it: the error comes back in the outcome,
    // with a verdict for each socket as usual.
    Job job(Spec(999), MakeImage(1));
    const JobOutcome out = job.Run();
    ASSERT_TRUE(out.hostError);
    EXPECT_NE(out.hostError->code, 0u);
    EXPECT_FALSE(out.hostError->file.empty());
    EXPECT_EQ(Verdicts(out), (std::vector<std::string>{"fail", "fail", "fail", "fail"}));
    EXPECT_FALSE(job.Host().Powered());
}

// An error raised in the middle of the job still powers the devices down.
TEST(JobFailures, HostErrorInProgramEndsTheJobPoweredDown) {
    auto image = MakeImage(4);
    // This is the first spare byte of page 0 in block 2: two blocks are skipped, then the main
    // area of one page. A value other than 0xFF there reads as a bad block mark in the data.
    image[size_t(2) * kBlockBytes + kGeo.mainWords * 2] = 0x00;  // a bad block mark in the image's block 2
    Job job(Spec(kSkip), image);
    const JobOutcome out = job.Run();
    ASSERT_TRUE(out.hostError);
    // The mark is noticed when the programming reaches block 2, not when the image is handed over,
    // which is why pages have been programmed by then.
    EXPECT_EQ(out.hostError->code, ERR_RUNTIME);
    EXPECT_EQ(out.hostError->file, "stdnand");
    ASSERT_EQ(out.operations.size(), 2u);  // erase and blank check ran; program did not return
    EXPECT_FALSE(job.Host().Powered());
    EXPECT_FALSE(job.Host().DevicesPowered());
    EXPECT_FALSE(out.AllPassed());
    EXPECT_GT(job.Device(1).Counters().pagesProgrammed, 0u);  // blocks 0 and 1 went out first
}

// However a job ends, the host powers down, destroys the algorithm (signal 4,
// answered) and then unloads the module (signal 252): no process, signal or
// host allocation is left behind.
TEST(JobModule, EveryEndDestroysTheAlgorithmAndUnloadsTheModule) {
    auto marked = MakeImage(4);
    marked[size_t(2) * kBlockBytes + kGeo.mainWords * 2] = 0x00;  // host error in program
    JobSpec allLost = Spec(kSkip);
    for (auto& s : allLost.socket) s.programFail.emplace_back(0, 0);
    JobSpec neverReady = Spec(kSkip);
    for (auto& s : neverReady.socket) s.neverReady = true;
    // hostError and passes are separate because a job can fail without a host error, as when every
    // socket is lost.
    const struct {
        const char* name;
        JobSpec spec;
        std::vector<std::uint8_t> image;
        bool hostError, passes;
    } cases[] = {
        {"passes", Spec(kSkip), MakeImage(2), false, true},
        {"host error in Initialize", Spec(999), MakeImage(1), true, false},
        {"host error in program", Spec(kSkip), marked, true, false},
        {"every socket lost", allLost, MakeImage(2), false, false},
        {"host error in power-up", neverReady, MakeImage(2), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts are taken before the job exists and compared with afterwards, so the test
        // does not depend on them starting at zero.
        const std::size_t processes = sim::ose::LiveProcesses(), signals = sim::ose::LiveSignals();
        Job job(c.spec, c.image);
        const JobOutcome out = job.Run();
        EXPECT_EQ(out.hostError.has_value(), c.hostError) << (out.hostError ? out.hostError->what() : "");
        EXPECT_EQ(out.AllPassed(), c.passes);
        // From here on the job object is still alive, so these checks prove that Run itself has
        // cleaned up, not the destructor of Job.
        EXPECT_FALSE(job.Host().Powered());
        EXPECT_FALSE(job.Host().DevicesPowered());
        EXPECT_EQ(sim::ose::LiveProcesses(), processes);
        EXPECT_EQ(sim::ose::LiveSignals(), signals);
        EXPECT_EQ(job.Host().LiveAllocations(), 0u);
        // The console text shows that the destructor of the algorithm really ran, also when the
        // scheme had already stopped the job in Initialize.
        EXPECT_NE(job.Console().find("StdNand dtor\n"), std::string::npos) << job.Console();
    }
}

TEST(JobControllers, StandardAndAcceleratedWriteTheSameBytes) {
    const auto image = MakeImage(kImageBlocks);
    // The dumps are kept as strings because the job and its devices are gone at the end of each
    // pass, before the two controllers are compared.
    std::string dumps[2][4];
    for (int c = 0; c < 2; ++c) {
        JobSpec spec = WithBadBlocks(Spec(kSkip));
        spec.controller = c ? sim::Controller::Accelerated : sim::Controller::Standard;
        Job job(spec, image);
        const JobOutcome out = job.Run();
        ASSERT_FALSE(out.hostError) << out.hostError->what();
        EXPECT_TRUE(out.AllPassed()) << c;
        for (int s = 1; s <= 4; ++s) dumps[c][s - 1] = Dump(job.Device(s));
    }
    // This compares the controllers with each other only. Where the blocks belong is checked
    // against ExpectedDump in SchemeJob.
    for (int s = 0; s < 4; ++s) EXPECT_TRUE(dumps[0][s] == dumps[1][s]) << "socket " << s + 1;
}

// Host option 8: the bytes of every 16-bit word are swapped between memory
// and device, so the devices hold the image swapped and read it back as the
// image. Dumps show what the devices hold.
std::vector<std::uint8_t> Swapped(std::vector<std::uint8_t> bytes) {
    // Swapping twice gives the original bytes back. The bound i + 1 keeps the pair inside the
    // vector; with an odd size the last byte stays where it is, so {1, 2, 3} becomes {2, 1, 3}.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

// The parameter is the controller, since the swap has to give the same device bytes on both.
class ByteSwapJob : public ::testing::TestWithParam<sim::Controller> {};

TEST_P(ByteSwapJob, DevicesHoldTheWordsSwappedAndReadBackTheImage) {
    const auto image = MakeImage(kImageBlocks);
    JobSpec spec = WithBadBlocks(Spec(kSkip, {JobOp::Erase, JobOp::BlankCheck, JobOp::Program, JobOp::Verify,
                                              JobOp::Read}));
    spec.controller = GetParam();
    spec.byteSwap = true;
    Job job(spec, image);
    const JobOutcome out = job.Run();
    ASSERT_FALSE(out.hostError) << out.hostError->what();
    EXPECT_EQ(Verdicts(out), (std::vector<std::string>{"pass", "pass", "pass", "pass"}));
    EXPECT_TRUE(job.Host().HostOptionGet(HOST_OPT_BYTE_SWAP));
    const std::vector<std::uint8_t> swapped = Swapped(image);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(Socket(out, s).badBlocks, kSkipBad[s - 1]);
        EXPECT_TRUE(job.Device(s).BadBlockWrites().empty());
        // Just the image is swapped for the reference. Its factory marks are applied as on a
        // device without the swap, because they are there before the job writes anything.
        EXPECT_TRUE(Dump(job.Device(s)) == ExpectedDump(swapped, kSkipBad[s - 1], kSkip));
    }
    // The swap on the way in and the one on the way out cancel, so the read-back is the plain
    // image although the devices hold it swapped.
    EXPECT_TRUE(job.Readback() == image);

    // The devices as left, verified with and without the swap.
    for (const bool swap : {true, false}) {
        JobSpec again = Spec(kSkip, {JobOp::Verify});
        again.controller = GetParam();
        again.byteSwap = swap;
        Job next(again, image);
        for (int s = 1; s <= 4; ++s) {
            std::ostringstream os;
            sim::WriteDump(job.Device(s), sim::DumpRange::Written, os);
            const std::string d = os.str();
            // The dump carries the factory marks with it, so the new job gets no bad block lists
            // and must find the blocks from the loaded bytes.
            next.Device(s).Load(std::vector<std::uint8_t>(d.begin(), d.end()));
        }
        const JobOutcome o = next.Run();
        ASSERT_FALSE(o.hostError) << o.hostError->what();
        // Without the swap the devices' words are compared with the unswapped image, so the verify
        // has to fail; with it, it has to pass.
        EXPECT_EQ(o.AllPassed(), swap);
        EXPECT_EQ(Socket(o, 4).badBlocks, kSkipBad[3]);  // the marks read the same either way
    }
}

INSTANTIATE_TEST_SUITE_P(BothControllers, ByteSwapJob,
                         ::testing::Values(sim::Controller::Standard, sim::Controller::Accelerated),
                         [](const auto& i) { return i.param == sim::Controller::Standard ? "Standard" : "Accelerated"; });

TEST(JobSockets, UnusedSocketsAreLeftAlone) {
    JobSpec spec = Spec(kSkip);
    // These are socket numbers counted from 1, not indexes.
    spec.sockets = {2, 3};
    Job job(spec, MakeImage(2));
    const JobOutcome out = job.Run();
    ASSERT_FALSE(out.hostError) << out.hostError->what();
    EXPECT_EQ(Verdicts(out), (std::vector<std::string>{"unused", "pass", "pass", "unused"}));
    // Zero bus cycles means that not even a bad block scan or an ID read reached the unused
    // socket.
    EXPECT_EQ(job.Device(1).Counters().BusCycles(), 0u);
    EXPECT_EQ(job.Device(4).Counters().BusCycles(), 0u);
}

// A read handed on window by window gives the bytes a read-back held in
// memory holds, however the read ends.
struct ReadBack {
    std::vector<std::uint8_t> bytes;
    JobOutcome out;
};

ReadBack RunRead(const JobSpec& spec, const std::vector<std::uint8_t>& image, bool streamed, std::uint64_t eventAt) {
    Job job(spec, image);
    ReadBack rb;
    if (streamed) {
        // The sink must be set before Run. It writes into rb by reference, which is valid because
        // rb outlives the job.
        job.SetReadbackSink([&](std::uint64_t offset, const std::uint8_t* data, size_t n) {
            // The buffer grows to the furthest byte delivered and does not shrink, so a second
            // read of the same range overwrites the first in place.
            if (rb.bytes.size() < offset + n) rb.bytes.resize(size_t(offset + n));
            std::copy_n(data, n, rb.bytes.begin() + std::ptrdiff_t(offset));
        });
    }
    // An eventAt of 0 means no event: the cases that are expected to pass use it.
    job.Host().SetEventAfterPolls(eventAt);
    rb.out = job.Run();
    if (!streamed) rb.bytes = job.Readback();
    return rb;
}

TEST(JobReadback, StreamedReadHoldsWhatTheHeldImageHolds) {
    const auto image = MakeImage(kImageBlocks);
    const JobSpec once = WithBadBlocks(Spec(kSkip, {JobOp::Erase, JobOp::Program, JobOp::Read}));
    // The polls before and after the read, to stop it in its middle.
    std::uint64_t readStart = 0, end = 0;
    {
        // This trial run measures where the read lies in the count of event polls. It relies on
        // the same spec and image polling the same number of times in the later runs.
        Job job(once, image);
        job.Run([&](JobOp op, std::uint32_t done, std::uint32_t) {
            if (op == JobOp::Read && done == 0) readStart = job.Host().SysEvtPolls();
        });
        end = job.Host().SysEvtPolls();
    }
    // Both stopping points must fall inside the read. With a start of 100 and an end of 110 they
    // are polls 101 and 105.
    ASSERT_LT(readStart + 2, end);
    JobSpec twice = once;
    twice.operations.push_back(JobOp::Read);
    const struct {
        const char* name;
        JobSpec spec;
        std::uint64_t eventAt;
        bool passes;
    } cases[] = {
        {"whole", once, 0, true},
        {"stopped in its middle", once, (readStart + end) / 2, false},
        {"stopped at its start", once, readStart + 1, false},
        {"read twice", twice, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadBack held = RunRead(c.spec, image, false, c.eventAt);
        const ReadBack streamed = RunRead(c.spec, image, true, c.eventAt);
        ASSERT_FALSE(streamed.out.hostError) << streamed.out.hostError->what();
        EXPECT_EQ(streamed.out.AllPassed(), c.passes);
        EXPECT_EQ(held.out.operations.back().result, streamed.out.operations.back().result);
        // Holds for the stopped reads too. As the streamed bytes must equal the held ones, a
        // stopped read still has to deliver data up to the end of the image, not just the windows
        // it finished.
        EXPECT_EQ(held.bytes.size(), image.size());
        EXPECT_TRUE(streamed.bytes == held.bytes);
        if (c.passes) {
            EXPECT_TRUE(streamed.bytes == image);
        }
    }
}

// Job files, outputs on disk and exit statuses.
class JobRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = FreshTestDir("jobrun");
        image = MakeImage(3, 7);
        // The job texts below name their files relative to this folder, which is also where Run
        // puts the job file.
        Write(dir / "img.bin", image);
    }
    void TearDown() override { fs::remove_all(dir); }

    static void Write(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static std::vector<std::uint8_t> Read(const fs::path& p) { return sim::ReadBinaryFile(p); }

    int Run(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before RunJobFile opens it.
        std::ofstream(dir / name) << text;
        out.str("");
        err.str("");
        // With an empty output path the results go to a folder named after the job file without
        // its extension, so first.toml writes to "first". Report takes that folder name.
        return sim::RunJobFile(dir / name, {}, false, out, err);
    }
    nlohmann::json Report(const std::string& folder) {
        // If the report is missing, parse gets no input and throws, which fails the test.
        return nlohmann::json::parse(std::ifstream(dir / folder / "report.json"));
    }

    fs::path dir;
    std::vector<std::uint8_t> image;
    std::ostringstream out, err;
};

// The text ends inside the [socket.3] table, so a line appended to it, such as program_fail
// further down, applies to socket 3.
const std::string kSkipJob = R"(
image = "img.bin"
operations = ["erase", "program", "verify", "read"]
erase_blocks = "0-15"
[settings]
"Bad block handling type" = 1
[socket.3]
bad_blocks = [1]
)";

TEST_F(JobRunTest, OutputsReportAndReadBack) {
    ASSERT_EQ(Run("first.toml", kSkipJob), sim::kExitPass) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(out.str().find("socket 3: pass\n"), std::string::npos) << out.str();
    const fs::path o = dir / "first";
    for (const char* f : {"report.json", "event.log", "console.log", "readback.bin", "socket-1.bin", "socket-2.bin",
                          "socket-3.bin", "socket-4.bin"})
        EXPECT_TRUE(fs::exists(o / f)) << f;
    EXPECT_EQ(Read(o / "readback.bin"), image);  // read back through the scheme: the image again
    EXPECT_EQ(Read(o / "socket-1.bin"), image);  // no bad block: the image itself
    // Socket 3 skips its bad block 1, so the three image blocks lie on 0, 2 and 3 and the dump
    // reaches to the end of block 3. The erase up to block 15 does not lengthen it.
    EXPECT_EQ(fs::file_size(o / "socket-3.bin"), 4u * kBlockBytes);
    // The module's lines carry their newline: no empty line follows them.
    const std::string log = FileText(o / "event.log");
    EXPECT_NE(log.find("Bad blocking scheme = Skip Bad Blocks\nError bits allowed in one page=0\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("\n\n"), std::string::npos) << log;

    const nlohmann::json r = Report("first");
    EXPECT_EQ(r["scheme"]["id"], 1);
    EXPECT_EQ(r["scheme"]["name"], "Skip Bad Blocks");
    EXPECT_TRUE(r["host_error"].is_null());
    ASSERT_EQ(r["operations"].size(), 4u);
    EXPECT_EQ(r["operations"][1]["name"], "program");
    EXPECT_EQ(r["operations"][1]["result"], 0);
    ASSERT_EQ(r["sockets"].size(), 4u);
    EXPECT_EQ(r["sockets"][2]["socket"], 3);
    EXPECT_EQ(r["sockets"][2]["in_use"], true);
    EXPECT_EQ(r["sockets"][2]["verdict"], "pass");
    EXPECT_EQ(r["sockets"][2]["bad_blocks"], nlohmann::json::array({1}));
    EXPECT_TRUE(r["sockets"][2]["failures"].empty());
    EXPECT_TRUE(r["bus_cycles"].is_number_unsigned());
    EXPECT_GT(r["bus_cycles"].get<std::uint64_t>(), 0u);
    EXPECT_TRUE(r["device_time_us"].is_number());
}

// The event log file holds each line as the module wrote it, one per line.
TEST(JobOutputs, EventLogLineEndings) {
    // A newline is added just when a line does not already end in one, so an empty line becomes
    // "\n" and "one\n" is left alone. Blank lines the module wrote itself are kept, as the fourth
    // case shows.
    const struct {
        std::vector<std::string> lines;
        std::string file;
    } cases[] = {
        {{"one\n", "two\n"}, "one\ntwo\n"},
        {{"no newline", "next"}, "no newline\nnext\n"},
        {{"", "after an empty one\n"}, "\nafter an empty one\n"},
        {{"ends blank\n\n", "\nstarts blank"}, "ends blank\n\n\nstarts blank\n"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        std::ostringstream os;
        sim::WriteEventLog(c.lines, os);
        EXPECT_EQ(os.str(), c.file);
    }
}

TEST_F(JobRunTest, LaterJobStartsFromAnEarlierDump) {
    ASSERT_EQ(Run("first.toml", kSkipJob), sim::kExitPass) << err.str();
    // Verify only: the devices hold what the first job wrote, marks included.
    const std::string second = R"(
image = "img.bin"
operations = ["verify"]
[settings]
"Bad block handling type" = 1
[socket.1]
load = "first/socket-1.bin"
[socket.2]
load = "first/socket-2.bin"
[socket.3]
load = "first/socket-3.bin"
[socket.4]
load = "first/socket-4.bin"
)";
    ASSERT_EQ(Run("second.toml", second), sim::kExitPass) << err.str() << out.str();
    // The second job lists no bad blocks, so block 1 can only come from the mark in the loaded
    // dump.
    EXPECT_EQ(Report("second")["sockets"][2]["bad_blocks"], nlohmann::json::array({1}));
    for (int s = 1; s <= 4; ++s) {
        const std::string f = "socket-" + std::to_string(s) + ".bin";
        // A verify must not change the devices, so the new dumps equal the loaded ones byte for
        // byte.
        EXPECT_EQ(Read(dir / "second" / f), Read(dir / "first" / f)) << f;
    }
    // Without the dumps the same verify fails everywhere.
    EXPECT_EQ(Run("fresh.toml", "image = \"img.bin\"\noperations = [\"verify\"]\n[settings]\n"
                                "\"Bad block handling type\" = 1\n"),
              sim::kExitSocketFailed);
}

TEST_F(JobRunTest, ExitStatusesAndHostErrorInTheReport) {
    // Faults are set by physical block, but the reported address holds the logical one. With block
    // 1 bad, physical block 2 is logical block 1.
    EXPECT_EQ(Run("fail.toml", kSkipJob + "program_fail = [[2, 0]]\n"), sim::kExitSocketFailed);
    EXPECT_EQ(Report("fail")["sockets"][2]["verdict"], "fail");
    EXPECT_EQ(Report("fail")["sockets"][2]["failures"][0]["operation"], 3);
    // Physical block 2 is socket 3's logical block 1; the status shows before page 1 goes out.
    EXPECT_EQ(Report("fail")["sockets"][2]["failures"][0]["address"], 1 << 12 | 1);

    // A required good block area beyond the device: the scheme stops the job in Initialize.
    EXPECT_EQ(Run("stopped.toml", "image = \"img.bin\"\n[settings]\n\"Bad block handling type\" = 1\n"
                                  "\"Required good block area: Start block\" = 2040\n"
                                  "\"Required good block area: Number of blocks\" = 10\n"),
              sim::kExitStopped);
    // A job stopped by a host error still leaves a report. Its host_error is then an object, where
    // a job without such an error has null.
    const nlohmann::json r = Report("stopped");
    ASSERT_TRUE(r["host_error"].is_object());
    for (const char* k : {"code", "file", "line", "message"}) EXPECT_TRUE(r["host_error"].contains(k)) << k;
}

// Outputs appear whole: nothing until Commit, nothing at all without it.
TEST_F(JobRunTest, OutputFolderAppearsOnlyWhenCommitted) {
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before two listings are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entries();
    {
        // The inner scope ends without Commit, so the destructor has to remove what was written.
        sim::OutputFolder folder(dir / "out");
        std::ofstream(folder.File("report.json")) << "{}";
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
    EXPECT_EQ(entries(), before);  // dropped uncommitted: no temporary left
    for (const char* text : {"first", "second"}) {
        sim::OutputFolder folder(dir / "out");
        std::ofstream(folder.File("event.log")) << text;
        folder.Commit();
    }
    EXPECT_EQ(FileText(dir / "out" / "event.log"), "second");  // an earlier job's outputs replaced
    fs::create_directories(dir / "other");
    std::ofstream(dir / "other" / "notes.txt") << "keep";
    // The constructor refuses a folder that holds a file such as notes.txt, so a mistyped output
    // path is caught before anything in it is replaced.
    EXPECT_THROW(sim::OutputFolder(dir / "other"), std::runtime_error);
    EXPECT_TRUE(fs::exists(dir / "other" / "notes.txt"));
}

TEST_F(JobRunTest, BadInputWritesNothing) {
    // The key is where the message must point. For a list it carries the index from 0, so the 6 in
    // [1, 6] is sockets[1], while socket.7 is named by its number.
    const struct {
        std::string text, key;
    } cases[] = {
        {"image = \"missing.bin\"\n", "image"},
        {"image = \"img.bin\"\nspeed = 3\n", "speed"},
        {"image = \"img.bin\"\nwindow_blocks = true\n", "window_blocks"},
        {"image = \"img.bin\"\nsockets = [1, 6]\n", "sockets[1]"},
        {"image = \"img.bin\"\nprogram_blocks = \"0-5000\"\n", "program_blocks"},
        {"image = \"img.bin\"\n[socket.1]\nload = \"nope.bin\"\n", "socket.1.load"},
        {"image = \"img.bin\"\n[socket.7]\nwrong_id = true\n", "socket.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run("bad.toml", c.text), sim::kExitStopped);
        const std::string e = err.str();
        // Searching backwards from position 0 can match at the start alone, so this checks that
        // the message begins with the job file's path and the key.
        EXPECT_EQ(e.rfind((dir / "bad.toml").string() + ": " + c.key + ":", 0), 0u) << e;
        EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
        EXPECT_EQ(out.str(), "");
        EXPECT_FALSE(fs::exists(dir / "bad"));
    }
    std::ostringstream o, e;
    // Here the output folder is given explicitly, and it must not appear either when the job file
    // cannot be read.
    EXPECT_EQ(sim::RunJobFile(dir / "absent.toml", dir / "out", false, o, e), sim::kExitStopped);
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
