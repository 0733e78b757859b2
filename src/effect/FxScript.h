#pragma once
// The effect scripts (".fx" text files): one definition of one kind per file, named by the
// header word of the first line, then "BEGIN", keyword lines in any order and "END". This is
// what every kind shares: the line grammar, the value forms, the texts written to the debugger
// output when a file is bad, and the render-state names a script may use. Each kind brings its
// header word and its keyword table (FxScriptKind).
//
// A definition whose file fails keeps what was read before the failure and its defaults for the
// rest; the caller is not told (the kinds' loaders return nothing), but the reader's result says
// how far it got for those that want to know.
#include <cstdint>
#include <string>
#include <string_view>

class CEventList;

// Lines are read up to this many characters; a longer line is split and its rest read as the
// next line. Every value token is cut to kFxScriptTokenChars.
constexpr int kFxScriptLineChars = 255;
constexpr int kFxScriptTokenChars = 127;

// One keyword line: the keyword (the line's first token) and the tokens after it.
class FxScriptLine {
public:
    FxScriptLine(std::string_view text, int lineNumber);

    std::string_view Keyword() const { return keyword_; }
    int LineNumber() const { return lineNumber_; }
    bool KeywordIs(std::string_view word) const;  // without regard to case

    // Reads up to count numbers from the values in order and returns how many were read; the
    // fields past those stay as they were. Reading stops at the first value that is not a
    // finite decimal number (its leading number, if any, still counts), as "%f" scanning
    // stops. Numbers are read the same whatever the process's locale.
    int Numbers(float* out, int count) const;
    // The value token at the index (0 is the first after the keyword), cut to 127 characters;
    // false when the line has no such token.
    bool Token(int index, std::string& out) const;

private:
    std::string_view Rest() const { return rest_; }
    std::string_view keyword_;
    std::string_view rest_;
    int lineNumber_;
};

class FxScriptKind {
public:
    virtual ~FxScriptKind() = default;
    // The first line's word, e.g. "SPRITE:".
    virtual const char* Header() const = 0;
    // Before the file is opened (the sprite kind empties its key-frame lists here).
    virtual void Prepare() {}
    // Stores one keyword line; false when the keyword is none of the kind's.
    virtual bool Keyword(const FxScriptLine& line) = 0;
    // After "END".
    virtual void Finish() {}
    // The text of a keyword the kind does not have; the default writes
    // "Invalid data: %s, %d, %s\n" (keyword, line number, path).
    virtual void ReportUnknownKeyword(const std::string& keyword, int lineNumber,
                                      const char* path);
};

enum class FxScriptResult {
    kLoaded,          // "END" reached, the kind's finishing step ran
    kOpenFailed,      // "Opend Failed: %s \n"
    kBadHeader,       // "Invalid data: %s:%d" (path, 1)
    kNoBegin,         // "Invalid data: %s"
    kUnknownKeyword,  // the kind's unknown-keyword text
    kNoEnd,           // "Unexpeted end of file: %d" (the last line's number)
};

// Up to three words after the keyword joined by single blanks, cut to limit bytes; "NONE" for
// none (the bone an effect follows).
std::string BoneWords(const FxScriptLine& line, size_t limit);

// Opened in text mode through the file layer (CRLF reads as LF). Every line is read once.
FxScriptResult ReadFxScript(const char* path, FxScriptKind& kind);

// Render-state names (either case). Each writes the setting only when the token is one of its
// names and says whether it did.
// SRCBLEND, DESTBLEND: "D3DBLEND_ZERO" 1 .. "D3DBLEND_BOTHINVSRCALPHA" 13.
bool ReadBlendName(std::string_view token, uint32_t& setting);
// COLORARG1, COLORARG2, ALPHAARG1, ALPHAARG2: "D3DTA_DIFFUSE" 0, "D3DTA_CURRENT" 1,
// "D3DTA_TEXTURE" 2.
bool ReadStageArgName(std::string_view token, uint32_t& setting);
// COLOROP, ALPHAOP: "D3DTOP_DISABLE" 1, ..., "D3DTOP_ADDSMOOTH" 11 (the seven of the scripts).
bool ReadStageOpName(std::string_view token, uint32_t& setting);
// "TRUE" sets, "FALSE" clears (either case); any other word leaves the flag.
bool ReadFlag(std::string_view token, bool& flag);

// The key-frame lines the kinds share: ADDCOLOR (time, r, g, b, a), ADDSCALE and ADDPOS (time,
// x, y, z), ADDROTATE (time, angle); each adds one key at the end of its track. A line short of
// numbers takes the missing ones from the track's previous key (0 for the first key). False
// when the keyword is none of the four.
bool ReadKeyFrameLine(const FxScriptLine& line, CEventList& list);
