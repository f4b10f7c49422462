// The load-module header and the build record, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "byte_order.h"
#include "lm_main.h"
#include "sim/ose/ModuleLoader.h"

namespace {

// Takes exactly n bytes, zeros included, so a comparison also covers the padding after a text.
std::string Text(const u8* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

bool AllZero(const u8* from, const u8* to) {
    return std::all_of(from, to, [](u8 b) { return b == 0; });
}

TEST(LoadModuleHeader, FieldsAndConfigurationText) {
    const u8* h = ose_lm_header.data();
    const std::string config =
        "OSE_LM_IDENTITY=7305962K\n"
        "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
        "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
        "OSE_LM_POOL_SIZE=0x8000\n"
        "OSE_LM_SUPERVISOR_MODE=YES\n"
        "OSE_LM_MAIN_NAME=7305962K\n"
        "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
        "OSE_LM_MAIN_PRIORITY=20\n";
    // Checks the expected text itself first, because its length is used below as a field value and
    // as an offset.
    ASSERT_EQ(config.size(), 270u);
    // 4164 is 0x44 bytes of fields (68) plus a 0x1000-byte text area (4096).
    EXPECT_EQ(ose_lm_header.size(), 4164u);
    EXPECT_EQ(load_be32(h + 0x00), 0x2BAD4ADAu);
    EXPECT_EQ(load_be32(h + 0x04), 0x1000u);
    EXPECT_EQ(load_be32(h + 0x08), 270u);
    // 0x0C up to 0x24 is 24 bytes: 8 for the two words, 4 for the address, 12 of zeros.
    EXPECT_TRUE(AllZero(h + 0x0C, h + 0x24)) << "two zero words, the address word, 12 zero bytes";
    EXPECT_EQ(Text(h + 0x24, 32), std::string("OSE load module") + std::string(17, '\0'));
    EXPECT_EQ(Text(h + 0x44, 270), config);
    EXPECT_TRUE(AllZero(h + 0x44 + 270, h + 4164));
    EXPECT_EQ(sim::ose::LmConfigValue("OSE_LM_MAIN_NAME"), "7305962K");
    // A key that is only the beginning of a longer one must not match; the result is then empty.
    EXPECT_EQ(sim::ose::LmConfigValue("OSE_LM_MAIN"), "");
}

TEST(BuildRecord, BannerLinesAndSignature) {
    const u8* r = build_record.data();
    EXPECT_EQ(build_record.size(), 1052u);
    EXPECT_EQ(Text(r, 40), std::string("Velmora Corporation Algorithm") + std::string(11, '\0'));
    // Reading stops at the first zero byte, so the check that follows proves no text hides behind
    // the terminator.
    std::string lines(reinterpret_cast<const char*>(r + 40));
    std::size_t end = 40 + lines.size();
    EXPECT_TRUE(AllZero(r + end, r + 1052));

    EXPECT_EQ(lines.rfind("OS=OSE 4.3.1\nCompiler=", 0), 0u);
    EXPECT_TRUE(std::regex_search(lines, std::regex("\nBuilddate=[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n")))
        << lines;
    const std::string tail = "\nEncryption=1\nSignature=" + std::string(58, '0');
    // Without this guard the unsigned subtraction below would wrap for a short text, and substr
    // would throw.
    ASSERT_GE(lines.size(), tail.size());
    // The signature must end the text, with not even a newline after it.
    EXPECT_EQ(lines.substr(lines.size() - tail.size()), tail);
}

}  // namespace
