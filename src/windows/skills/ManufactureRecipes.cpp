// The manufacture window's data side: the server's recipe and catalyst lists, the nine category
// lists, the owned stacks of the bag and what a recipe needs of them.
#include <algorithm>

#include "framework/Log.h"

#include "windows/items/BagList.h"
#include "windows/skills/CraftPackets.h"
#include "windows/skills/InterManufacture.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

namespace P = craft_packets;

// Class byte → category 0..6 for the kinds that sort by class; -1 drops the recipe.
int ClassCategory(int cls) {
    switch (cls) {
        case 1: return 0;
        case 2: return 1;
        case 3: return 2;
        case 4: return 3;
        case 5: return 4;
        case 11: return 5;
        case 12: return 6;
        default: return -1;
    }
}

// Picks the index into `categories` from the craft kind and the item's part and class bytes. With
// kind 2, part 1 and class 11 give 5, part 0 gives 8 whatever the class, and part 2 gives 7.
int CategoryOf(int kind, const ItemRecord& r) {
    const int cls = r.U8(kItemClassAt), part = r.U8(kItemPartAt);
    switch (kind) {
        case 1: return part == 0 ? 7 : ClassCategory(cls);
        case 2: return part == 0 ? 8 : part == 1 ? ClassCategory(cls) : 7;
        case 3: return 0;
        default: return -1;
    }
}

struct Material {
    uint64_t id;
    int64_t needed;
};
// The material list of a record, up to its first empty entry.
int Materials(const ItemRecord& r, Material (&out)[kMaterialEntries]) {
    int n = 0;
    for (; n < kMaterialEntries; ++n) {
        // An entry is 16 bytes, the id and then the amount: entry 2 has its id 32 bytes into the
        // list and its amount at 40. An id of 0 ends the list even if later entries are filled.
        const size_t at = kMaterialListAt + 16 * static_cast<size_t>(n);
        const uint64_t id = r.U64(at);
        if (id == 0)
            break;
        out[n] = {id, static_cast<int64_t>(r.U64(at + 8))};
    }
    return n;
}

}  // namespace

void InterManufacture::ClearRecipeLists() {
    for (auto& c : categories)
        c.clear();
}

void InterManufacture::AddRecipe(uint64_t itemId, int rate1, int rate2, int rate3, int group,
                                 int requirement) {
    const ItemRecord* r = FindItemRecord(itemId);
    if (!r)
        return;
    // The own craft kind must be set before the recipes arrive, because it picks the category
    // here; a kind other than 1 to 3 drops them.
    const int c = CategoryOf(OwnCraftValues().kind, *r);
    if (c < 0)
        return;
    ManufactureRecipe m;
    m.record = *r;
    // The server sends the rates times 100; the division truncates toward zero.
    m.rate1 = static_cast<int16_t>(rate1 / 100);
    // A received 1250 is stored as 12.
    m.rate2 = static_cast<int16_t>(rate2 / 100);
    m.rate3 = static_cast<int16_t>(rate3 / 100);
    m.group = static_cast<int16_t>(group);
    m.requirement = static_cast<int16_t>(requirement);
    categories[c].push_back(m);
}

namespace {

// Appends to the lists already held, which lets a first packet and its continuations share this
// path; clearing is left to the caller.
void ApplyList(InterManufacture& w, const P::RecipeList& list) {
    LogLine("Manufacture: recipe list %d recipes, %d catalysts", static_cast<int>(list.recipes.size()),
            static_cast<int>(list.catalysts.size()));
    for (const P::RecipeEntry& e : list.recipes)
        w.AddRecipe(e.itemId, e.rate1, e.rate2, e.rate3, e.group, e.requirement);
    for (const P::CatalystEntryWire& c : list.catalysts)
        w.catalysts.push_back({c.itemId, c.group, static_cast<int16_t>(c.bonus1 / 100),
                               static_cast<int16_t>(c.bonus2 / 100)});
    // The order matters: FillRecipeList throws the old icons away and makes new ones, and
    // MarkMakeable can only mark icons that exist.
    w.FillRecipeList();
    w.MarkMakeable();
    w.ShowRecipeNames();
    w.LayoutLists();
}

}  // namespace

void InterManufacture::OnRecipeList(const uint8_t* p, int length) {
    const auto list = P::ReadRecipeList(p, length, false);
    if (!list)
        return;
    // Clearing waits until the packet has been read, so an unreadable one leaves the present
    // recipes in place.
    ClearRecipeLists();
    ApplyList(*this, *list);
}

void InterManufacture::OnRecipeListMore(const uint8_t* p, int length) {
    const auto list = P::ReadRecipeList(p, length, true);
    if (!list)
        return;
    // A continuation adds to the recipes of the packets before it, so nothing is cleared here.
    ApplyList(*this, *list);
}

// Searches the nine categories, not just the displayed one, and stops at the first match. `out`
// may be null for a plain existence test and stays untouched when nothing is found.
bool InterManufacture::FindRecipe(uint64_t itemId, ManufactureRecipe* out) const {
    for (const auto& c : categories)
        for (const ManufactureRecipe& r : c)
            if (r.record.Id() == itemId) {
                if (out)
                    *out = r;
                return true;
            }
    return false;
}

// Rebuilds the icons of the current category. Pages 2 and 3 force categories 7 and 8, while other
// pages use the category already set. A hidden window is left alone, so recipes that arrive
// meanwhile need another call once it is shown.
void InterManufacture::FillRecipeList() {
    if (!Shown())
        return;
    const int page = Page();
    if (page == 2)
        category = 7;
    else if (page == 3)
        category = 8;
    recipeList->Clear();
    // The list is already cleared at this point, so a category out of range shows an empty list
    // and not the previous one.
    if (category < 0 || category >= kRecipeCategories)
        return;
    for (const ManufactureRecipe& r : categories[category]) {
        ItemClass* icon = ItemClass::ItemClassFromId(r.record.Id(), 0, 1, 0);
        icon->recipeValueA = r.rate1;
        icon->recipeValueB = r.rate2;
        icon->recipeValueC = r.rate3;
        icon->recipeValueD = r.requirement;
        icon->ownerWindow = this;
        // Each goes in front: the list shows the recipes last-first, and a full list refuses
        // the rest.
        if (!recipeList->InsertFront(icon)) {
            // The list did not take this icon, so it is still ours to free.
            delete icon;
            break;
        }
    }
}

// Takes a snapshot of the bag that CountMakeable and BuildMaterialRows work from. They do not look
// at the bag themselves, so a change of the bag or the queue shows in their results only after
// this has run again.
void InterManufacture::BuildOwnedStacks() {
    ownedStacks.clear();
    if (!BagList)
        return;
    const int limit = BagSlotLimit();
    for (int s = 0; s < limit && s < BagList->slotCount; ++s)
        if (ItemClass* item = AsItem(BagList->At(s)))
            ownedStacks.push_back({item->itemId, item->GetCount()});
    // What the unfinished queue needs is taken off already.
    for (int q = 0; q < kQueueSlots; ++q) {
        const ItemClass* queued = QueueItem(q);
        if (!queued || queued->workState == 2)
            continue;
        const ItemRecord* r = FindItemRecord(queued->itemId);
        if (!r)
            continue;
        Material m[kMaterialEntries];
        const int n = Materials(*r, m);
        for (int i = 0; i < n; ++i)
            for (OwnedStack& s : ownedStacks)
                if (s.itemId == m[i].id)
                    s.count -= static_cast<int32_t>(m[i].needed);
    }
}

// Finds how often the recipe can be made from `ownedStacks`: the smallest quotient of owned by
// needed over its materials. With 10 of a material needed 3 at a time and 5 of one needed 2 at a
// time, the quotients are 3 and 2, so the result is 2. A recipe outside the current category, or
// one without materials, gives 0.
int32_t InterManufacture::CountMakeable(uint64_t itemId) const {
    if (category < 0 || category >= kRecipeCategories)
        return 0;
    const ManufactureRecipe* recipe = nullptr;
    for (const ManufactureRecipe& r : categories[category])
        if (r.record.Id() == itemId) {
            recipe = &r;
            break;
        }
    if (!recipe)
        return 0;
    Material m[kMaterialEntries];
    const int n = Materials(recipe->record, m);
    int64_t result = 0;
    for (int i = 0; i < n; ++i) {
        // This also keeps the division below from dividing by zero.
        if (m[i].needed <= 0)
            return 0;
        // Every stack of the material counts: two half stacks make as much as one whole.
        int64_t owned = 0;
        for (const OwnedStack& s : ownedStacks)
            if (s.itemId == m[i].id)
                owned += s.count;
        if (owned < m[i].needed)
            return 0;
        const int64_t q = owned / m[i].needed;
        // Zero means that no material has been counted yet. It cannot be mistaken for a quotient,
        // because the check above leaves q at 1 or more.
        if (result == 0 || q < result)
            result = q;
    }
    // The limit is applied in 64 bits, before the narrowing could turn a huge count negative.
    return static_cast<int32_t>(std::min<int64_t>(result, INT32_MAX));
}

void InterManufacture::MarkMakeable() {
    if (!Shown())
        return;
    BuildOwnedStacks();
    // The mark is 1 when not even one piece can be made. The icons must belong to the current
    // category, since CountMakeable searches no other and would answer 0.
    for (int i = 0; i < kRecipeSlots; ++i)
        if (ItemClass* icon = AsItem(recipeList->At(i)))
            icon->extraMark = CountMakeable(icon->itemId) == 0 ? 1 : 0;
}

// Reads the bag directly because the check needs the in-use mark, which BuildOwnedStacks does not
// put into its stacks. An item without a recipe is looked up as group 0.
bool InterManufacture::HasCatalystFor(uint64_t itemId) const {
    ManufactureRecipe r;
    const int group = FindRecipe(itemId, &r) ? r.group : 0;
    if (!BagList)
        return false;
    const int limit = BagSlotLimit();
    for (const CatalystEntry& c : catalysts) {
        // AddRecipe narrowed the group to a signed 16-bit value; the cast undoes the sign, so a
        // group of 40000 stored as -25536 compares as 40000 again.
        if (c.group != static_cast<uint16_t>(group))
            continue;
        for (int s = 0; s < limit && s < BagList->slotCount; ++s)
            if (const ItemClass* item = AsItem(BagList->At(s));
                item && !item->inUseMark && item->itemId == c.itemId)
                return true;
    }
    return false;
}

// Relies on the stacks of the last BuildOwnedStacks. The rows are emptied first, so an item that
// is not in the current category leaves an empty result and not old rows.
void InterManufacture::BuildMaterialRows(uint64_t itemId, std::vector<MaterialRow>* rows) const {
    if (!rows)
        return;
    rows->clear();
    if (category < 0 || category >= kRecipeCategories)
        return;
    for (const ManufactureRecipe& r : categories[category]) {
        if (r.record.Id() != itemId)
            continue;
        Material m[kMaterialEntries];
        const int n = Materials(r.record, m);
        for (int i = 0; i < n; ++i) {
            const ItemRecord* material = FindItemRecord(m[i].id);
            // A material without an item record has no name to show and gets no row, though
            // CountMakeable still counts it; there can be fewer rows than materials.
            if (!material)
                continue;
            MaterialRow row;
            row.id = m[i].id;
            row.name = std::string(material->Name());
            // The same sum the makeable count divides.
            for (const OwnedStack& s : ownedStacks)
                if (s.itemId == m[i].id)
                    row.owned += s.count;
            row.needed = static_cast<int32_t>(static_cast<uint32_t>(m[i].needed));
            rows->push_back(std::move(row));
        }
        // The first match ends the search, as in CountMakeable, so both describe the same recipe
        // if an id occurs twice.
        return;
    }
}
