#pragma once
// The effect a character shows for the pieces of an item set it wears: the set file lists, per
// set key, the FX files of each step for the two factions and rows of up to six item numbers;
// two matching pieces of a row give step 1, three step 2 and so on.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CFXManager;

constexpr int kSetItemMaxSteps = 10;
constexpr int kSetItemMaxRows = 50;
constexpr int kSetItemColumns = 6;
constexpr int kSetItemRecordSize = 88;
constexpr int kSetItemKey = 100;  // the key the character code asks for
constexpr const char* kSetItemFile = "..\\datas\\FX\\SetItemByStep.xml";
constexpr const char* kSetItemWarning = "[Warning] Failed Load SetItemByStep.xml!";

// One set as the file gives it (before its FX files are loaded).
struct SetItemSet {
    int32_t key = 0;
    int32_t stepCount = 0;
    std::vector<std::string> steps[2];  // FX file names of faction 1 and 2, step 1 first
    std::vector<std::array<int64_t, kSetItemColumns>> rows;
};

// Parses the file's text. False for a document that does not parse or has no root; a set
// with more than 10 steps or 50 rows is cut to them with a log line each.
bool ParseSetItemXml(std::string_view text, std::vector<SetItemSet>& out);

// The file's text for the sets (the writer of the demo install and the tests): each row's
// numbers each followed by a comma; a column of 0 is written as 0.
std::string WriteSetItemXml(const std::vector<SetItemSet>& sets);

// The best step for the wearer: the largest (matches - 1) over the rows, 0 when no row has two
// matches. The worn item of each column is the record paired with it (3, 5, 0, 1, 2, 4); a
// column of 0 in the row never matches; a worn number of the row's + 20000 also matches.
int SetItemBestStep(const SetItemSet& set, const uint8_t* equipment, size_t size);

struct SetItemEntry {
    SetItemSet set;
    CFXManager* steps[2][kSetItemMaxSteps] = {};
};

class SetItemStepTable {
public:
    // How a step's FX file is made and cloned (the FX manager's own by default).
    using Loader = std::function<CFXManager*(const std::string& path)>;
    using Cloner = std::function<CFXManager*(CFXManager*)>;
    using Releaser = std::function<void(CFXManager*)>;

    SetItemStepTable(const char* fileName, Loader load = {}, Cloner clone = {},
                     Releaser release = {});
    ~SetItemStepTable();
    SetItemStepTable(const SetItemStepTable&) = delete;
    SetItemStepTable& operator=(const SetItemStepTable&) = delete;

    // Loads the file's text (a table already loaded is cleared first); false and the warning
    // for a file that does not parse.
    bool LoadText(std::string_view text);
    void Clear();
    size_t Count() const { return entries_.size(); }
    const SetItemEntry* Find(int32_t key) const;

    // A new clone of the step effect for the wearer, or null. The caller owns the clone.
    CFXManager* CreateSetItemEffect(int32_t key, const uint8_t* equipment, size_t size,
                                    int faction) const;

private:
    std::map<int32_t, std::unique_ptr<SetItemEntry>> entries_;
    Loader load_;
    Cloner clone_;
    Releaser release_;
};

// The process's table, made by the first effect manager's Init and kept afterwards (null until).
// Frees the table and its step effects: the shutdown's, while the effect registry and the
// device they were made with still exist (never at static destruction).
void ReleaseSetItemTable();
SetItemStepTable* TheSetItemTable();
SetItemStepTable& MakeSetItemTable();
