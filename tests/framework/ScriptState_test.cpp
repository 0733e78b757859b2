/*
 * Exercises the Lua state that runs data-file scripts. Run() stores a source text as s.cfl and
 * loads it, which executes its top level; the tests then call its global functions through
 * CallScriptFunction, whose signature string describes the arguments and results. Functions
 * registered in SetUp let scripts fill the shared TRLuaData instance, which is inspected from C++.
 * Script errors show in the log and in a false return from a call. The remaining tests cover which
 * library functions scripts can reach, precompiled chunks and scripts that never end.
 */
#include "framework/ScriptState.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "fakes/DataFixture.h"

namespace {

class ScriptStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The state must be open before functions can be registered in it.
        ASSERT_TRUE(script.Open());
        RegisterTRLuaDataFunctions(script);
    }
    // LoadScriptFile returns true even when the script does not compile or raises an error, so
    // this ASSERT only tells that the file was found; a test that cares about script errors looks
    // at the log. Building the bytes from iterators keeps embedded NULs, which the precompiled
    // chunks need.
    void Run(const std::string& source) {
        data.Write("s.cfl", datawriters::Bytes(source.begin(), source.end()));
        ASSERT_TRUE(script.LoadScriptFile("s.cfl"));
    }
    // Declared before script, so it is destroyed after it and the fixture outlasts the state.
    fakes::DataFixture data;
    ScriptState script;
};

TEST_F(ScriptStateTest, ArgumentsAndResultsByTheSignature) {
    Run("function F(d, a, b) return d > a + b end\n"
        "function G(s, n) return s .. n, n * 2, 0.5 end\n"
        "function H() calls = (calls or 0) + 1 end\n");
    lua_State* L = script.state();
    uint8_t yes = 9;
    // The letters before '>' are arguments, those after it results written through pointers. 10.5
    // > 3 + 7 is true, and yes changes from 9 to exactly 1.
    EXPECT_TRUE(CallScriptFunction(L, "F", "dii>b", 10.5, 3, 7, &yes));
    EXPECT_EQ(yes, 1);
    char text[6];
    int32_t twice = 0;
    double half = 0;
    // An 's' result takes two arguments, the buffer and its size as an int; the cast is needed
    // because a variadic call does not convert size_t. The script returns "abcdef21", of which
    // five characters and the NUL fit into six bytes.
    EXPECT_TRUE(CallScriptFunction(L, "G", "si>sid", "abcdef", 21, text,
                                   static_cast<int>(sizeof text), &twice, &half));
    EXPECT_STREQ(text, "abcde");  // bounded by the caller's buffer
    EXPECT_EQ(twice, 42);
    EXPECT_EQ(half, 0.5);
    EXPECT_TRUE(CallScriptFunction(L, "H", ""));
    EXPECT_EQ(lua_gettop(L), 0);  // every result popped
}

TEST_F(ScriptStateTest, FailingCallsReturnFalseAndLeaveTheStackAlone) {
    // The __index trap raises an error when a missing global is looked up, so for "Missing" the
    // lookup itself fails and not just the call. It has to run protected too.
    Run("function Boom() error('kaput') end\n"
        "function Str() return 'x' end\n"
        "function Few() end\n"
        "setmetatable(_G, {__index = function() error('trap') end})\n");
    lua_State* L = script.state();
    struct Case {
        const char* name;
        const char* signature;
        const char* logPart;
    };
    const std::vector<Case> cases = {
        {"Boom", ">b", "error calling 'Boom'"},
        {"Str", ">b", "wrong result type"},
        {"Str", ">i", "wrong result type"},
        {"Few", ">d", "wrong result type"},  // a missing result is nil
        {"Missing", "", "error calling 'Missing'"},
        {"Str", "x", "invalid option (x)"},
        {"Str", ">q", "invalid option (q)"},
    };
    for (const Case& c : cases) {
        uint8_t b = 7;
        // The same pointer is passed for every signature; a surplus variadic argument is simply
        // ignored.
        EXPECT_FALSE(CallScriptFunction(L, c.name, c.signature, &b)) << c.name << c.signature;
        EXPECT_EQ(lua_gettop(L), 0) << c.name;
        EXPECT_TRUE(data.LogContains(c.logPart)) << c.logPart;
    }
    // A single value left behind by each failing call would pile up to 10000 on the stack. The
    // null result pointer is not written, since Boom raises before it has a result.
    for (int i = 0; i < 10000; ++i)
        CallScriptFunction(L, "Boom", ">b", nullptr);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptStateTest, RegisteredFunctionsFillTheScriptData) {
    // before sees the three added records and after sees none. The record added after the clear is
    // the only one left, and the tooltip record is not touched by ClearRegionData.
    Run("SelectRegionData(4)\n"
        "for i = 1, 3 do AddRegionData(i, i * 10, i * 100) end\n"
        "AddCoupleToolTip(1, 2, 3)\n"
        "before = GetRegionDataCount()\n"
        "ClearRegionData()\n"
        "after = GetRegionDataCount()\n"
        "AddRegionData(5, 6, 7)\n"
        "function Counts() return before, after end\n"
        "function Bad() AddRegionData('a', {}, 3) end\n");
    TRLuaData& d = TRLuaData::GetInstance();
    EXPECT_EQ(d.selectedIndex, 4);
    ASSERT_EQ(d.tooltipRecords.size(), 1u);
    EXPECT_EQ(d.tooltipRecords[0].values[2], 3);
    ASSERT_EQ(d.regionRecords.size(), 1u);
    EXPECT_EQ(d.regionRecords[0].values[0], 5);
    int32_t before = -1, after = -1;
    EXPECT_TRUE(CallScriptFunction(script.state(), "Counts", ">ii", &before, &after));
    EXPECT_EQ(before, 3);
    EXPECT_EQ(after, 0);
    // 'a' and {} are not numbers, so the registered function raises an error. The record count
    // below stays at 1: nothing half-filled was added.
    EXPECT_FALSE(CallScriptFunction(script.state(), "Bad", ""));  // its own error, caught
    EXPECT_EQ(d.regionRecords.size(), 1u);
}

TEST_F(ScriptStateTest, ScriptFilesThatAreMissingOrBroken) {
    // Only a file that cannot be found makes the load return false; the two broken scripts below
    // load with true and are reported in the log.
    EXPECT_FALSE(script.LoadScriptFile("..\\datas\\Scriptor\\NONE.CFL"));
    Run("this is not lua");
    Run("error('at load')");
    EXPECT_TRUE(data.LogContains("script s.cfl"));
    TRLuaData::ResetForTests();
    // Selecting an index adds no record by itself.
    Run("SelectRegionData(2)");
    EXPECT_TRUE(TRLuaData::GetInstance().regionRecords.empty());
}

// A data-file script reaches nothing of the system: whatever runs commands, opens files, loads
// C libraries or loads chunks is absent; what the scripts use is there.
TEST_F(ScriptStateTest, ScriptsGetNoWayToTheSystem) {
    // "os and os.execute" gives nil when os is absent, where a plain os.execute would raise an
    // error and spoil the probe.
    struct Case {
        const char* expression;
        bool present;
    } cases[] = {
        {"os and os.execute", false}, {"io and io.popen", false}, {"os", false},
        {"io", false},                {"package", false},         {"require", false},
        {"debug", false},             {"dofile", false},          {"loadfile", false},
        {"load", false},              {"loadstring", false},      {"string.dump", false},
        {"math.floor", true},         {"string.format", true},    {"table.insert", true},
        {"pcall", true},              {"pairs", true},
    };
    lua_State* L = script.state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        Run(std::string("probe = ") + c.expression);
        // A probe that failed would leave its global nil and look like an absent function, so the
        // log has to be free of script errors before the nil test means anything.
        EXPECT_FALSE(data.LogContains("script s.cfl")) << "the probe itself failed";
        lua_getglobal(L, "probe");
        EXPECT_EQ(!lua_isnil(L, -1), c.present);
        lua_pop(L, 1);
    }
}

namespace {

// lua_dump hands over the chunk in pieces, so each one is appended; returning 0 tells it to go on.
int CollectChunk(lua_State*, const void* p, size_t n, void* out) {
    auto* bytes = static_cast<std::string*>(out);
    bytes->append(static_cast<const char*>(p), n);
    return 0;
}

// The precompiled form of a source chunk, as luac would write it.
std::string Precompiled(const char* source) {
    // Compiles in a plain state of its own, which can be closed at the end because the bytes have
    // been copied out. A source that does not compile gives an empty string, which the caller's
    // signature check catches.
    lua_State* L = luaL_newstate();
    std::string bytes;
    if (luaL_loadstring(L, source) == 0)
        lua_dump(L, &CollectChunk, &bytes);
    lua_close(L);
    return bytes;
}

}  // namespace

TEST_F(ScriptStateTest, APrecompiledScriptIsRefusedWithALogLine) {
    const std::string chunk = Precompiled("ran = 1");
    // rfind with position 0 matches only at the start, so this is a prefix test. It makes sure the
    // input really is a precompiled chunk before its refusal is tested.
    ASSERT_EQ(chunk.rfind("\x1bLua", 0), 0u);
    // The second form puts a '#' line before the signature, so looking at the first byte of the
    // file alone would not recognise it.
    for (const std::string& file : {chunk, "#!/usr/bin/lua\n" + chunk}) {
        Run(file);
        EXPECT_TRUE(data.LogContains("script s.cfl: a precompiled chunk is refused"));
        lua_getglobal(script.state(), "ran");
        EXPECT_TRUE(lua_isnil(script.state(), -1)) << "the chunk ran";
        lua_pop(script.state(), 1);
    }
    // The same script as source runs, a first '#' line skipped as Lua's own loader does.
    Run("#!/usr/bin/lua\nran = 1");
    lua_getglobal(script.state(), "ran");
    EXPECT_EQ(lua_tointeger(script.state(), -1), 1);
    lua_pop(script.state(), 1);
}

}  // namespace

namespace {

// A script that never ends is stopped by its instruction budget: loading it, or calling its
// function, fails as a script error does, with one log line, and the state stays usable. Catching
// the error in the script (pcall, xpcall, a coroutine) does not keep it running.
TEST_F(ScriptStateTest, AnEndlessScriptIsStoppedAsAScriptError) {
    // atLoad marks the source that loops at its top level; it defines no F to call.
    struct Case {
        const char* name;
        const char* source;
        bool atLoad;
    };
    const Case cases[] = {
        {"at load", "while true do end", true},
        {"in a call", "function F() while true do end end", false},
        {"behind pcall",
         "function F() while true do pcall(function() while true do end end) end end", false},
        {"behind xpcall",
         "function F() while true do xpcall(function() while true do end end, function(e) return e "
         "end) end end",
         false},
        {"in a coroutine",
         "function F() while true do coroutine.resume(coroutine.create(function() while true do "
         "end end)) end end",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(script.Open());
        // Counted before Run, so that a line from the load and one from the call both fall into
        // the difference.
        const size_t linesBefore = data.log().Lines().size();
        Run(c.source);
        if (!c.atLoad) {
            EXPECT_FALSE(CallScriptFunction(script.state(), "F", ""));
        }
        const auto lines = data.log().Lines();
        // The scripts that catch the error in a loop must not add a line for each catch.
        ASSERT_EQ(lines.size(), linesBefore + 1) << "one line says why";
        EXPECT_NE(lines.back().find("ran too long"), std::string::npos) << lines.back();
        // The next call gets a budget of its own, and pcall still catches what it should.
        Run("function G() local n = 0 for i = 1, 100000 do n = n + i end return n end\n"
            "function H() local ok, e = pcall(error, 'x', 0) return not ok and e == 'x' end");
        double n = 0;
        EXPECT_TRUE(CallScriptFunction(script.state(), "G", ">d", &n));
        // 100000 * 100001 / 2 = 5000050000, which exceeds 32 bits, hence the 'd' result. In H the
        // level 0 keeps error from putting a position before 'x', so the comparison holds.
        EXPECT_EQ(n, 5000050000.0);
        uint8_t caught = 0;
        EXPECT_TRUE(CallScriptFunction(script.state(), "H", ">b", &caught));
        EXPECT_EQ(caught, 1);
    }
}

}  // namespace
