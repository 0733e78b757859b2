#pragma once
// What the server connections ask of the weather controller, which lives in the world above the
// shell: make it on the first weather value, and start (1) or stop (0) the snow. The world fills
// both at start-up.
#include <functional>

struct WeatherLinkSet {
    std::function<void()> ensureController;
    std::function<void(int snow)> setWeather;
};
WeatherLinkSet& WeatherLinks();
