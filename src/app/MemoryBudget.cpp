#include "app/MemoryBudget.h"

#include "app/ModelLink.h"
#include "app/TRfont.h"
#include "app/TextAtlas.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "platform/audio/Oal.h"
#include "platform/gfx/MemoryTotals.h"
#include "platform/system/MemoryStatus.h"

namespace gfx = platform::gfx;

MemoryBudget CurrentMemoryBudget() {
    MemoryBudget b;
    const gfx::MemoryTotals totals = gfx::CurrentMemoryTotals();
    // The pixels every texture, target and surface holds, by format (the text cache's atlas
    // pages among them, under their own format).
    for (const gfx::MemoryTotals::Surfaces& s : totals.surfaces)
        b.lines.push_back({std::string("surfaces ") + gfx::FormatName(s.format), s.bytes, s.count});
    b.lines.push_back({"vertex buffers", totals.vertexBufferBytes, totals.vertexBuffers});
    b.lines.push_back({"index buffers", totals.indexBufferBytes, totals.indexBuffers});
    // The GL driver's storage of those textures and the depth buffers (held in this process by
    // a software driver).
    b.lines.push_back({"driver texture storage", totals.driverBytes, totals.driverObjects});
    if (const TRfont* font = MainTextFont()) {
        // Its pages are surfaces already listed above: the line counts the strings, no bytes.
        const int pages = font->Atlas() ? font->Atlas()->Pages() : 0;
        b.lines.push_back({"text cache (" + std::to_string(pages) + " atlas pages)", 0,
                           uint64_t(font->UsedEntries())});
        // The font's own heap: the entries, their texts and index, its drawing surface.
        b.lines.push_back({"fonts", font->HeldBytes(), 1});
    }
    uint64_t records = 0;
    const uint64_t tableBytes = GameData().HeldBytes(&records);
    // The tables keep their records in pages of their own, outside the heap.
    b.lines.push_back({"data tables", tableBytes, records, false});
    // The sound files read whole for their samples (music streams from its file).
    uint64_t sounds = 0;
    const uint64_t soundBytes = platform::audio::OAL_file_images_held(&sounds);
    b.lines.push_back({"sounds", soundBytes, sounds});
    // The model caches hold objects, not device memory (their meshes' buffers are listed above):
    // counts only, so that an entry after a return to select shows they did not grow.
    const ModelLink::CacheCounts models = GetModelLink().Cached();
    b.lines.push_back({"model animations", 0, models.animations});
    b.lines.push_back({"model bone trees", 0, models.boneTrees});
    b.lines.push_back({"model part meshes", 0, models.partMeshes});
    // The heap beyond the pools above (the rest of the client's objects, the libraries' own,
    // the GL driver's shader code): what it hands out, and what it keeps free.
    uint64_t heapInUse = 0, heapFree = 0;
    platform::system::HeapBytes(&heapInUse, &heapFree);
    b.heapInUseBytes = heapInUse;
    b.heapFreeBytes = heapFree;
    b.residentBytes = platform::system::ResidentSetBytes();
    const platform::system::ResidentParts parts = platform::system::ResidentSetParts();
    b.residentAnonymousBytes = parts.anonymousBytes;
    b.residentFileBytes = parts.fileBytes;
    b.residentSharedBytes = parts.sharedBytes;
    return b;
}

void LogMemoryBudgetLines(const MemoryBudget& budget) {
    LogLine("Memory budget: resident %llu KB, listed %llu KB",
            static_cast<unsigned long long>(budget.residentBytes / 1024),
            static_cast<unsigned long long>(budget.Listed() / 1024));
    LogLine("  heap: %llu KB handed out, %llu KB held free",
            static_cast<unsigned long long>(budget.heapInUseBytes / 1024),
            static_cast<unsigned long long>(budget.heapFreeBytes / 1024));
    // The resident set's rest: file pages are mostly the libraries' code (a software GL driver's
    // compiler among them), shared memory the display's image buffers.
    LogLine("  not listed: heap outside the pools %llu KB, anonymous outside the heap %llu KB, "
            "file pages %llu KB, shared memory %llu KB",
            static_cast<unsigned long long>(budget.HeapOutsidePools() / 1024),
            static_cast<unsigned long long>(budget.AnonymousOutsideHeap() / 1024),
            static_cast<unsigned long long>(budget.residentFileBytes / 1024),
            static_cast<unsigned long long>(budget.residentSharedBytes / 1024));
    for (const MemoryBudgetLine& l : budget.lines)
        LogLine("  %s: %llu KB, %llu held", l.pool.c_str(),
                static_cast<unsigned long long>(l.bytes / 1024),
                static_cast<unsigned long long>(l.count));
}
