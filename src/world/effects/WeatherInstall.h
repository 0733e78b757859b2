#pragma once
// Wires the weather controller into the shell: the time-change handler's weather hooks, the
// scene controller's deletion on the way back to character selection, and the sky's snow.
void InstallWeather();
