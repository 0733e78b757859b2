#pragma once
// What the HUD's buff icons, own buff states and special item uses ask of the characters,
// NPCs and windows around them, and the helpers their handlers share. Every member has an
// empty default that reads as "nothing there": no linked effect, body type 0, no target
// answer, no couple, no NPC service record.
#include <cstdint>
#include <functional>
#include "framework/MsgTable.h"
#include "windows/manager/HudBuffLinks.h"
#include "windows/slots/BuffIcons.h"

class OBJECT;
class ListCtrl;
class QuickClass;
class SlotObject;

// The script of the couple-buff tooltip (set by the install; tests point it elsewhere).
const char*& CoupleTooltipScriptPath();

