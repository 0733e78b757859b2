#pragma once
// The glue to the game's small Lua 5.1 data scripts (.CFL): one state per using window, C
// functions the scripts call to hand data back, and calls of script functions by name with a
// compact signature ("dii>b": a double and two ints in, one boolean out).
//
// Every call into a script is protected: a failing or wrongly typed script function makes the
// call return false and logs why; it never ends the process. Results are popped before the
// call returns, and string results are copied with the bound the caller gives.
#include <cstdint>
#include <vector>

struct lua_State;
using ScriptCFunction = int (*)(lua_State*);

class ScriptState {
public:
    ScriptState() = default;
    ~ScriptState();
    ScriptState(const ScriptState&) = delete;
    ScriptState& operator=(const ScriptState&) = delete;

    // A new state with the libraries the data-file scripts use: the base functions (less the
    // ones that load files or chunks), math, string (less dump) and table; no os, io, package
    // or debug.
    bool Open();
    void Close();
    // False when the file cannot be opened for reading; otherwise loads and runs it once and
    // returns true (a script that fails to load or to run is logged and otherwise ignored).
    bool LoadScriptFile(const char* path);
    void RegisterScriptFunction(const char* name, ScriptCFunction function);
    lua_State* state() const { return state_; }

private:
    lua_State* state_ = nullptr;
};

// Calls the global function name with the arguments of the signature and stores its results.
// Codes: b boolean (int argument, result into a uint8_t*), d double (double, double*), i int32
// (int, int32_t*), s string (const char*; a result takes a char* and then an int buffer size).
// True on success; on any failure (unknown code, missing or failing function, a result of the
// wrong type) false, with a log line, the stack as it was, and unread results left as they were.
bool CallScriptFunction(lua_State* L, const char* name, const char* signature, ...);

// Reads the values on top of the stack by their codes (as the results above) into the
// pointers; used by the registered functions for their arguments. False on a wrong type or code.
bool GetScriptValues(lua_State* L, const char* codes, ...);

struct ScriptRecord {
    int32_t values[3] = {};
};

// What the scripts hand back, created on first use and kept for the run.
class TRLuaData {
public:
    virtual ~TRLuaData() = default;
    static TRLuaData& GetInstance();
    static void ResetForTests();

    std::vector<ScriptRecord> tooltipRecords;
    int32_t selectedIndex = 0;
    std::vector<ScriptRecord> regionRecords;
};

// Registers "AddCoupleToolTip", "AddRegionData", "ClearRegionData", "GetRegionDataCount" and
// "SelectRegionData" in the state.
void RegisterTRLuaDataFunctions(ScriptState& state);
