/*
 * Turns a versioned category table into trees and keeps five dependent drop-downs in step with
 * them. ParseCategoryFile sorts the rows into header texts, a main tree and two extra lists, and
 * has to run before the boxes can offer anything. FillCategoryDropDowns then walks the main tree
 * along the selection array, rewriting the boxes and the value array level by level and hanging
 * copies of the extra lists under some childless nodes. FollowSelections carries a change in a box
 * into the selection array and triggers the next fill.
 */
#include "windows/trade/market/AutosellCategories.h"

#include <cstdlib>
#include <cstring>

#include "framework/Log.h"
#include "framework/MemArchive.h"
#include "framework/MsgTable.h"
#include "ui/CheckBoxes.h"

namespace {

void Reset(CategoryNode& root) {
    root.children.clear();
}

// Copies the node without its children. A node has one owner and one parent, so an extra entry
// offered under several categories needs a copy for each.
std::unique_ptr<CategoryNode> Copy(const CategoryNode& n) {
    return std::make_unique<CategoryNode>(n.id, n.level, n.name);
}

// One drop-down holds kComboItems entries, the first of them its header.
constexpr size_t kMostChoices = kComboItems - 1;

}  // namespace

CategoryNode::CategoryNode(int32_t nodeId, int32_t nodeLevel, const char* text)
    : id(nodeId), level(nodeLevel) {
    if (text) {
        // An over-long name is cut so that the last byte is left for the terminator.
        std::memcpy(name, text, strnlen(text, kCategoryNameSize - 1));
    }
}

// The returned pointer outlives later additions, since a growing list moves only its owning
// pointers and not the nodes. ParseCategoryFile relies on this for current and last.
CategoryNode* CategoryNode::AddChild(std::unique_ptr<CategoryNode> child) {
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

// Reads blanks, an optional sign and digits, and stops at the first other character; text without
// digits gives 0. Out-of-range numbers are clamped: "9999999999" gives 2147483647.
int32_t CategoryNumber(const char* text) {
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t v = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (v < 0x80000000LL)
            v = v * 10 + (*text - '0');
    if (v > 0x7FFFFFFFLL)
        v = negative ? 0x80000000LL : 0x7FFFFFFFLL;
    return static_cast<int32_t>(negative ? -v : v);
}

// The trees are emptied before the version is checked, so a wrong version leaves no old categories
// behind. Node pointers taken from the earlier trees are invalid after this call.
CategoryFileStatus ParseCategoryFile(const uint8_t* data, size_t size, CategoryTrees* trees) {
    Reset(trees->headers);
    Reset(trees->tree);
    Reset(trees->extraA);
    Reset(trees->extraB);
    const int bytes = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    MemArchive ar(MemArchive::kModeRead, const_cast<uint8_t*>(data), bytes);
    int32_t version = 0, rows = 0, columns = 0;
    ar.ReadInt(version).Skip(4);
    if (version != kMarketCategoryVersion) {
        LogLine("ASCategory.cfg: version %d, %d expected; no categories", version,
                kMarketCategoryVersion);
        return CategoryFileStatus::kWrongVersion;
    }
    ar.ReadInt(rows).ReadInt(columns);
    StringZ cell;
    // Every cell takes at least its length byte: a count beyond the file ends at its end.
    for (int32_t c = 0; c < columns && !ar.exhausted(); ++c)
        ar.ReadStringZ(cell);
    // From here on, last is the node most recently added to the main tree and current is the
    // parent it was added to.
    CategoryNode* current = &trees->tree;
    CategoryNode* last = nullptr;
    // Starts at 1 because the row count includes the row of column titles read above.
    for (int32_t row = 1; row < rows && !ar.exhausted(); ++row) {
        StringZ idCell, nameCell, levelCell;
        ar.ReadStringZ(idCell).ReadStringZ(nameCell).ReadStringZ(levelCell);
        const int32_t level = CategoryNumber(levelCell.c_str());
        auto node = std::make_unique<CategoryNode>(CategoryNumber(idCell.c_str()), level,
                                                   nameCell.c_str());
        if (level == 0) {
            trees->headers.AddChild(std::move(node));
        } else if (level == 1) {
            current = &trees->tree;
            last = current->AddChild(std::move(node));
        } else if (level == 6) {
            trees->extraA.AddChild(std::move(node));
        } else if (level == 7) {
            trees->extraB.AddChild(std::move(node));
        } else if (level <= 5) {  // 2 to 5, and negative levels
            // A deeper row before any level 1 row has no parent. Reading ends here, the rows taken
            // so far are kept and the status is still kOk.
            if (!last)
                break;
            if (level == last->level) {
                last = current->AddChild(std::move(node));
            } else if (level > last->level) {
                current = last;
                last = current->AddChild(std::move(node));
            } else {
                // For levels 1, 2, 3, 3, 2 the last row climbs from the level 2 node to the level
                // 1 node, whose level + 1 matches. The climb ends at the root at the latest, so a
                // level that fits no ancestor lands there.
                while (current->level + 1 != level && current->parent)
                    current = current->parent;
                last = current->AddChild(std::move(node));
            }
        }
        // Levels 8 and above are dropped.
    }
    return CategoryFileStatus::kOk;
}

// Boxes that already received choices in this fill are passed over, so a caller may name a level
// that is filled: NoOptions(4) with level 4 choices present writes only to the fifth box.
void MarketCategories::NoOptions(int fromLevel) {
    // fromLevel is 1-based: drop-downs fromLevel..5 offer nothing choosable.
    for (int k = fromLevel; k <= kMarketCategoryLevels; ++k)
        if (ComboBox* b = boxes[k - 1]; b && !offered_[k - 1])
            b->AddString(MainTextTable().GetText(kNoCategoryText), true, false);
}

// The box number is 0-based here, unlike the level given to NoOptions. Children beyond
// kMostChoices are left out, and the chosen test in FillCategoryDropDowns applies the same limit.
void MarketCategories::AddChildren(int box, const CategoryNode& node) {
    ComboBox* b = boxes[box];
    if (!b)
        return;
    for (size_t i = 0; i < node.Count() && i < kMostChoices; ++i)
        b->AddString(node.children[i]->name, true, true);
    offered_[box] = node.Count() > 0;
}

// Rebuilds all boxes and values from the selection array, which it only reads. Headers go in
// before the choices, so entry 0 means nothing chosen and entry s stands for child s - 1. The walk
// ends at the first level without a valid choice, leaving the deeper values at 0 unless a range
// has set the last one.
void MarketCategories::FillCategoryDropDowns() {
    for (int k = 0; k < kMarketCategoryLevels; ++k) {
        value[k] = 0;
        offered_[k] = false;
        if (boxes[k])
            boxes[k]->ResetContent();
    }
    for (int k = 0; k < kMarketCategoryLevels; ++k)
        if (CategoryNode* h = trees.headers.Child(static_cast<size_t>(k)); h && boxes[k])
            boxes[k]->AddString(h->name, true, true);
    AddChildren(0, trees.tree);
    auto select = [this](int k) {
        if (boxes[k])
            boxes[k]->SetCurSel(selection[k]);
    };
    // A selection counts only while it names an offered entry.
    auto chosen = [](const CategoryNode& n, int32_t s) -> CategoryNode* {
        // Zero and negative selections are refused before the cast, which would turn a negative
        // number into a huge one.
        if (s <= 0 || static_cast<size_t>(s) > n.Count() || static_cast<size_t>(s) > kMostChoices)
            return nullptr;
        return n.Child(static_cast<size_t>(s - 1));
    };

    CategoryNode* n1 = chosen(trees.tree, selection[0]);
    if (!n1)
        return NoOptions(2);
    select(0);
    value[0] = n1->id;
    AddChildren(1, *n1);

    if (n1->Count() == 0)
        return NoOptions(2);
    CategoryNode* n2 = chosen(*n1, selection[1]);
    if (!n2)
        return NoOptions(3);
    select(1);
    value[1] = n2->id;
    AddChildren(2, *n2);

    if (n2->Count() == 0)
        return NoOptions(3);
    CategoryNode* n3 = chosen(*n2, selection[2]);
    if (!n3)
        return NoOptions(4);
    select(2);
    value[2] = n3->id;

    // Some level-3 categories offer extra list A as their level-4 choices (copied once).
    if (n3->Count() == 0 && (selection[0] == 1 || (selection[0] == 2 && selection[1] != 1)))
        for (const auto& e : trees.extraA.children)
            n3->AddChild(Copy(*e));

    AddChildren(3, *n3);
    // With nothing chosen at level 4 its choices stay in the box, and only the level below gets
    // the placeholder text.
    if (n3->Count() == 0 || selection[3] == 0)
        return NoOptions(4);
    CategoryNode* n4 = chosen(*n3, selection[3]);
    if (!n4)
        return NoOptions(5);
    select(3);
    const bool range = selection[0] == 4 || selection[0] == 5;
    if (range) {
        // The entry's name is a range "a~b": its bounds go out as values 4 and 5.
        auto bound = [](const char* from) {
            // Nine bytes at most, so the tenth stays zero and ends the text.
            char part[10] = {};
            std::memcpy(part, from, strnlen(from, 9));
            return CategoryNumber(part);
        };
        // For "10~25" reading stops at the tilde and gives 10, and the text after it gives 25. A
        // name without a tilde uses its one number for both bounds.
        value[3] = bound(n4->name);
        const char* tilde = std::strchr(n4->name, '~');
        if (tilde) {
            value[4] = bound(tilde + 1);
        } else {
            value[4] = value[3];
        }
    } else {
        value[3] = n4->id;
    }

    // The node may itself be a copy made a level higher, which starts childless. Copies stay in
    // the tree until the next parse, so a later fill finds children here and adds none.
    if (n4->Count() == 0) {
        if (selection[0] == 1)
            for (const auto& e : trees.extraB.children)
                n4->AddChild(Copy(*e));
        else if (selection[0] == 2 && selection[1] == 1)
            for (const auto& e : trees.extraA.children)
                n4->AddChild(Copy(*e));
    }

    AddChildren(4, *n4);
    if (n4->Count() == 0 || selection[4] == 0) {
        // For a range this value already holds the upper bound and must be kept.
        if (!range)
            value[4] = 0;
        return NoOptions(5);
    }
    CategoryNode* n5 = chosen(*n4, selection[4]);
    // All five boxes have choices at this point, so no placeholder is needed.
    if (!n5)
        return;
    select(4);
    value[4] = n5->id;
}

// Clears the selections, the values and the boxes' positions only; the lists keep their entries
// until FillCategoryDropDowns runs.
void MarketCategories::ResetCategories() {
    for (int k = 0; k < kMarketCategoryLevels; ++k) {
        selection[k] = 0;
        value[k] = 0;
        if (boxes[k])
            boxes[k]->SetCurSel(0);
    }
}

// Handles the shallowest changed box and returns true after a refill. Deeper selections counted
// children of the old choice, so they are cleared: with 2, 3, 1 selected, changing the first box
// to 5 gives 5, 0, 0.
bool MarketCategories::FollowSelections() {
    for (int k = 0; k < kMarketCategoryLevels; ++k) {
        if (!boxes[k] || boxes[k]->GetCurSel() == selection[k])
            continue;
        selection[k] = boxes[k]->GetCurSel();
        for (int d = k + 1; d < kMarketCategoryLevels; ++d)
            selection[d] = 0;
        FillCategoryDropDowns();
        return true;
    }
    return false;
}

// Leaves the first open box usable and locks the others. With none open all are unlocked, so this
// has to run again after a box closes.
void MarketCategories::BlockWhileOpen() {
    int open = -1;
    for (int k = 0; k < kMarketCategoryLevels; ++k)
        if (boxes[k] && boxes[k]->IsOpen()) {
            open = k;
            break;
        }
    for (int k = 0; k < kMarketCategoryLevels; ++k)
        if (boxes[k])
            boxes[k]->locked = open >= 0 && k != open ? 1 : 0;
}
