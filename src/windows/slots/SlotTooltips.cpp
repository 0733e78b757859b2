/*
 * Turns a hovered slot object into coloured text lines and puts them on screen beside its icon.
 * Each Show function first checks the hover and the own character's object, then has a line
 * builder collect text in a Lines object, and sizes a box from the longest line and the line
 * count. Three of them place that box with a helper and pass it to the shared renderer through
 * HandOver; the martial-art one draws its box and text directly. The builders only read the
 * object, the own character, the pet and the text tables, so the lines are rebuilt on each call.
 */
#include "windows/slots/SlotTooltips.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "ui/ToolTipRender.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemTooltip.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"

namespace {

constexpr uint32_t kPlain = 0xFFEBEBFFu;
constexpr uint32_t kRed = 0xFFFF0505u;
constexpr uint32_t kTechniqueBlue = 0xFF3455FFu;
constexpr uint32_t kQuickYellow = 0xFFFFFF00u;
constexpr int kLineSize = 128;
constexpr int kQuickLineSize = 256;

// Collects the lines of one tooltip. The width counts the terminating zero and must not exceed
// kQuickLineSize, the size of the stack buffers below; a width of 128 keeps at most 127 characters
// of a line.
class Lines {
public:
    explicit Lines(int width) : width_(width) {}
    // The attribute counts the hidden this pointer as argument 1, so the format is 3 and its
    // values start at 4.
    void Add(uint32_t colour, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        char line[kQuickLineSize];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, static_cast<size_t>(width_), format, args);
        va_end(args);
        lines_.push_back({line, colour});
    }
    // A format of the text table or a record, checked against the numbers it takes.
    void AddFormat(uint32_t colour, const char* format, std::initializer_list<TraceArg> args) {
        char line[kQuickLineSize];
        FormatTraceText(format, args.begin(), args.size(), line, static_cast<size_t>(width_));
        lines_.push_back({line, colour});
    }
    // The text cut at every '^' into lines.
    void AddSplit(const char* text, uint32_t colour = kPlain) {
        if (!text || !text[0])
            return;
        const char* at = text;
        while (true) {
            // Empty pieces are kept: "a^^b" gives "a", an empty line and "b", and a '^' at the end
            // adds an empty last line.
            const char* caret = std::strchr(at, '^');
            size_t len = caret ? static_cast<size_t>(caret - at) : std::strlen(at);
            if (len > static_cast<size_t>(width_ - 1))
                len = static_cast<size_t>(width_ - 1);
            lines_.push_back({std::string(at, len), colour});
            if (!caret)
                return;
            at = caret + 1;
        }
    }
    std::vector<SlotTipLine>& Get() { return lines_; }

private:
    int width_;
    std::vector<SlotTipLine> lines_;
};

// Value A and value S of the own status record (the propensity; S may be negative).
int32_t ValueA() {
    return OwnCharacterInfo().propensity;
}
int32_t ValueS() {
    return OwnCharacterInfo().propensity;
}

// Decides whose level and grade a technique's requirements are compared with: the own character's
// when true, the pet's when false.
bool JobRule(int job) {
    return job < 6 || job == 11 || job == 12;
}

// The entry name of a technique id in the whole martial-art table (at most 24 characters).
bool TechniqueName(int32_t id, std::string* name) {
    for (const MugongRecord& art : GameData().mugongs)
        for (int i = 0; i < kMugongRecordTechniques; ++i) {
            // Technique entries start at byte 336 of the record and are 400 bytes apart, so the
            // third one is at 1136. The id comes first and the name follows 4 bytes later.
            const size_t e = 336 + 400 * static_cast<size_t>(i);
            // Id 0 is refused, so an unset link cannot match an entry whose id is also 0.
            if (id != 0 && art.I32(e) == id) {
                *name = std::string(art.Text(e + 4, 64)).substr(0, 24);
                return true;
            }
        }
    return false;
}

bool OwnObjectExists() {
    const auto& own = InterfaceWorld().ownId;
    // The ownId callback may be unset, so it is tested before it is called.
    return own && FindObjectById(own()) != nullptr;
}

bool IconHovered(const SlotObject& o) {
    int left, top, right, bottom;
    o.Rect(&left, &top, &right, &bottom);
    return CursorInRect(left, top, o.width, o.height);
}

// Counts bytes, not glyphs; the box widths are 7 pixels for each byte of the longest line.
size_t Longest(const std::vector<SlotTipLine>& lines) {
    size_t n = 0;
    for (const SlotTipLine& l : lines)
        n = l.text.size() > n ? l.text.size() : n;
    return n;
}

void HandOver(const std::vector<SlotTipLine>& lines, const SlotTipBox& box) {
    CToolTipRender* renderer = ToolTipRenderer();
    if (!renderer || lines.empty())
        return;
    std::unique_ptr<ToolTipRow[]> rows(new ToolTipRow[lines.size()]);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::snprintf(rows[i].text, sizeof rows[i].text, "%s", lines[i].text.c_str());
        rows[i].color = lines[i].colour;
    }
    // The renderer is given the line count less one: five lines pass 4. The early return for an
    // empty list keeps this from becoming -1.
    renderer->SetToolTip(box.x, box.y, box.width, box.height, static_cast<int>(lines.size()) - 1,
                         rows.get(), true);
}

}  // namespace

TechniqueGroupTables& OwnTechniqueTables() {
    static TechniqueGroupTables tables;
    return tables;
}

// The steps are -1 for 5, -2 to -4 for 10, -5 to -7 for 15, -8 and -9 for 20, and anything lower
// for 30.
int NegativeValuePenalty(int32_t s) {
    if (s >= 0)
        return 0;
    if (s == -1)
        return 5;
    if (s >= -4)
        return 10;
    if (s >= -7)
        return 15;
    if (s >= -9)
        return 20;
    return 30;
}

// Adds the lines from top to bottom in display order, so moving a block moves its text in the
// tooltip. The current level comes first, then the requirements, the combination lines, the
// description and the class text, and last the preview of the next level.
std::vector<SlotTipLine> TechniqueTooltipLines(const ChosicClass& t) {
    Lines out(kLineSize);
    const CharacterInfo& own = OwnCharacterInfo();
    const PetInfo& pet = OwnPetInfo();
    const int32_t a = ValueA(), s = ValueS();
    const int p = NegativeValuePenalty(s);
    const bool code = IsChosicCode(static_cast<int64_t>(t.itemId));
    const bool rule = JobRule(t.requiredJob);
    const bool plainClass = t.techniqueClass == 0 || t.techniqueClass == 1;
    const int level = t.level;
    if (code)
        out.AddFormat(kPlain, MainText(3294), {TraceArg(level)});
    const uint32_t nameColour = !plainClass && rule ? kRed : kPlain;
    if (code)
        out.Add(nameColour, "%s %s", t.parentName, t.name);
    else
        out.Add(nameColour, "%s", t.name);
    out.Add(kPlain, " ");
    if (t.valueC != 0) {
        // A learned technique shows valueC reduced by the penalty: with valueC 250 and s at -3, p
        // is 10 and the line shows 225. The product is taken in 64 bits so that a large value does
        // not overflow.
        if (level > 0 && s < 0)
            out.Add(kRed, "%s %d", MainText(352),
                    static_cast<int>((100 - p) * static_cast<int64_t>(t.valueC) / 100));
        else
            out.Add(kPlain, "%s %d", MainText(352), t.valueC);
    }
    if (t.valueB != 0 && plainClass)
        out.Add(kPlain, "%s: %d", MainText(353), t.valueB);
    if (t.available == 0) {
        if (t.valueA != 0 && level == 0 && t.ListId() != 156)
            out.Add(a < t.valueA ? kRed : kPlain, "%s: %d", MainText(354), t.valueA);
    } else if (g_pIFManager && g_pIFManager->Window(InterfaceWindowSlot::kInterMugong) &&
               g_pIFManager->Query(InterfaceWindowSlot::kInterMugong,
                                   InterfaceQuery::kServiceMode) != -1) {
        out.Add(kPlain, "%s: %d", MainText(998), t.valueA);
    }
    const int comparedLevel = rule ? own.level : pet.level;
    const int comparedGrade = rule ? own.grade : pet.kind2;
    if (t.requiredLevel > 1)
        out.Add(comparedLevel < t.requiredLevel ? kRed : kPlain, "%s: %d", MainText(355),
                t.requiredLevel);
    // Red needs both an unavailable technique and too low a grade, unlike the level line above,
    // which turns red on the level alone.
    if (t.requiredGrade != 0 && std::strcmp(t.name, MainText(1847)) != 0)
        out.Add(t.available == 0 && comparedGrade < t.requiredGrade ? kRed : kPlain, "%s: %s",
                MainText(356), t.RequiredTitle());
    if (t.requiredGrade >= 6 && t.linked[0] > 0) {
        const TechniqueGroupTables& g = OwnTechniqueTables();
        const int slot = t.SlotIndex();
        for (int i = 0; i < 4; ++i) {
            std::string name;
            if (!TechniqueName(t.linked[i], &name))
                continue;
            // Picks the bonus entry from the link's position and the slot's column: link 2 in slot
            // 4 gives 1 + 6 + 0 = 7. The largest result is 11. Only the first link with a known
            // name gets a line.
            const int k = 1 + 3 * i + (slot % 3 == 1 ? 0 : 1);
            out.Add(kPlain, "%s + %d", name.c_str(), k < 16 ? g.B[k] : 0);
            break;
        }
        const int sIndex = slot < 64 ? slot : 63;
        // Slots come in rows of three, so slots 0 to 2 are 'A' and 12 to 14 are 'E'. Row 'A' and
        // rows past 'E' leave m at 0 and add no line.
        const char letter = static_cast<char>('A' + slot / 3);
        const int r = slot % 3;
        int64_t m = 0;
        switch (letter) {
            case 'B': m = 10 * int64_t{g.W[sIndex]}; break;
            case 'C': m = 15 * int64_t{g.W[sIndex]} + 10 * int64_t{g.V[sIndex]}; break;
            case 'D':
                m = 15 * int64_t{g.V[sIndex]} + 10 * int64_t{g.U[sIndex]} + 20 * int64_t{g.W[sIndex]};
                break;
            case 'E':
                m = 15 * int64_t{g.U[sIndex]} + 30 * int64_t{g.W[sIndex]} +
                    10 * int64_t{g.T[sIndex]} + 20 * int64_t{g.V[sIndex]};
                break;
            default: break;
        }
        if (m > 0) {
            // Job 4 gets half in the third column. Slot 8 is row 'C', column 2: with W 4 and V 2,
            // m is 60 + 20 = 80, halved to 40, and a valueC of 100 makes the line show 140.
            if (own.job == 4 && r == 2 && letter != 'A')
                m /= 2;
            out.Add(kPlain, "%s %d", MainText(3296), static_cast<int>(m + t.valueC));
        }
    }
    if (t.Description()[0]) {
        out.Add(kPlain, " ");
        out.AddSplit(t.Description());
    }
    switch (t.techniqueClass) {
        case 2:
        case 3: out.Add(kPlain, "%s", MainText(999)); break;
        case 4: out.Add(kRed, "%s", MainText(1000)); break;
        case 1:
            out.Add(kPlain, "%s", MainText(1001));
            // The number is the combo's fixed position, so with only the first and third set the
            // lines read 1 and 3.
            for (int i = 1; i <= 3; ++i)
                if (t.comboSet[i - 1] && t.comboName[i - 1][0])
                    out.Add(kPlain, "%d: %s", i, t.comboName[i - 1]);
            out.Add(kPlain, " ");
            out.Add(kPlain, "%s", MainText(1002));
            break;
        default: break;
    }
    if (level > 0 && s < 0)
        out.AddFormat(kRed, MainText(3307), {TraceArg(p)});
    // The preview needs a next level, so it appears for levels 1 to 9 and not for an unlearned
    // technique or at level 10.
    if (level > 0 && level < 10) {
        out.Add(kPlain, " ");
        out.Add(kTechniqueBlue, "=== %s %s ===", MainText(358), MainText(355));
        out.AddFormat(kTechniqueBlue, MainText(3294), {TraceArg(level + 1)});
        if (t.valueC != 0 || t.perLevelC != 0) {
            const int32_t id = static_cast<int32_t>(t.itemId);
            // For these six ids the preview shows valueC unchanged; for others a valueC of 200
            // with perLevelC 15 shows 215.
            const bool formula = id == 830102 || id == 830202 || id == 830302 || id == 840102 ||
                                 id == 840202 || id == 840302;
            out.Add(kTechniqueBlue, "%s %d", MainText(352),
                    formula ? t.valueC : t.valueC + t.perLevelC);
        }
        if (t.valueB != 0 && plainClass)
            out.Add(kTechniqueBlue, "%s: %d", MainText(353), t.valueB + t.perLevelB);
        if (t.valueA != 0)
            out.Add(a < t.valueA ? kRed : kTechniqueBlue, "%s: %d", MainText(354), t.valueA);
        if (t.valueK != 0)
            out.Add(s < t.valueK ? kRed : kTechniqueBlue, "%s : %d", MainText(3297), t.valueK);
    }
    if (t.ListId() == 156)
        out.AddSplit(MainText(t.available == 1 ? 4217 : 4218));
    // Get returns a reference to a member, which would be copied on return without the move; the
    // local Lines object is not used afterwards.
    return std::move(out.Get());
}

std::vector<SlotTipLine> SkillTooltipLines(const SkillClass& k) {
    Lines out(kLineSize);
    out.Add(kPlain, "%s", k.name);
    if (k.itemId != 0)
        out.AddSplit(k.Description());
    const int level = k.SkillLevel();
    if (k.available && level != 0) {
        out.Add(kPlain, " ");
        out.Add(kPlain, "%s %d", MainText(357), level);
        bool any = false;
        // Writes the effect lines for a given level and sets any when there is at least one. With
        // base 10 and increment 2.5, level 3 shows 17.5 and the preview 20.0.
        auto effects = [&](int at) {
            for (int i = 0; i < kSkillEffects; ++i)
                if (k.effectName[i][0]) {
                    any = true;
                    out.Add(kPlain, "%s %.1f%s", k.effectName[i],
                            static_cast<double>(k.effectBase[i] + k.effectInc[i] * at),
                            k.effectUnit[i]);
                }
        };
        effects(level);
        // This test must follow the first effects call, which sets the flag; a skill without named
        // effects gets no preview heading.
        if (any) {
            out.Add(kPlain, " ");
            out.Add(kPlain, "- %s -", MainText(358));
            effects(level + 1);
        }
    }
    return std::move(out.Get());
}

std::vector<SlotTipLine> MugongTooltipLines(const MugongClass& art) {
    Lines out(kLineSize);
    out.Add(kPlain, "%s", art.name);
    // Added as a single line: a '^' in this text does not split it, unlike in the other tooltips.
    if (art.Description()[0])
        out.Add(kPlain, "%s", art.Description());
    return std::move(out.Get());
}

std::vector<SlotTipLine> QuickTooltipLines(const QuickClass& q) {
    Lines out(kQuickLineSize);
    out.Add(kPlain, "%s", q.name);
    if (q.hasSetText)
        out.Add(kPlain, "%s %s", q.setText1, q.setText2);
    if (q.itemId >= 1000000321 && q.itemId <= 1000000328 && q.ListId() != 7) {
        out.Add(kPlain, "%s : [ %s ]", MainText(3137),
                MainText(static_cast<uint32_t>(GaugeTierText(q.options[0].amount))));
        out.Add(kPlain, "%d  /  %d", q.options[2].amount, q.options[1].amount);
    }
    out.AddSplit(q.Description());
    // The time line is left out when the text already has more than 15 lines, so it can bring the
    // total to 16 at most.
    if (out.Get().size() <= 15) {
        if (q.entryKind != 0) {
            // The remaining time is in milliseconds: 125000 shows as 2:05.
            out.Add(kQuickYellow, "%s : %2d:%02d", MainText(1754),
                    static_cast<int>(q.coolRemaining / 60000),
                    static_cast<int>((q.coolRemaining / 1000) % 60));
        } else if (q.buffEntry && q.itemId != 1008000142 && q.itemId != 1000000704) {
            const uint64_t seconds = q.coolRemaining / 1000;
            // 3725 seconds show as 1 and 02, the leftover seconds being dropped. Below one minute
            // a fixed text replaces the number.
            if (seconds >= 3600)
                out.Add(kQuickYellow, "%s %2d%s %02d%s", MainText(3169),
                        static_cast<int>(seconds / 3600), MainText(3170),
                        static_cast<int>((seconds % 3600) / 60), MainText(3171));
            else if (seconds >= 60)
                out.Add(kQuickYellow, "%s %2d%s", MainText(3169), static_cast<int>(seconds / 60),
                        MainText(3171));
            else
                out.Add(kQuickYellow, "%s %s", MainText(3169), MainText(3173));
        }
    }
    return std::move(out.Get());
}

SlotTipBox PlaceAboveIcon(const std::vector<SlotTipLine>& lines, int x, int y, int screenW,
                          bool keepLeft) {
    SlotTipBox b;
    b.width = 7 * static_cast<int>(Longest(lines));
    b.height = 15 * static_cast<int>(lines.size());
    b.x = x;
    // Keeps 4 pixels free at the right edge: x 780 with width 70 on an 800 pixel screen moves to
    // 726.
    if (b.x + b.width + 4 >= screenW)
        b.x = screenW - b.width - 4;
    // Runs after the right-edge shift, so with keepLeft a box wider than the screen starts at 4
    // and runs off the right side.
    if (keepLeft && b.x < 4)
        b.x = 4;
    // The box ends 5 pixels above the icon: three lines at y 100 start at 50. Near the top, at y
    // 30, the result would be -20 and becomes 6.
    b.y = y - b.height - 5;
    if (b.y < 6)
        b.y = 6;
    return b;
}

// Starts 32 pixels right of the object's left edge whatever the icon's width, level with its top,
// and then shifts back from the right and bottom edges. At y 580 with height 45 on a 600 pixel
// screen, the top moves to 551.
SlotTipBox PlaceRightOfIcon(const std::vector<SlotTipLine>& lines, int x, int y, int screenW,
                            int screenH) {
    SlotTipBox b;
    b.width = 7 * static_cast<int>(Longest(lines));
    b.height = 15 * static_cast<int>(lines.size());
    b.x = x + 32;
    b.y = y;
    if (b.x + b.width + 4 >= screenW)
        b.x = screenW - b.width - 4;
    if (b.y + b.height + 4 >= screenH)
        b.y = screenH - b.height - 4;
    return b;
}

void ShowTechniqueTooltip(const ChosicClass& t) {
    if (t.itemId == 0 || !IconHovered(t) || !OwnObjectExists())
        return;
    const std::vector<SlotTipLine> lines = TechniqueTooltipLines(t);
    HandOver(lines, PlaceAboveIcon(lines, t.ScreenX(), t.ScreenY(), UiShell().ScreenWidth(), false));
}

void ShowSkillTooltip(const SkillClass& k) {
    if (k.itemId == 0 || !IconHovered(k) || !OwnObjectExists())
        return;
    const std::vector<SlotTipLine> lines = SkillTooltipLines(k);
    HandOver(lines, PlaceAboveIcon(lines, k.ScreenX(), k.ScreenY(), UiShell().ScreenWidth(), true));
}

void ShowQuickTooltip(const QuickClass& q) {
    // The id is not tested here, so an entry with id 0 gets a tooltip too.
    if (!IconHovered(q) || !OwnObjectExists())
        return;
    const std::vector<SlotTipLine> lines = QuickTooltipLines(q);
    HandOver(lines, PlaceRightOfIcon(lines, q.ScreenX(), q.ScreenY(), UiShell().ScreenWidth(),
                                     UiShell().ScreenHeight()));
}

void ShowMugongTooltip(const MugongClass& art) {
    if (art.itemId == 0 || !IconHovered(art) || !OwnObjectExists())
        return;
    const std::vector<SlotTipLine> lines = MugongTooltipLines(art);
    const int w = 7 * static_cast<int>(Longest(lines));
    const int h = 15 * static_cast<int>(lines.size());
    const int sw = UiShell().ScreenWidth();
    int x = art.ScreenX();
    if (x + w + 4 >= sw)
        x = sw - w - 4;
    const int y0 = art.ScreenY() - h - 5;
    UiRenderer& ui = UiDraw();
    // Must be paired with the false call at the end; a return added between them would leave the
    // window drawing states on.
    ui.WindowStates(true);
    // The background reaches 4 pixels past the text at the sides, 6 above and 3 below, which
    // leaves room for the border drawn over it.
    DrawColorRect(x - 4, y0 - 6, x + w + 4, y0 + h + 3, 0xB4000000u);
    // The one-pixel border one pixel inside the box.
    DrawColorRect(x - 3, y0 - 5, x + w + 3, y0 - 4, 0x82FFFFFFu);
    DrawColorRect(x - 3, y0 + h + 1, x + w + 3, y0 + h + 2, 0x82FFFFFFu);
    DrawColorRect(x - 3, y0 - 5, x - 2, y0 + h + 2, 0x82FFFFFFu);
    DrawColorRect(x + w + 2, y0 - 5, x + w + 3, y0 + h + 2, 0x82FFFFFFu);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int top = y0 + 1 + 15 * static_cast<int>(i);
        const char* text = lines[i].text.c_str();
        // The black copy sits one pixel right and down and is drawn first, so the coloured text
        // covers it and it shows as a shadow.
        DrawUiText(text, -1, x + 1, top + 1, x + w + 1, top + 16, UiTextFormat::kCenter,
                   0xFF000000u);
        // The colour is fixed here; a colour set on a line by MugongTooltipLines has no effect in
        // this box.
        DrawUiText(text, -1, x, top, x + w, top + 15, UiTextFormat::kCenter, kPlain);
    }
    ui.WindowStates(false);
}
