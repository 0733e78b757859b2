#pragma once
// The guild services: the guild-war score board, the guild call and the title window in their
// interface-manager slots; the guild founding, guild-war, uniform and wear-synthesis windows in
// the NPC dialogue box's service slots; and the links they ask the world through.
void InstallGuildWindows();
