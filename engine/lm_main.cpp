#include "lm_main.h"

#include "FlashAlg.h"
#include "byte_order.h"
#include "console.h"
#include "kernel.h"
#include "stdnand.h"

namespace k = port::kernel;

namespace {

constexpr u32 Length(const char* s) {
    u32 n = 0;
    while (s[n]) ++n;
    return n;
}

template <std::size_t N>
constexpr u32 PutText(std::array<u8, N>& b, u32 at, const char* s) {
    for (u32 i = 0; s[i]; ++i) b[at + i] = static_cast<u8>(s[i]);
    return at + Length(s);
}

template <std::size_t N>
constexpr void PutBe32(std::array<u8, N>& b, u32 at, u32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(v >> (24 - 8 * i));
}

constexpr const char* kConfigLines[][2] = {
    {"OSE_LM_IDENTITY", kModuleIdentity},
    {"OSE_LM_STACK_SIZES", "64,128,256,512,0x400,0x800,0x1000,0x2000"},
    {"OSE_LM_SIGNAL_SIZES", "8,16,32,64,128,0x100,0x400,0x1000"},
    {"OSE_LM_POOL_SIZE", "0x8000"},
    {"OSE_LM_SUPERVISOR_MODE", "YES"},
    {"OSE_LM_MAIN_NAME", kModuleIdentity},
    {"OSE_LM_MAIN_STACK_SIZE", "0x1000"},
    {"OSE_LM_MAIN_PRIORITY", "20"},
};

constexpr std::array<u8, kLmHeaderBytes> MakeHeader() {
    std::array<u8, kLmHeaderBytes> h{};
    u32 at = kLmConfigTextOffset;
    for (const auto& line : kConfigLines) {
        at = PutText(h, at, line[0]);
        at = PutText(h, at, "=");
        at = PutText(h, at, line[1]);
        at = PutText(h, at, "\n");
    }
    PutBe32(h, 0x00, kLmHeaderMagic);
    PutBe32(h, 0x04, kLmConfigAreaBytes);
    PutBe32(h, 0x08, at - kLmConfigTextOffset);
    // 0x14, the header's own address, is the linker's or loader's to fill in.
    PutText(h, 0x24, "OSE load module");
    return h;
}

#ifdef __clang__
#define LM_COMPILER __VERSION__
#else
#define LM_COMPILER "GCC " __VERSION__
#endif

constexpr u32 kBannerBytes = 40;
// The maker's tools write the real signature over the finished module.
constexpr const char* kSignaturePlaceholder = "0000000000000000000000000000000000000000000000000000000000";
static_assert(Length(kSignaturePlaceholder) == 58);

constexpr const char* kBuildLines[] = {
    "OS=OSE 4.3.1",
    "Compiler=" LM_COMPILER,
    "Builddate=" __DATE__ " " __TIME__,
    "Encryption=1",
};

constexpr std::array<u8, kBuildRecordBytes> MakeBuildRecord() {
    std::array<u8, kBuildRecordBytes> r{};
    PutText(r, 0, "Velmora Corporation Algorithm");
    u32 at = kBannerBytes;
    for (const char* line : kBuildLines) {
        at = PutText(r, at, line);
        at = PutText(r, at, "\n");
    }
    at = PutText(r, at, "Signature=");
    PutText(r, at, kSignaturePlaceholder);
    return r;
}

}  // namespace

[[gnu::used, gnu::section(".ose_lm_header")]] const std::array<u8, kLmHeaderBytes> ose_lm_header = MakeHeader();
[[gnu::used, gnu::section(".build_record")]] const std::array<u8, kBuildRecordBytes> build_record = MakeBuildRecord();

const LmProcessDescriptor lm_alg_main_descriptor = {"lm_alg_main", lm_alg_main, 4000, 13};

namespace {

k::PROCESS AnswerTo(k::Signal** received, u32 signo, const void* pointer) {
    u32 bytes = pointer ? 4 + kPtrBytes : 4;
    k::Signal* answer = k::alloc(bytes, signo);
    if (pointer) store_be_ptr(k::data(answer) + 4, pointer);
    k::PROCESS to = k::sender(received);
    k::send(&answer, to);
    return to;
}

// A signal 3 too short to carry a pointer carries none.
ProgAPI* ProgApiOf(k::Signal* sig) {
    if (k::size(sig) < 4 + kPtrBytes) return nullptr;
    return static_cast<ProgAPI*>(load_be_ptr(k::data(sig) + 4));
}

}  // namespace

void LmAlgInit() {
    TWAlgorithm* alg = AlgoCreate();
    if (!alg) {
        port::dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
    } else {
        static const k::SIGSELECT onlyProgApi[] = {1, kSigProgApi};
        k::Signal* sig = k::receive(onlyProgApi);
        port::dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
        alg->ProgApiPtrSet(ProgApiOf(sig));
        AnswerTo(&sig, kSigProgApi, alg);
        port::dbgprintf("LmAlgInit():  Sent ptr to TWAlgorithm.\n");
        k::free_buf(&sig);
    }
    static const k::SIGSELECT any[] = {0};
    for (;;) {
        k::Signal* sig = k::receive(any);
        if (load_be32(k::data(sig)) == kSigDestroy) {
            if (alg) {
                TWAlgorithm::AlgorithmDestruct(alg);
                alg = nullptr;
            }
            AnswerTo(&sig, kSigDestroy, nullptr);
        } else {
            port::dbgprintf("LmAlgInit(): Received unknown signal\n");
        }
        k::free_buf(&sig);
    }
}

void lm_alg_main() {
    LmAlgInit();
    k::stop(k::current_process());
}

void LmMain() {
    static const k::SIGSELECT any[] = {0};
    for (;;) {
        k::Signal* sig = k::receive(any);
        bool kill = load_be32(k::data(sig)) == kSigKillModule;
        k::free_buf(&sig);
        if (kill) k::kill_proc(k::get_bid(k::current_process()));
    }
}
