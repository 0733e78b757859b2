#pragma once
// Two small framework utilities that nothing in the client calls: the XML reader of one
// window's layout and the error collector that gathers error lines, optionally shows them in
// message boxes and writes them to "Error.evs".
#include <cstdint>
#include <string>
#include <vector>

constexpr int kLayoutTextSize = 256;

struct WindowLayoutRecord {
    int32_t type = 0;                    // "type"
    char name[kLayoutTextSize] = {};     // "name"
    char texName[kLayoutTextSize] = {};  // "texname"
    uint8_t flags[4] = {};               // "cb", "cesc", "back", "visible" (also "move")
    int32_t x = 0, y = 0;                // "posx", "posy"
    int32_t width = 0;                   // "sizex"
    int32_t height = 0;                  // "sizey"
    char text[kLayoutTextSize] = {};     // "text"
    int32_t color = 0;                   // "color"
};

class XMLParser {
public:
    virtual ~XMLParser() = default;
    // True when the file loads as XML: every element under every child of the document's first
    // element is stored by its tag; unknown tags are ignored, texts cut to 255 bytes.
    bool ReadLayout(const char* path, WindowLayoutRecord& record);
};

// Reports one error: false when failed is 0. Otherwise shows it (while the show-box flag is
// set; Cancel clears the flag), stores the line, and every hundredth stored line asks whether
// to go on (Cancel clears the flag and the call gives false). Returns the show-box flag.
bool ReportError(int failed, const char* note, const char* file);
// Writes "Error.evs" in the working folder when lines are stored, then empties the store.
void SaveErrorLog();
// Tests: the stored lines, the flag and the threshold, and a fresh start.
const std::vector<std::string>& StoredErrorLines();
bool ErrorBoxesShown();
int NextErrorThreshold();
void ResetErrorCollector();
