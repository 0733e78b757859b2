/*
 * Holds the five tables through which the packet parser reaches other subsystems. Each pointer
 * starts at a do-nothing default and a setter given null restores it, so callers need no null
 * check. The view distances ask for the current map number on each call.
 */
#include "net/CharParserLinks.h"

#include "net/MapNumberLink.h"
#include "net/NetHooks.h"

namespace {

CharacterLink gDefaultCharacter;
NpcLink gDefaultNpc;
ParserEffectLink gDefaultEffect;
ParserWorldLink gDefaultWorld;
ParserWindowsLink gDefaultWindows;

CharParserLinks gLinks{&gDefaultCharacter, &gDefaultNpc, &gDefaultEffect, &gDefaultWorld,
                       &gDefaultWindows};

}  // namespace

CharParserLinks& ParserLinks() {
    return gLinks;
}
void SetCharacterLink(CharacterLink* link) {
    gLinks.character = link ? link : &gDefaultCharacter;
}
void SetNpcLink(NpcLink* link) {
    gLinks.npc = link ? link : &gDefaultNpc;
}
void SetParserEffectLink(ParserEffectLink* link) {
    gLinks.effect = link ? link : &gDefaultEffect;
}
void SetParserWorldLink(ParserWorldLink* link) {
    gLinks.world = link ? link : &gDefaultWorld;
}
void SetParserWindowsLink(ParserWindowsLink* link) {
    gLinks.windows = link ? link : &gDefaultWindows;
}
void ResetParserLinksForTests() {
    gLinks = {&gDefaultCharacter, &gDefaultNpc, &gDefaultEffect, &gDefaultWorld, &gDefaultWindows};
}

bool IsWideViewMap(int map) {
    return map == 9001 || map == 9101 || map == 9201;
}
float GetViewDistance() {
    return IsWideViewMap(NetCurrentMapNumber()) ? 100000.0f : 250.0f;
}
// The extra 50 units keep something near the edge from being shown and hidden in turn.
float GetViewDistanceWide() {
    return IsWideViewMap(NetCurrentMapNumber()) ? 100000.0f : 300.0f;
}
