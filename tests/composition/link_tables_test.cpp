// Every table of upward links, walked through the one registry after the client's own install
// (no test doubles): each slot is filled by its owner or named below with its reason. And every
// table declared in src/ is in that registry: the declarations are found by what they hold
// (std::function members or function pointers), not by a list kept by hand.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ClientInstall.h"
#include "framework/LinkTables.h"
#include "windows/status/pets/InterPetStatus.h"

namespace {

// Slots the installed client leaves empty on purpose, by "Table.slot", each with its reason: the
// empty slot's fallback is the real behaviour.
const std::map<std::string, std::string>& DefaultsThatAreReal() {
    static const std::map<std::string, std::string> slots = {
        {"SceneLinkSet.setCurrentTerrain",
         "the world finds its terrain in the object table, no pointer is kept"},
        {"ManagerMessageLinks.keyDown", "the manager's own held-Ctrl flag answers without it"},
        {"PinokioWindowLinks.updateTrace",
         "the per-frame step trace is for tests; the client runs without it"},
        {"StripLinks.send", "the default is the game connection"},
        {"StripLinks.screenWidth", "the default is the shell's screen width"},
        {"StripLinks.text", "the default is the main text table"},
        {"PinokioFightLinks.bowRangeBonus",
         "no record the client receives carries a bow-range bonus, so none is added to the "
         "bow's 60"},
        {"ForceWarLinks.serverKind", "the loading screen's server kind answers"},
        {"NpcEffectLinks.orbRandom",
         "empty draws from the attachments' own generator, seeded once; the slot lets a test "
         "choose the numbers"},
        {"GroundItemLinks.send", "empty sends the pick-up request through the game connection"},
        {"MarriageLinks.screenSize", "empty reads the shell's screen size"},
        {"NpcOverlayLinks.now", "empty reads the system tick count"},
        {"PlayTimeLimitLinks.closeGame", "empty posts WM_CLOSE to the main window"},
        {"BloodBattleEntryLinks.zoneOffset", "empty takes the machine's own time zone"},
        {"QuickSlotLinkSet.skillSource",
         "empty builds the slot's technique from the martial-art table"},
    };
    return slots;
}

// Slots whose owner exists and that nothing fills yet, each with what is missing. Not an
// allowance: each is a fault the walk found, kept listed so that the rest of the walk holds,
// and the entry must go when the slot is filled.
const std::map<std::string, std::string>& NotWiredYet() {
    static const std::map<std::string, std::string> slots = {
    };
    return slots;
}

// Slots that no owner in this client fills, each with its reason.
const std::map<std::string, std::string>& SlotsWithoutOwner() {
    static const std::map<std::string, std::string> slots = {
        {"PinokioWindowLinks.miniMapPosition", "nothing calls it"},
        // The own character carries a GM flag and a type byte, but no message this client reads
        // names the bytes that set them: empty, they read as "no GM" and type 1.
        {"SlashCommandLinkSet.gm", "no message names the byte of the own GM flag"},
        {"SlashCommandLinkSet.ownType", "no message names the byte of the own type"},
        // The interface manager's charm states are read by the chat alone; nothing writes them.
        {"SlashCommandLinkSet.charmState", "nothing writes the interface manager's charm state"},
        {"SlashCommandLinkSet.extendedCharm", "nothing writes the extended charm state"},
    };
    return slots;
}

// Declarations that hold std::function members or function pointers and are no link table.
const std::map<std::string, std::string>& NotLinkTables() {
    static const std::map<std::string, std::string> types = {
        {"CFlag", "a flag model's own callback, set by whoever builds the flag"},
        {"Tassel", "a cloth model's own callback, set by whoever builds it"},
        {"CHandler", "a socket's packet callbacks, set by the connection that owns it"},
        {"MessageQueue", "the platform window's queue and its wake-up callbacks"},
        {"Job", "one transfer of the internet area with its completion callbacks"},
        {"TQPackManager", "the pack manager's own loader callback"},
        {"Engine", "the auto-play engine's own callbacks to the window that runs it"},
        {"PlasmaMarker", "an effect marker holding the plasma effect it draws"},
        {"PremiumServedWindow", "a part of PremiumCashLinkSet, walked with it"},
        {"NpcServiceOps", "each NPC service window's own operations, registered by the "
                          "service itself and walked by the NPC box's composition test"},
        {"LensFlareSources", "the flares' clocks: empty means the dispatcher's game clock and "
                             "the platform tick count, which the client uses"},
    };
    return types;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsWord(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The text with its comments blanked.
std::string WithoutComments(const std::string& s) {
    std::string out = s;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '\'' && !(i > 0 && IsWord(out[i - 1]))) {  // a character literal
            for (++i; i < out.size() && out[i] != '\'' && out[i] != '\n'; ++i)
                if (out[i] == '\\')
                    ++i;
        } else if (out[i] == '"') {  // a string literal: skip it whole
            for (++i; i < out.size() && out[i] != '"' && out[i] != '\n'; ++i)
                if (out[i] == '\\')
                    ++i;
        } else if (out[i] == '/' && out[i + 1] == '/') {
            while (i < out.size() && out[i] != '\n')
                out[i++] = ' ';
        } else if (out[i] == '/' && out[i + 1] == '*') {
            for (; i + 1 < out.size() && !(out[i] == '*' && out[i + 1] == '/'); ++i)
                if (out[i] != '\n')
                    out[i] = ' ';
            if (i + 1 < out.size())
                out[i] = out[i + 1] = ' ';
        }
    }
    return out;
}

// One member declaration of a body's own level: a std::function member, or a function
// pointer member "R (*name)(...)". Aliases, static members and functions taking them are none.
bool IsSlotDeclaration(std::string st) {
    for (const char* access : {"public:", "protected:", "private:"})
        for (size_t at; (at = st.find(access)) != std::string::npos;)
            st.erase(at, std::string(access).size());
    const size_t first = st.find_first_not_of(" \t\n");
    if (first == std::string::npos)
        return false;
    st = st.substr(first);
    for (const char* not_a_member : {"using ", "typedef ", "friend ", "static ", "template"})
        if (st.rfind(not_a_member, 0) == 0)
            return false;
    if (st.rfind("std::function<", 0) == 0)
        return true;
    const size_t p = st.find("(*");
    if (p == std::string::npos || st.find('(') < p)
        return false;
    size_t q = p + 2;
    while (q < st.size() && (IsWord(st[q]) || st[q] == ' '))
        ++q;
    return q < st.size() && st[q] == ')' && st.find('(', q) != std::string::npos;
}

// The struct and class bodies of a source text that hold, at their own level, a std::function
// member or a function pointer member: their names.
std::vector<std::string> SlotHolders(const std::string& raw) {
    const std::string s = WithoutComments(raw);
    std::vector<std::string> names;
    for (const char* keyword : {"struct", "class"}) {
        const std::string k = keyword;
        for (size_t at = s.find(k); at != std::string::npos; at = s.find(k, at + 1)) {
            if ((at > 0 && IsWord(s[at - 1])) || !std::isspace(static_cast<unsigned char>(s[at + k.size()])))
                continue;
            size_t i = at + k.size();
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
                ++i;
            const size_t nameStart = i;
            while (i < s.size() && IsWord(s[i]))
                ++i;
            const std::string name = s.substr(nameStart, i - nameStart);
            // The head up to its brace: a declaration or a use ends at ';', '(' or '>' first.
            size_t brace = i;
            while (brace < s.size() && s[brace] != '{' && s[brace] != ';' && s[brace] != '(' &&
                   s[brace] != ')' && s[brace] != '=')
                ++brace;
            if (name.empty() || brace >= s.size() || s[brace] != '{')
                continue;
            int depth = 1;
            std::string top;  // the body at its own level
            for (size_t j = brace + 1; j < s.size() && depth > 0; ++j) {
                if (s[j] == '{')
                    ++depth;
                else if (s[j] == '}')
                    --depth;
                else if (depth == 1)
                    top += s[j];
            }
            bool holds = false;
            std::stringstream statements(top);
            for (std::string st; !holds && std::getline(statements, st, ';');)
                holds = IsSlotDeclaration(st);
            if (holds)
                names.push_back(name);
        }
    }
    return names;
}

// The names registered in the source text: CLIENT_LINK_TABLE(Name, ...) and
// linktables::Register({"Name", ...}).
std::vector<std::string> RegisteredIn(const std::string& raw) {
    const std::string s = WithoutComments(raw);
    std::vector<std::string> names;
    for (const std::string opener : {"CLIENT_LINK_TABLE(", "linktables::Register({\""}) {
        for (size_t at = s.find(opener); at != std::string::npos; at = s.find(opener, at + 1)) {
            if (at > 0 && IsWord(s[at - 1]))
                continue;
            size_t i = at + opener.size();
            while (i < s.size() && s[i] == ' ')
                ++i;
            const size_t start = i;
            while (i < s.size() && IsWord(s[i]))
                ++i;
            if (i > start && s.compare(start, i - start, "Type") != 0)
                names.push_back(s.substr(start, i - start));
        }
    }
    return names;
}

struct SourceTree {
    std::map<std::string, std::string> declared;  // name -> file
    std::set<std::string> registered;
};

SourceTree ScanSources(const std::filesystem::path& src) {
    SourceTree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        const std::string text = ReadFile(entry.path());
        if (entry.path().filename() == "LinkTables.h")
            continue;  // the registry itself
        for (const std::string& name : SlotHolders(text))
            tree.declared.emplace(name, std::filesystem::relative(entry.path(), src).string());
        for (const std::string& name : RegisteredIn(text))
            tree.registered.insert(name);
    }
    return tree;
}

std::filesystem::path SourceDir() {
    return std::filesystem::path(CLIENT_SOURCE_DIR) / "src";
}

// The finder itself, on small texts: what it must take for a table and what it must leave.
TEST(LinkTableDeclarations, TheFinderTakesSlotHoldersAndLeavesTheRest) {
    const struct {
        const char* text;
        std::vector<std::string> found;
    } cases[] = {
        {"struct A { std::function<void()> f; };", {"A"}},
        {"struct B {\n  int (*count)(int) = nullptr;\n};", {"B"}},
        {"class C final : public D { std::function<int(int)> g; };", {"C"}},
        {"struct E { int x; void F(); };", {}},
        {"struct G { void H() { std::function<void()> local; } };", {}},  // inside a body
        {"struct I { // std::function<void()> f;\n int x; };", {}},       // a comment
        {"struct J; void K(struct L* l);", {}},
        {"struct M { int (*Table())[4]; };", {}},  // a function returning a pointer to an array
        {"class N { using F = std::function<void()>; void Add(std::function<void()> f); "
         "std::vector<std::function<void()>> calls_; };",
         {}},
        {"struct O { static std::function<void()> hook; };", {}},
        {"struct P {\npublic:\n  std::function<void()> done, failed;\n};", {"P"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SlotHolders(c.text), c.found) << c.text;
    EXPECT_EQ(RegisteredIn("CLIENT_LINK_TABLE(A, Links(), f);\n"
                           "const bool x = linktables::Register({\"B\", &Walk});"),
              (std::vector<std::string>{"A", "B"}));
}

// A table declared in src/ and not registered is never walked: it fails here by its name.
TEST(LinkTableDeclarations, EveryTableDeclaredInTheSourcesIsRegistered) {
    const SourceTree tree = ScanSources(SourceDir());
    ASSERT_GT(tree.declared.size(), 50u) << "cannot read " << SourceDir();
    for (const auto& [name, file] : tree.declared) {
        if (NotLinkTables().count(name))
            continue;
        EXPECT_TRUE(tree.registered.count(name))
            << name << " (" << file << ") holds upward links and is not registered: declare it "
            << "with CLIENT_LINK_TABLE beside its accessor";
    }
    for (const auto& [name, why] : NotLinkTables())
        EXPECT_TRUE(tree.declared.count(name) && !tree.registered.count(name))
            << name << " is named no link table (" << why << ") but is gone or registered";
}

class LinkTableWalk : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallClientLayers(); }
};

// Each table registered in the sources is in the client's registry: its owner's file is linked.
TEST_F(LinkTableWalk, EveryRegisteredTableIsInTheClient) {
    const SourceTree tree = ScanSources(SourceDir());
    std::set<std::string> linked;
    for (const linktables::Table& t : linktables::Tables())
        EXPECT_TRUE(linked.insert(t.name).second) << t.name << " is registered twice";
    for (const std::string& name : tree.registered)
        EXPECT_TRUE(linked.count(name)) << name << " is registered in src/ but not in the client";
}

// The walk: every slot of every table is filled, or named with its reason.
TEST_F(LinkTableWalk, EverySlotIsFilledOrNamedWithItsReason) {
    std::set<std::string> seen;
    size_t slots = 0;
    for (const linktables::Table& t : linktables::Tables()) {
        for (const linktables::Slot& s : t.walk()) {
            ++slots;
            const std::string key = std::string(t.name) + "." + s.name;
            seen.insert(key);
            const bool real = DefaultsThatAreReal().count(key) > 0;
            const bool ownerless = SlotsWithoutOwner().count(key) > 0;
            const bool waiting = NotWiredYet().count(key) > 0;
            if (real || ownerless || waiting)
                EXPECT_FALSE(s.filled) << key << " is filled now: take it off its list";
            else
                EXPECT_TRUE(s.filled) << key << " is empty although its owner is linked";
        }
    }
    EXPECT_GT(slots, 500u);
    for (const auto* list : {&DefaultsThatAreReal(), &SlotsWithoutOwner(), &NotWiredYet()})
        for (const auto& [key, why] : *list) {
            EXPECT_TRUE(seen.count(key)) << key << " is named (" << why << ") but no such slot";
            EXPECT_FALSE(why.empty()) << key;
        }
}

// Emptying a slot again is seen by the walk: the registry reads the installed table itself.
TEST_F(LinkTableWalk, AnEmptiedSlotIsSeen) {
    PetStatusLinkSet& links = PetStatusLinks();
    const auto kept = links.personalShopBusy;
    ASSERT_TRUE(kept) << "the pet status window's personal-shop question is not installed";
    links.personalShopBusy = nullptr;
    bool seenEmpty = false;
    for (const linktables::Table& t : linktables::Tables())
        if (std::string(t.name) == "PetStatusLinkSet")
            for (const linktables::Slot& s : t.walk())
                seenEmpty |= s.name == "personalShopBusy" && !s.filled;
    links.personalShopBusy = kept;
    EXPECT_TRUE(seenEmpty);
}

}  // namespace
