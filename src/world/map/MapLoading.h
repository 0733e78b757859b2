#pragma once
// Installs the map manager's readers and links (InstallWorld calls it).
void InstallMapLoading();

class MapWorldParts;
// The world's own readers (what InstallMapLoading hands the map managers).
MapWorldParts& WorldMapReaders();
