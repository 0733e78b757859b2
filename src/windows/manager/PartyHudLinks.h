#pragma once
// What the HUD and the interface's parser links ask of the party windows: the own party panel
// the HUD builds beside its status box, and the party's sharing rule (answer 6434).
#include <functional>

class INTERBASE;
class InterWindow;
class OBJECT;

struct PartyHudLinkSet {
    // Builds the own party panel at (x, y), following the status box; owned by the HUD.
    std::function<INTERBASE*(int x, int y, OBJECT* hud, InterWindow* statusBox)> buildMyParty;
    // The party window's sharing rule (-1 before any) and its change; the panel's rule boxes.
    std::function<int()> sharingRule;
    std::function<void(int rule)> setSharingRule;
    std::function<void(int rule)> selectRuleBox;
};
PartyHudLinkSet& PartyHudLinks();
