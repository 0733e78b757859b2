/*
 * Fills a window layout record from an XML file, and separately collects error messages for the
 * program. ReadLayout walks the elements two levels below the root and picks the record field by
 * tag name. ReportError stores each failure in one shared collector and may ask the user about
 * further boxes; SaveErrorLog writes the stored lines out and empties the list. The functions at
 * the end expose or reset that collector.
 */
#include "framework/XMLParser.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "framework/Log.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"

// A field whose tag is absent keeps the value it came in with, so the caller can preset defaults.
// The names of the groups do not matter, and when a tag occurs twice the later one wins. The
// record is untouched when false is returned.
bool XMLParser::ReadLayout(const char* path, WindowLayoutRecord& record) {
    if (path == nullptr)
        return false;
    std::FILE* f = platform::fs::Open(path, "rb");
    if (f == nullptr)
        return false;
    TiXmlDocument doc;
    const bool loaded = doc.LoadFile(f);
    std::fclose(f);
    if (!loaded)
        return false;
    const TiXmlElement* root = doc.FirstChildElement();
    // A document that parses but has no element counts as an empty layout, not a failure.
    if (root == nullptr)
        return true;
    for (const TiXmlElement* group = root->FirstChildElement(); group != nullptr;
         group = group->NextSiblingElement()) {
        for (const TiXmlElement* e = group->FirstChildElement(); e != nullptr;
             e = e->NextSiblingElement()) {
            const char* tag = e->Value();
            char value[kLayoutTextSize];
            // Longer text is cut to fit. An element without text becomes an empty string, which
            // reads as 0 for numbers and flags.
            std::snprintf(value, sizeof value, "%s", e->GetText() ? e->GetText() : "");
            // Only the exact text 1 sets a flag; true or 01 gives 0.
            auto flag = [&] { return static_cast<uint8_t>(std::strcmp(value, "1") == 0 ? 1 : 0); };
            if (std::strcmp(tag, "type") == 0)
                record.type = std::atoi(value);
            else if (std::strcmp(tag, "name") == 0)
                safe_strcpy(record.name, value, kLayoutTextSize);
            else if (std::strcmp(tag, "texname") == 0)
                safe_strcpy(record.texName, value, kLayoutTextSize);
            else if (std::strcmp(tag, "cb") == 0)
                record.flags[0] = flag();
            else if (std::strcmp(tag, "cesc") == 0)
                record.flags[1] = flag();
            else if (std::strcmp(tag, "back") == 0)
                record.flags[2] = flag();
            else if (std::strcmp(tag, "visible") == 0 || std::strcmp(tag, "move") == 0)
                record.flags[3] = flag();
            else if (std::strcmp(tag, "posx") == 0)
                record.x = std::atoi(value);
            else if (std::strcmp(tag, "posy") == 0)
                record.y = std::atoi(value);
            else if (std::strcmp(tag, "sizex") == 0)
                record.width = std::atoi(value);
            else if (std::strcmp(tag, "sizey") == 0)
                record.height = std::atoi(value);
            else if (std::strcmp(tag, "text") == 0)
                safe_strcpy(record.text, value, kLayoutTextSize);
            else if (std::strcmp(tag, "color") == 0)
                record.color = std::atoi(value);
        }
    }
    return true;
}

namespace {
struct ErrorCollector {
    std::vector<std::string> lines;
    bool showBox = true;
    int threshold = 100;
};
ErrorCollector& Collector() {
    // Built on first use, so it is ready however early an error is reported.
    static ErrorCollector c;
    return c;
}
// The boxes take UTF-8; the texts here are the program's own Korean ones, already UTF-8, with
// the caller's file and note bytes passed through.
int Ask(const char* text, const char* caption) {
    return platform::base::MessageBox(text, caption, platform::base::MB_OKCANCEL);
}
}  // namespace

// The result says whether boxes are still on, not whether something failed: it is false for failed
// == 0 and also once the user has cancelled the boxes. Storing the line does not depend on
// showBox.
bool ReportError(int failed, const char* note, const char* file) {
    if (failed == 0)
        return false;
    ErrorCollector& c = Collector();
    // Null texts become empty ones because printing a null with %s is undefined.
    note = note ? note : "";
    file = file ? file : "";
    char text[256];
    if (c.showBox) {
        std::snprintf(text, sizeof text,
                      "[File: %s][Line: %d]\n[Note : %s]\n에러 발생시 메시지 창을 계속 뛰우시겠습니까?\n",
                      file, 19, note);
        if (Ask(text, "ERROR") == platform::base::IDCANCEL)
            c.showBox = false;
    }
    // The buffer is reused, as the stored line has its own layout; anything past 255 bytes is cut.
    std::snprintf(text, sizeof text, "[File: %s][Line: %d]\n[%s]\n", file, 28, note);
    c.lines.emplace_back(text);
    // Equality is enough because each call adds one line. The question comes at 100 stored lines,
    // then at 200, even with the boxes off.
    if (static_cast<int>(c.lines.size()) == c.threshold) {
        c.threshold += 100;
        std::snprintf(text, sizeof text,
                      "에러가 메시지가 %d개가 되었습니다. 에러를 계속 저장 하시겠습니까? ",
                      static_cast<int>(c.lines.size()));
        if (Ask(text, "SAVE ERROR MESSAGE") == platform::base::IDCANCEL) {
            c.showBox = false;
            return false;
        }
    }
    return c.showBox;
}

void SaveErrorLog() {
    ErrorCollector& c = Collector();
    if (!c.lines.empty()) {
        // Text write mode replaces an earlier log. With no lines stored, the file is not opened at
        // all.
        if (std::FILE* f = platform::fs::Open("Error.evs", "wt")) {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 print as year 2000, month
            // 1.
            std::fprintf(f, "%d년 %d월 %d일 %d시 %d분\n", local.tm_year + 1900, local.tm_mon + 1,
                         local.tm_mday, local.tm_hour, local.tm_min);
            for (const std::string& l : c.lines)
                std::fputs(l.c_str(), f);
            std::fclose(f);
        }
    }
    // Only the lines go; showBox and threshold stay. After a save that follows the question at
    // 100, the next one waits for 200 new lines.
    c.lines.clear();
}

// A reference to the live list, so a later report, save or reset changes what the caller sees.
const std::vector<std::string>& StoredErrorLines() { return Collector().lines; }
bool ErrorBoxesShown() { return Collector().showBox; }
int NextErrorThreshold() { return Collector().threshold; }
// Unlike SaveErrorLog, this also turns the boxes back on and returns the threshold to 100.
void ResetErrorCollector() { Collector() = ErrorCollector{}; }
