#include "framework/ScriptState.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "framework/Log.h"
#include "platform/fs/FileSystem.h"

namespace {

// A script run from a data file gets this many virtual-machine instructions per call: far more
// than any loop over a table of data needs, and a few tenths of a second at most, so that a
// script that never ends (`while true do end`) fails as a script error does instead of holding
// the client. Counted by a hook every kScriptHookStep instructions.
constexpr int kScriptHookStep = 1000;
constexpr int64_t kScriptInstructionBudget = 20'000'000;
constexpr const char* kBudgetSpent = "the script ran too long and was stopped";

thread_local int64_t g_instructionsLeft = kScriptInstructionBudget;

void CountInstructions(lua_State* L, lua_Debug*) {
    g_instructionsLeft -= kScriptHookStep;
    if (g_instructionsLeft <= 0) {
        // Again at once if the script catches the error itself (pcall) and goes on.
        g_instructionsLeft = 0;
        luaL_error(L, "%s", kBudgetSpent);
    }
}

// lua_pcall under the instruction budget; a call from inside a script's own call (a registered
// function calling back) draws on the outer budget.
int BudgetedCall(lua_State* L, int nargs, int nresults) {
    static thread_local int depth = 0;
    if (depth++ == 0)
        g_instructionsLeft = kScriptInstructionBudget;
    lua_sethook(L, CountInstructions, LUA_MASKCOUNT, kScriptHookStep);
    const int status = lua_pcall(L, nargs, nresults, 0);
    --depth;
    return status;
}

// The scripts' pcall and xpcall: the original (upvalue 1) does the work; once the budget is
// spent the error goes on past them, or a loop around a pcall whose function takes up the
// hook's every count would catch it for ever.
int GuardedProtectedCall(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    if (g_instructionsLeft <= 0)
        return luaL_error(L, "%s", kBudgetSpent);
    return lua_gettop(L);
}

void GuardOne(lua_State* L, int table, const char* name) {
    lua_getfield(L, table, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, GuardedProtectedCall, 1);
    lua_setfield(L, table, name);
}

// The ways a script has to catch an error in its own thread. A coroutine's resume needs none:
// each coroutine counts its own instructions, so the resuming loop's count runs out outside it.
void GuardProtectedCalls(lua_State* L) {
    GuardOne(L, LUA_GLOBALSINDEX, "pcall");
    GuardOne(L, LUA_GLOBALSINDEX, "xpcall");
}

// Reads the values from stack index -n upward into the pointers of the codes. On failure the
// reason is put into error.
bool ReadValues(lua_State* L, const char* codes, int n, va_list* args, std::string& error) {
    for (int k = 0; k < n; ++k) {
        const int index = -n + k;
        const char code = codes[k];
        switch (code) {
            case 'b': {
                auto* out = va_arg(*args, uint8_t*);
                if (!lua_isboolean(L, index))
                    return error = "wrong result type", false;
                *out = lua_toboolean(L, index) ? 1 : 0;
                break;
            }
            case 'd': {
                auto* out = va_arg(*args, double*);
                if (!lua_isnumber(L, index))
                    return error = "wrong result type", false;
                *out = lua_tonumber(L, index);
                break;
            }
            case 'i': {
                auto* out = va_arg(*args, int32_t*);
                if (!lua_isnumber(L, index))
                    return error = "wrong result type", false;
                *out = static_cast<int32_t>(lua_tointeger(L, index));
                break;
            }
            case 's': {
                auto* out = va_arg(*args, char*);
                const int size = va_arg(*args, int);
                if (!lua_isstring(L, index))
                    return error = "wrong result type", false;
                size_t len = 0;
                const char* s = lua_tolstring(L, index, &len);
                if (out && size > 0) {
                    size_t n =
                        len < static_cast<size_t>(size - 1) ? len : static_cast<size_t>(size - 1);
                    std::memcpy(out, s, n);
                    out[n] = 0;
                }
                break;
            }
            default: {
                char text[32];
                std::snprintf(text, sizeof text, "invalid option (%c)", code);
                error = text;
                return false;
            }
        }
    }
    return true;
}

std::unique_ptr<TRLuaData>& LuaDataPtr() {
    static std::unique_ptr<TRLuaData> p;
    return p;
}

int ReadRecord(lua_State* L, std::vector<ScriptRecord>& into) {
    ScriptRecord r;
    if (!GetScriptValues(L, "iii", &r.values[0], &r.values[1], &r.values[2]))
        return luaL_error(L, "wrong result type");
    into.push_back(r);
    return 0;
}

int AddCoupleToolTip(lua_State* L) {
    return ReadRecord(L, TRLuaData::GetInstance().tooltipRecords);
}
int AddRegionData(lua_State* L) {
    return ReadRecord(L, TRLuaData::GetInstance().regionRecords);
}
int ClearRegionData(lua_State*) {
    TRLuaData::GetInstance().regionRecords.clear();
    return 0;
}
int GetRegionDataCount(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(TRLuaData::GetInstance().regionRecords.size()));
    return 1;
}
int SelectRegionData(lua_State* L) {
    int32_t v = 0;
    TRLuaData& data = TRLuaData::GetInstance();
    if (!GetScriptValues(L, "i", &v))
        return luaL_error(L, "wrong result type");
    data.selectedIndex = v;
    return 0;
}

// The data-file scripts define functions and call the client's; they use the base functions,
// math, string and table. Nothing that reaches the system is opened: no os, no io, no package
// (which would load C libraries), no debug.
constexpr luaL_Reg kLibraries[] = {
    {"", luaopen_base},
    {LUA_TABLIBNAME, luaopen_table},
    {LUA_STRLIBNAME, luaopen_string},
    {LUA_MATHLIBNAME, luaopen_math},
};

// Base functions that read files or load chunks of any kind, precompiled ones included, and the
// one that makes precompiled chunks: a script gets no way round the loader's check below.
constexpr const char* kRemovedBaseFunctions[] = {"dofile", "loadfile", "load", "loadstring"};

void OpenScriptLibraries(lua_State* L) {
    for (const luaL_Reg& lib : kLibraries) {
        lua_pushcfunction(L, lib.func);
        lua_pushstring(L, lib.name);
        lua_call(L, 1, 0);
    }
    for (const char* name : kRemovedBaseFunctions) {
        lua_pushnil(L);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_STRLIBNAME);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        lua_setfield(L, -2, "dump");
    }
    lua_pop(L, 1);
    GuardProtectedCalls(L);
}

}  // namespace

ScriptState::~ScriptState() {
    Close();
}

bool ScriptState::Open() {
    Close();
    state_ = luaL_newstate();
    if (!state_)
        return false;
    OpenScriptLibraries(state_);
    return true;
}

void ScriptState::Close() {
    if (state_)
        lua_close(state_);
    state_ = nullptr;
}

bool ScriptState::LoadScriptFile(const char* path) {
    if (!state_ || !path)
        return false;
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes))
        return false;
    // As Lua's own file loader does, a first line starting with '#' is skipped.
    size_t start = 0;
    if (!bytes.empty() && bytes[0] == '#') {
        while (start < bytes.size() && bytes[start] != '\n')
            ++start;
    }
    // Lua takes a chunk whose first byte is the escape of its signature ("\x1bLua") as
    // precompiled, and its undumper trusts that code: a data file never gets that far.
    const size_t first = start > 0 && start < bytes.size() ? start + 1 : start;
    if (first < bytes.size() && bytes[first] == static_cast<uint8_t>(LUA_SIGNATURE[0])) {
        LogLine("script %s: a precompiled chunk is refused; scripts are loaded from source only",
                path);
        return true;
    }
    const std::string chunkName = std::string("@") + path;
    const int top = lua_gettop(state_);
    if (luaL_loadbuffer(state_, reinterpret_cast<const char*>(bytes.data()) + start,
                        bytes.size() - start, chunkName.c_str()) != 0 ||
        BudgetedCall(state_, 0, LUA_MULTRET) != 0) {
        const char* msg = lua_tostring(state_, -1);
        LogLine("script %s: %s", path, msg ? msg : "error");
    }
    lua_settop(state_, top);
    return true;
}

void ScriptState::RegisterScriptFunction(const char* name, ScriptCFunction function) {
    if (!state_ || !name || !function)
        return;
    lua_pushstring(state_, name);
    lua_pushcclosure(state_, function, 0);
    lua_rawset(state_, LUA_GLOBALSINDEX);
}

bool CallScriptFunction(lua_State* L, const char* name, const char* signature, ...) {
    if (!L || !name || !signature)
        return false;
    const int base = lua_gettop(L);
    va_list args;
    va_start(args, signature);
    bool ok = true;
    std::string error;

    // A raw read: a metamethod on the globals would run script code outside the protection.
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    const char* p = signature;
    int nargs = 0;
    for (; ok && *p && *p != '>'; ++p, ++nargs) {
        if (!lua_checkstack(L, 1)) {
            error = "too many arguments";
            ok = false;
            break;
        }
        switch (*p) {
            case 'b':
                lua_pushboolean(L, va_arg(args, int) != 0);
                break;
            case 'd':
                lua_pushnumber(L, va_arg(args, double));
                break;
            case 'i':
                lua_pushinteger(L, va_arg(args, int));
                break;
            case 's':
                lua_pushstring(L, va_arg(args, const char*));
                break;
            default: {
                char text[32];
                std::snprintf(text, sizeof text, "invalid option (%c)", *p);
                error = text;
                ok = false;
            }
        }
    }
    const char* results = *p == '>' ? p + 1 : p;
    const int nres = static_cast<int>(std::strlen(results));
    if (ok && BudgetedCall(L, nargs, nres) != 0) {
        const char* msg = lua_tostring(L, -1);
        error = std::string("error calling '") + name + "': " + (msg ? msg : "");
        ok = false;
    }
    if (ok)
        ok = ReadValues(L, results, nres, &args, error);
    va_end(args);
    if (!ok)
        LogLine("CallScriptFunction %s: %s", name, error.c_str());
    lua_settop(L, base);
    return ok;
}

bool GetScriptValues(lua_State* L, const char* codes, ...) {
    if (!L || !codes)
        return false;
    const int n = static_cast<int>(std::strlen(codes));
    if (lua_gettop(L) < n)
        return false;
    va_list args;
    va_start(args, codes);
    std::string error;
    const bool ok = ReadValues(L, codes, n, &args, error);
    va_end(args);
    return ok;
}

TRLuaData& TRLuaData::GetInstance() {
    if (!LuaDataPtr())
        LuaDataPtr() = std::make_unique<TRLuaData>();
    return *LuaDataPtr();
}

void TRLuaData::ResetForTests() {
    LuaDataPtr().reset();
}

void RegisterTRLuaDataFunctions(ScriptState& state) {
    state.RegisterScriptFunction("AddCoupleToolTip", AddCoupleToolTip);
    state.RegisterScriptFunction("AddRegionData", AddRegionData);
    state.RegisterScriptFunction("ClearRegionData", ClearRegionData);
    state.RegisterScriptFunction("GetRegionDataCount", GetRegionDataCount);
    state.RegisterScriptFunction("SelectRegionData", SelectRegionData);
}
