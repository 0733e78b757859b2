#pragma once
// Registers the NPC dialogue box in the interface manager's slot 11 and the service windows this
// client has (the shop, the warehouse) in the box's registry; fills the links that read them.
void InstallNpcServices();
// The lottery in the box's registry, and the inventory's hand-over of a ticket's block to it.
void InstallLotteryService();
