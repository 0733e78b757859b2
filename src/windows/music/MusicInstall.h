#pragma once
// What the windows layer's install does for the music player: the game entry's and the regions'
// links to the one TRjukebox of the world.
class TRjukebox;

// The player while one exists in the world (the sound manager's music player window).
TRjukebox* TheJukebox();

void InstallMusicPlayer();
