/*
 * Picks the effect for a worn item set. The XML text is parsed into sets of step effects and item
 * rows, and LoadText loads an effect for each named step and files the set under its key.
 * CreateSetItemEffect compares the equipment with the rows, turns the best match into a step and
 * returns a clone of that step's effect, while the table keeps the loaded one. One table is shared
 * through MakeSetItemTable, TheSetItemTable and ReleaseSetItemTable.
 */
#include "effect/SetItemEffects.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <string>

#include "effect/CFXManager.h"
#include "framework/Log.h"
#include "framework/XmlText.h"
#include "platform/fs/FileSystem.h"

namespace {

// The item record paired with each row column.
constexpr int kColumnRecord[kSetItemColumns] = {3, 5, 0, 1, 2, 4};
constexpr int kItemNumberOffset = 8;
constexpr int64_t kUpgradedOffset = 20000;

// A missing element, an empty one or text that does not start with a number gives 0.
int32_t TextNumber(const TiXmlElement* e) {
    const char* t = e ? e->GetText() : nullptr;
    return t ? static_cast<int32_t>(std::strtol(t, nullptr, 10)) : 0;
}

// Up to six numbers, each ended by a comma; whatever follows the last comma is not read.
std::array<int64_t, kSetItemColumns> ReadRow(const char* text) {
    std::array<int64_t, kSetItemColumns> row{};
    const char* p = text;
    for (int c = 0; c < kSetItemColumns; ++c) {
        // The last number needs its comma too: "5,6,7" gives 5, 6 and four zeros, and "5,,7,"
        // gives 5, 0, 7. Zero later means an empty column.
        const char* comma = std::strchr(p, ',');
        if (!comma)
            break;
        row[static_cast<size_t>(c)] = std::strtoll(std::string(p, comma).c_str(), nullptr, 10);
        p = comma + 1;
    }
    return row;
}

CFXManager* DefaultLoad(const std::string& path) {
    auto* fx = new CFXManager;
    if (!fx->LoadFile(path.c_str())) {
        fx->Release();
        delete fx;
        return nullptr;
    }
    return fx;
}

}  // namespace

// The output is cleared first, so it is empty after a false return. Every child of the root is
// read as a set, whatever its tag; without an EnumUID its key is 0.
bool ParseSetItemXml(std::string_view text, std::vector<SetItemSet>& out) {
    out.clear();
    TiXmlDocument doc;
    const TiXmlElement* root = ParseXmlRoot(doc, text);
    if (!root)
        return false;
    for (const TiXmlElement* s = root->FirstChildElement(); s; s = s->NextSiblingElement()) {
        SetItemSet set;
        set.key = TextNumber(s->FirstChildElement("EnumUID"));
        int32_t steps = TextNumber(s->FirstChildElement("Step_Count"));
        // The entry holds ten steps and fifty rows: the surplus is cut, and the best step is
        // later checked against the kept count, so no step past the end is ever looked up.
        if (steps > kSetItemMaxSteps) {
            LogLine("set item %d : %d steps cut to %d", static_cast<int>(set.key),
                    static_cast<int>(steps), kSetItemMaxSteps);
            steps = kSetItemMaxSteps;
        }
        set.stepCount = steps < 0 ? 0 : steps;
        // The order matters: index 0 is what faction 1 gets later and index 1 what faction 2 gets.
        const char* series[2] = {"JungPa_Effect", "SaPa_Effect"};
        for (int f = 0; f < 2; ++f) {
            const TiXmlElement* e = s->FirstChildElement(series[f]);
            // Counts from 1 up to the kept step count: with a count of 3 the fourth child is not
            // read.
            int n = 1;
            for (const TiXmlElement* c = e ? e->FirstChildElement() : nullptr;
                 c && n <= set.stepCount; c = c->NextSiblingElement(), ++n) {
                const char* t = c->GetText();
                // An empty step is stored as an empty string, so the steps after it keep their
                // index.
                set.steps[f].push_back(t ? t : "");
            }
        }
        bool cut = false;
        if (const TiXmlElement* items = s->FirstChildElement("Item"))
            for (const TiXmlElement* c = items->FirstChildElement(); c;
                 c = c->NextSiblingElement()) {
                const char* t = c->GetText();
                if (!t || !*t)
                    continue;
                // Tested after blank rows are skipped, so these do not use up the limit, and a set
                // with exactly the maximum of filled rows is not reported as cut.
                if (set.rows.size() >= static_cast<size_t>(kSetItemMaxRows)) {
                    cut = true;
                    break;
                }
                set.rows.push_back(ReadRow(t));
            }
        if (cut)
            LogLine("set item %d : rows cut to %d", static_cast<int>(set.key), kSetItemMaxRows);
        out.push_back(std::move(set));
    }
    return true;
}

// Writes the layout ParseSetItemXml reads. Every number gets a comma, the last one too, because
// ReadRow drops a number without one.
std::string WriteSetItemXml(const std::vector<SetItemSet>& sets) {
    std::string x = "<?xml version=\"1.0\" ?>\n<SetItemByStep>\n";
    for (const SetItemSet& s : sets) {
        x += "  <Set>\n    <EnumUID>" + std::to_string(s.key) + "</EnumUID>\n    <Step_Count>" +
             std::to_string(s.stepCount) + "</Step_Count>\n";
        const char* series[2] = {"JungPa_Effect", "SaPa_Effect"};
        for (int f = 0; f < 2; ++f) {
            x += std::string("    <") + series[f] + ">\n";
            for (const std::string& step : s.steps[f])
                x += "      <Step>" + step + "</Step>\n";
            x += std::string("    </") + series[f] + ">\n";
        }
        x += "    <Item>\n";
        for (const auto& row : s.rows) {
            x += "      <Row>";
            for (int64_t v : row)
                x += std::to_string(v) + ",";
            x += "</Row>\n";
        }
        x += "    </Item>\n  </Set>\n";
    }
    return x + "</SetItemByStep>\n";
}

// The step is one less than the matching columns of the best row. With the row 100,200,300,0,0,0,
// and 100, 20200 and 999 worn in the first three columns, 100 matches, 20200 matches as 200 +
// 20000 and 999 does not: two matches, step 1. A single match gives 0, no step.
int SetItemBestStep(const SetItemSet& set, const uint8_t* equipment, size_t size) {
    if (!equipment)
        return 0;
    int64_t worn[kSetItemColumns] = {};
    for (int c = 0; c < kSetItemColumns; ++c) {
        const size_t at = static_cast<size_t>(kColumnRecord[c]) * kSetItemRecordSize +
                          kItemNumberOffset;
        // A record that does not fit wholly in the buffer leaves its column at 0. The bytes are
        // copied because the number need not be aligned there.
        if (at + sizeof(int64_t) <= size)
            std::memcpy(&worn[c], equipment + at, sizeof(int64_t));
    }
    int best = 0;
    for (const auto& row : set.rows) {
        int matches = 0;
        for (int c = 0; c < kSetItemColumns; ++c) {
            const int64_t v = row[static_cast<size_t>(c)];
            // A column the row leaves empty matches nothing: an empty slot is not a piece.
            if (v == 0)
                continue;
            // A row's value comes from the file: far up it has no upgraded form to compare.
            const bool upgradable = v <= std::numeric_limits<int64_t>::max() - kUpgradedOffset;
            if (worn[c] == v || (upgradable && worn[c] == v + kUpgradedOffset))
                ++matches;
        }
        // Rows are judged one by one and matches from different rows are not added up. Starting
        // best at 0 keeps out the -1 of a row without matches.
        best = std::max(best, matches - 1);
    }
    return best;
}

// An empty function is replaced by the default one. A null file name gives an empty table to be
// filled by LoadText; a file that cannot be read is logged and leaves the table empty as well.
SetItemStepTable::SetItemStepTable(const char* fileName, Loader load, Cloner clone,
                                   Releaser release)
    : load_(load ? std::move(load) : Loader(DefaultLoad)),
      clone_(clone ? std::move(clone) : Cloner([](CFXManager* fx) { return fx->Clone(); })),
      release_(release ? std::move(release) : Releaser([](CFXManager* fx) {
          fx->Release();
          delete fx;
      })) {
    if (!fileName)
        return;
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(fileName, bytes)) {
        LogLine("%s", kSetItemWarning);
        return;
    }
    LoadText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

SetItemStepTable::~SetItemStepTable() {
    Clear();
}

// The entries hold plain pointers, so each effect must pass through release_ before the map is
// emptied.
void SetItemStepTable::Clear() {
    for (auto& [key, e] : entries_)
        for (auto& series : e->steps)
            for (CFXManager*& fx : series)
                if (fx) {
                    release_(fx);
                    fx = nullptr;
                }
    entries_.clear();
}

bool SetItemStepTable::LoadText(std::string_view text) {
    // The old table goes before the new text is parsed, so a text that fails leaves an empty table
    // and not the previous one.
    Clear();
    std::vector<SetItemSet> sets;
    if (!ParseSetItemXml(text, sets)) {
        LogLine("%s", kSetItemWarning);
        return false;
    }
    for (SetItemSet& s : sets) {
        auto e = std::make_unique<SetItemEntry>();
        // Must run before the set is moved into the entry, as it reads the names from s. A step
        // without a name keeps a null effect.
        for (int f = 0; f < 2; ++f)
            for (size_t n = 0; n < s.steps[f].size() && n < kSetItemMaxSteps; ++n)
                if (!s.steps[f][n].empty())
                    e->steps[f][n] = load_("..\\datas\\FX\\" + s.steps[f][n]);
        e->set = std::move(s);
        // Read from the entry because s has been moved from.
        const int32_t key = e->set.key;
        // A key given twice keeps its first set; the later one's effects are freed with it.
        if (entries_.count(key)) {
            for (auto& series : e->steps)
                for (CFXManager* fx : series)
                    if (fx)
                        release_(fx);
            continue;
        }
        entries_.emplace(key, std::move(e));
    }
    return true;
}

const SetItemEntry* SetItemStepTable::Find(int32_t key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second.get();
}

CFXManager* SetItemStepTable::CreateSetItemEffect(int32_t key, const uint8_t* equipment,
                                                  size_t size, int faction) const {
    const SetItemEntry* e = Find(key);
    if (!e || (faction != 1 && faction != 2))
        return nullptr;
    const int best = SetItemBestStep(e->set, equipment, size);
    // A best step above the set's count gives no effect instead of the highest one: six matches
    // make step 5, which a set of three steps answers with null.
    if (best < 1 || best > e->set.stepCount || best > kSetItemMaxSteps)
        return nullptr;
    // Both indexes start at 0: faction 2 at step 3 reads steps[1][2]. The effect is null when the
    // step had no name or its file did not load.
    CFXManager* fx = e->steps[faction - 1][best - 1];
    return fx ? clone_(fx) : nullptr;
}

namespace {
std::unique_ptr<SetItemStepTable> g_table;
}

// Null until MakeSetItemTable has run, and again after ReleaseSetItemTable.
SetItemStepTable* TheSetItemTable() {
    return g_table.get();
}

// The file is read only when there is no table yet. A table left empty by a failed read is
// returned as it is; reading again takes ReleaseSetItemTable first.
SetItemStepTable& MakeSetItemTable() {
    if (!g_table)
        g_table = std::make_unique<SetItemStepTable>(kSetItemFile);
    return *g_table;
}

// Frees the loaded effects through the table's destructor; references from MakeSetItemTable and
// entries from Find end here.
void ReleaseSetItemTable() {
    g_table.reset();
}
