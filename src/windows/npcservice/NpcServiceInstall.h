#pragma once
// Registers the NPC dialogue box in the interface manager's slot 11 and the service windows this
// client has (the shop, the warehouse) in the box's registry; fills the links that read them.
void InstallNpcServices();
// The lottery in the box's registry, and the inventory's hand-over of a ticket's block to it.
void InstallLotteryService();
// The guild services in the box's registry: founding (kind 5), the guild-war entry, record and
// withdrawal (115-117), the uniform (31) and the wear synthesis (35).
void InstallGuildServiceWindows();
