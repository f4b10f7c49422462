// The scheme registry: every scheme unit's query function in registration
// order, and scheme creation by the unique ID of the job's setting.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "console.h"

namespace {
constexpr const char* kFile = "BadBlockMgr";

// Constant-initialised, so registration from any unit's static initialiser
// finds it ready whatever the initialisation order of the units.
BBSchemeQueryFn BBQ_Ptrs[BadBlockMgr::kMaxSchemes];
int iNumBBQEntries = 0;

bool QueryId(BBSchemeQueryFn fn, u32* id) {
    void* v = nullptr;
    if (!fn || !fn(BB_QUERY_ID, &v)) return false;
    *id = u32(reinterpret_cast<uintptr_t>(v));
    return true;
}
}  // namespace

int BadBlockMgr::AddBBScheme(BBSchemeQueryFn fn) {
    if (iNumBBQEntries >= kMaxSchemes) {
        port::dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
        return -1;
    }
    BBQ_Ptrs[iNumBBQEntries++] = fn;
    return iNumBBQEntries;
}

int BadBlockMgr::NumRegisteredSchemes() { return iNumBBQEntries; }
BBSchemeQueryFn BadBlockMgr::RegisteredScheme(int i) {
    return i >= 0 && i < iNumBBQEntries ? BBQ_Ptrs[i] : nullptr;
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, BBSchemeQueryFn* out) {
    *out = nullptr;
    for (int i = 0; i < iNumBBQEntries; ++i) {
        u32 scheme_id;
        if (QueryId(BBQ_Ptrs[i], &scheme_id) && scheme_id == u32(id)) {
            *out = BBQ_Ptrs[i];
            return true;
        }
    }
    return false;
}

bool BadBlockMgr::BBSchemeGetName(BBSchemeQueryFn fn, const char** out) {
    *out = nullptr;
    void* v = nullptr;
    if (!fn || !fn(BB_QUERY_NAME, &v) || !v) return false;
    *out = static_cast<const char*>(v);
    return true;
}

bool BadBlockMgr::BBSchemeContruct(BBSchemeQueryFn fn, BB_SCHEME_PARAMS* params, BadBlockMgr** out) {
    void* v = nullptr;
    if (!fn || !fn(BB_QUERY_CTOR, &v) || !v) return false;
    *out = reinterpret_cast<BBSchemeCtrFn>(v)(params);
    return true;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* key) {
    FlashProgAPI* api = params->api_p;
    char name[100] = "Bad block handling type";
    if (key) {
        std::strncpy(name, key, sizeof name - 1);
        name[sizeof name - 1] = '\0';
    }

    u32 id = 0;
    if (!api->SFValueGet(name, &id)) {
        MissingParameter(api, name, __LINE__, kFile);
        return nullptr;
    }

    BBSchemeQueryFn fn = nullptr;
    if (!GetBBSchemeCallBack(int(id), &fn)) {
        char msg[160];
        const std::string text = std::string("Unsupported ") + name;
        std::snprintf(msg, sizeof msg, "%s ID=0x%2X", text.c_str(), id);
        api->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, msg);
        return nullptr;
    }

    const char* display = nullptr;
    if (!BBSchemeGetName(fn, &display)) {
        api->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Error querying BadBlocking Scheme");
        return nullptr;
    }
    const std::string line = std::string("Bad blocking scheme = ") + display;
    api->EvtLogWrite(line.c_str());

    BadBlockMgr* scheme = nullptr;
    if (!BBSchemeContruct(fn, params, &scheme)) {
        api->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Error constructing BadBlocking Scheme");
        return nullptr;
    }
    return scheme;
}

int BadBlockMgr::GetAllBBSchemes() {
    std::string buf = "Registered Bad Blocking schemes are:\n";
    buf.reserve(2048);
    char line[256];
    for (int i = 0; i < iNumBBQEntries; ++i) {
        const BBSchemeQueryFn fn = BBQ_Ptrs[i];
        if (fn == nullptr) {
            ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: fpQuery!=NULL");
            continue;
        }
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctor = nullptr;
        if (fn(BB_QUERY_NAME, &name) && fn(BB_QUERY_ID, &id) && fn(BB_QUERY_FILENAME, &file) &&
            fn(BB_QUERY_CTOR, &ctor)) {
            std::snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                          name ? static_cast<const char*>(name) : "", u32(reinterpret_cast<uintptr_t>(id)),
                          file ? static_cast<const char*>(file) : "");
            buf += line;
        } else {
            buf += "Error querying BadBlocking Scheme\n";
        }
        if (buf.size() >= 1024) {
            port::dbgprintf("%s", buf.c_str());
            buf.clear();
        }
    }
    if (!buf.empty()) port::dbgprintf("%s", buf.c_str());
    return iNumBBQEntries;
}

bool bbm_detail::AnswerQuery(const SchemeInfo& info, BBSchemeCtrFn ctor, BB_SUPPORT_QUERY_E q, void** out) {
    if (out == nullptr) return false;
    switch (q) {
        case BB_QUERY_NAME: *out = const_cast<char*>(info.name); return true;
        case BB_QUERY_ID: *out = reinterpret_cast<void*>(uintptr_t{info.id}); return true;
        case BB_QUERY_FILENAME: *out = const_cast<char*>(info.file); return true;
        case BB_QUERY_CTOR: *out = reinterpret_cast<void*>(ctor); return true;
    }
    return false;
}
