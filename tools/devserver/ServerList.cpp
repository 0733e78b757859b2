/*
 * Writes a fixed list of two channel groups into the caller's ByteWriter: the group count, then
 * each group's header followed by its channels.
 */
#include "devserver/ServerList.h"

namespace devserver {
namespace {

struct Channel {
    uint16_t id;
    const char* name;
    uint16_t load;
    uint16_t type;
};

void WriteGroup(ByteWriter& w, uint16_t id, const char* name, const Channel* channels,
                uint16_t count) {
    w.U16(id);
    w.Text16(name);
    w.U16(0);
    w.U16(0);
    w.U16(0);
    // The count precedes the records and drives the loop, so it must not exceed the array's
    // length.
    w.U16(count);
    for (uint16_t i = 0; i < count; ++i) {
        w.U16(channels[i].id);
        w.Text16(channels[i].name);
        w.U16(channels[i].load);
        w.U16(channels[i].type);
    }
}

}  // namespace

void WriteServerList(ByteWriter& w, uint16_t firstChannelType) {
    // Not static, unlike kSecond: a static would keep the first call's firstChannelType.
    const Channel kDevelopment[] = {{1, "Channel 1", 0, firstChannelType}};
    static const Channel kSecond[] = {{1, "Quiet", 0, 1},
                                      {2, "Busy", 60, 3},
                                      {3, "Crowded", 95, 1},
                                      {4, "Full", 150, 3},
                                      {5, "Closed", 250, 1}};
    // Must equal the number of WriteGroup calls below.
    w.U16(2);  // groups (servers in the login window)
    WriteGroup(w, 1, "Development", kDevelopment, 1);
    WriteGroup(w, 2, "Second", kSecond, 5);
}

}  // namespace devserver
