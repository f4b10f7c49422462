// Types shared between the algorithm module and the host firmware.
#pragma once
#include <cstddef>
#include <cstdint>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s32 = std::int32_t;

// Errors raised through the host's ErrorThrow.
enum HOST_ERR_E : u32 {
    ERR_ALIGNED_BUF = 31,
    ERR_ASSERT = 32,
    ERR_UNSUPPORTED = 33,
    ERR_BOARD_TYPE = 37,
    ERR_ARG_RANGE = 39,
    ERR_PAGE_RANGE = 40,
    ERR_USER_DATA_SIZE = 41,
    ERR_WORKSPACE = 545,
    ERR_CONFIG = 552,
    ERR_RUNTIME = 553,
};

// Operation code of a socket failure passed to DutFail.
enum DEV_OP_E : u32 {
    ID_CHECK = 0,
    BLANK_CHECK = 1,
    ERASE = 2,
    PROGRAM = 3,
    VERIFY = 5,
    READ = 6,
    BB_CHECK = 7,
    DEV_OP_NONE = 22,  // engine-internal: no failure recorded; never passed to the host
};

// How PageDataGet answers.
enum DATA_MODE_E : u32 {
    DATA_MODE_IMAGE = 0,
    DATA_MODE_BUFFERS = 1,
};

// Questions a scheme's query function answers.
enum BB_SUPPORT_QUERY_E : u32 {
    BB_QUERY_NAME = 0,
    BB_QUERY_ID = 1,
    BB_QUERY_FILENAME = 2,
    BB_QUERY_CTOR = 3,
};

// How the engine scans for bad blocks.
enum BB_MARK_STYLE_E : u32 {
    BBMARK_DEFAULT = 0,
    BBMARK_PAGECHECK = 1,
    BBMARK_TABLE = 2,
};

// Host enumerations.
enum SECTOR_LIST_E : u32 { SECTOR_LIST_ERASE = 0, SECTOR_LIST_PROGRAM = 1 };
enum SKT_STATE_E : u32 { SKT_STATE_ACTIVE = 1, SKT_STATE_DISABLED = 4 };
enum HOST_OP_E : u32 { HOST_OP_PROGRAM = 3, HOST_OP_VERIFY = 10, HOST_OP_READ_VERIFY = 13 };
enum JOB_TYPE_E : u32 { JOB_TYPE_PROGRAM = 1 };
enum HOST_OPT_E : u32 { HOST_OPT_BYTE_SWAP = 8 };
enum PARAM_STR_E : u32 { PARAM_USER_DATA_SIZE = 18 };
enum PIN_MODE_E : u32 { PIN_MODE_LEVEL = 1, PIN_MODE_STROBE = 4 };

using PIN_NAME_E = u32;
using PIN_LEVEL_E = u32;

// Register indexes of RegAddrGet.
enum HW_REG_E : u32 {
    HW_REG_SKT_ADDR0 = 0,
    HW_REG_SKT_ADDR1 = 1,
    HW_REG_SKT_ADDR2 = 2,
    HW_REG_SKT_ADDR3 = 3,
    HW_REG_NAND_CTRL = 4,
    HW_REG_SKT_MODE = 5,
    HW_REG_SKT_CTRL = 6,
    HW_REG_SKT_ADDR_EN = 7,
    HW_REG_IO_CTRL = 8,
    HW_REG_LEGACY_CTRL = 9,
    HW_REG_FPGA_VER = 12,
    HW_REG_DUT1_DATA = 13,
    HW_REG_DUT2_DATA = 14,
    HW_REG_DUT3_DATA = 15,
    HW_REG_DUT4_DATA = 16,
    HW_REG_TIMING = 21,
    HW_REG_BUS_MODE = 26,
};

enum ALGO_TYPE_E : u32 {
    ALGO_TYPE_GENERIC = 1,
    ALGO_TYPE_FLASH = 2,
    ALGO_TYPE_FLASH64 = 5,
};
enum PROG_API_TYPE_E : u32 {
    PROG_API_TYPE_BASE = 1,
    PROG_API_TYPE_FLASH = 2,
};
enum ALG_SUPPORT_QUERY_E : u32 { ALG_SUPPORT_PAGING = 0 };
enum ALIGNED_BUF_E : u32 { ALIGNED_BUF_ARENA = 1 };

// The host's record of the current image window.
struct ImagePageInfo {
    u8* pBuf = nullptr;   // window data (for ImageBufGet: the destination)
    u8* pLast = nullptr;  // last valid byte of the window
    u32 imgOffset = 0;    // image byte offset of the window's first byte
    u32 firstBlock = 0;   // first logical block of the call
    u32 numBlocks = 0;    // logical blocks of the call
    u32 hostFields[4] = {};
};

// Device definition records. The host reads DEVPARMS, DEVPINS and DEVSECTORS
// as big-endian byte records; the module reads them through the accessors.
struct DEVPARMS {
    u32 HostField00;
    u32 AdapterNo;
    u16 HostField08;
    u16 IdCode1;
    u16 IdCode2;
    u8 DataWidth;
    u8 HostField0F;
    u32 DevSize;
    u32 NumSectors;
    u16 NumPins;
    u16 SupplyA;
    u16 SupplyB;
    u16 SupplyC;
    u32 HostField20;
    u32 ErasePollCnt;
    u32 ProgPollCnt;
    u32 HostField2C;
    u32 BBMarkCfg;
    u32 BusFlags;
    u32 ResetFlags;
    u32 AlgFlags;
    u8 HostField40[20];
};
static_assert(sizeof(DEVPARMS) == 84, "DEVPARMS is an 84-byte host record");
static_assert(offsetof(DEVPARMS, AlgFlags) == 0x3C);

struct DEVPINS {
    u32 code;
    u32 kind;
};

struct DEVSECTORS {
    u32 start;
    u32 end;
};

// Records that only 64-bit algorithms fill; null for this device.
struct DEVSECTORGROUPS;
struct DEVPARMS_64;

// The engine's own record of the device.
struct StdNandParamsPins {
    u32 DevBlocks;
    u32 Blocks;
    u32 PagesPerBlock;
    u32 BlkBadMax;
    u32 MainSize;
    u32 SpareSize;
    u32 AleStyle;
    u32 ReadTimeout;
    u32 CmdTimeout;
    u32 Pin2;
    u32 Pin3;
    u32 Pin4;
    u32 Pin5;
    u32 PinCE;
    u32 PinSE;
    const char* SchemeKey;
    u32 SectorOffset;
    u32 WaitStatesWord;  // second byte (bits 16-23 of the big-endian word) is WaitStates
};

// The obsolete parameter record: the first nine words of StdNandParamsPins.
struct StdNandParams {
    u32 DevBlocks;
    u32 Blocks;
    u32 PagesPerBlock;
    u32 BlkBadMax;
    u32 MainSize;
    u32 SpareSize;
    u32 AleStyle;
    u32 ReadTimeout;
    u32 CmdTimeout;
};

// Per-die description (multi-die devices).
struct NandDieInfo {
    u32 IdWord;
    u32 CEPin;
    u32 FirstBlock;
    u32 LastBlock;
};

struct NAND_OTP_Info;  // defined with the OTP operations of the engine
