/*
 * Installs the journal object as both the net hooks and the map number link, and answers searches
 * in its calls. The destructor clears a link only while it still points here, so a replacement
 * installed later survives.
 */
#include "NetFakeHooks.h"

#include <algorithm>

#include "framework/OBJECT.h"
#include "framework/ObjectList.h"

namespace fakes {

NetFakeHooks::NetFakeHooks() {
    SetNetHooks(this);
    SetMapNumberLink(this);
}
NetFakeHooks::~NetFakeHooks() {
    if (&NetServices() == this)
        SetNetHooks(nullptr);
    if (MapNumbers() == this)
        SetMapNumberLink(nullptr);
}

bool NetFakeHooks::Has(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

int NetFakeHooks::IndexOf(const std::string& call) const {
    auto it = std::find(calls.begin(), calls.end(), call);
    return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
}

void NetFakeHooks::MarkNpcChecked(OBJECT* npc, uint32_t tick) {
    Log("MarkNpcChecked " + std::to_string(npc->objectId) + " " + std::to_string(tick));
}

void NetFakeHooks::DisableDeviceResources() {
    Log("DisableDeviceResources");
    bool detached = true;
    // An object counts as attached only if the table entry at its slot is that same object; null
    // pointers and out-of-range slots count as detached.
    for (OBJECT* o : {retained, cursor, CharParserObject()})
        if (o && o->slotIndex >= 0 && o->slotIndex < kObjectListSize && ObjectAt(o->slotIndex) == o)
            detached = false;
    sawDetached = detached;
}

}  // namespace fakes
