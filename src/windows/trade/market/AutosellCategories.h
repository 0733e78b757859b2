#pragma once
// The consignment market's five cascading category drop-downs and the category file behind
// them ("ASCategory.cfg"). The file is read once, when the market window is made: a version
// word (4688), a row and a column count, the header cells, then rows of id, name and level.
// Level 0 rows head the five drop-downs, levels 1 to 5 form the category tree, levels 6 and 7
// are two flat extra lists that some level-3 and level-4 categories offer as their children.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ComboBox;

constexpr int kMarketCategoryLevels = 5;
constexpr int32_t kMarketCategoryVersion = 4688;
constexpr size_t kCategoryNameSize = 32;
// A drop-down's text when its level offers nothing.
constexpr int kNoCategoryText = 301;
constexpr const char* kMarketCategoryFile = "ASCategory.cfg";
constexpr const char* kMarketCategoryFileError = "ASCategory.Cfg file Error";

struct CategoryNode {
    int32_t id = 0;
    int32_t level = 0;
    char name[kCategoryNameSize] = {};  // at most 31 characters
    CategoryNode* parent = nullptr;
    // Owned: deleting a node deletes everything below it.
    std::vector<std::unique_ptr<CategoryNode>> children;

    CategoryNode() = default;
    CategoryNode(int32_t id, int32_t level, const char* name);
    CategoryNode* AddChild(std::unique_ptr<CategoryNode> child);
    size_t Count() const { return children.size(); }
    // Child n (0-based), or null.
    CategoryNode* Child(size_t n) const { return n < children.size() ? children[n].get() : nullptr; }
};

// The four trees of the file: the drop-downs' headers, the category tree, extra lists A and B.
struct CategoryTrees {
    CategoryNode headers;
    CategoryNode tree;
    CategoryNode extraA;
    CategoryNode extraB;
};

enum class CategoryFileStatus {
    kOk,
    kWrongVersion,  // read, but the categories are left empty
};

// Parses the descrambled bytes of the file into the trees (emptied first). Every read is
// bounded by the buffer: cells past its end read as empty, counts larger than the file stop at
// its end.
CategoryFileStatus ParseCategoryFile(const uint8_t* data, size_t size, CategoryTrees* trees);

// Reads the cell text as a number: leading blanks, an optional sign, the digits after it.
int32_t CategoryNumber(const char* text);

// The selections, the values the search sends and the five drop-downs built from the trees.
class MarketCategories {
public:
    CategoryTrees trees;
    ComboBox* boxes[kMarketCategoryLevels] = {};
    int32_t selection[kMarketCategoryLevels] = {};  // position chosen, 0 for the header
    int32_t value[kMarketCategoryLevels] = {};      // what the search carries

    // Rebuilds the drop-downs' entries from the trees and the selections, and sets the values.
    void FillCategoryDropDowns();
    // Selections and values back to 0, position 0 in every drop-down (entries unchanged).
    void ResetCategories();
    // The update pass: the first drop-down whose choice changed takes it, clears the deeper
    // selections and refills (true when it did).
    bool FollowSelections();
    // While a drop-down's list is open the others ignore clicks (drop-down 1 blocks 2 to 5).
    void BlockWhileOpen();

private:
    void NoOptions(int fromLevel);
    void AddChildren(int box, const CategoryNode& node);
    // A drop-down that offers categories in this fill gets no "no choice" entry.
    bool offered_[kMarketCategoryLevels] = {};
};
