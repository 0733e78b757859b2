/*
 * Registers hooks that look the controller up on each call, so none of them holds a pointer past
 * its deletion.
 */
#include "world/effects/WeatherInstall.h"

#include "app/ProcControl.h"
#include "app/WeatherLink.h"
#include "net/PacketDispatcher.h"
#include "world/effects/WeatherCtrl.h"
#include "world/sky/CSky.h"

void InstallWeather() {
    WeatherLinks().ensureController = [] { EnsureWeather(); };
    WeatherLinks().setWeather = [](int snow) {
        if (WeatherCtrl* w = CurrentWeather())
            w->SetWeather(snow);
    };
    SceneLinks().deleteWeather = [] {
        DeleteWeather();
        ClearWeatherFlag();
    };
    SetSkySnowSource([] {
        SkySnowState s;
        // Snowing is checked first, since a stop while nothing snows leaves the intensity at 1.
        if (WeatherCtrl* w = CurrentWeather(); w && w->Snowing()) {
            s.snowing = 1;
            s.level = w->Intensity();
        }
        return s;
    });
}
