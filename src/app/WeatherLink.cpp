/*
 * Keeps the single set of weather hooks, built on first use.
 */
#include "app/WeatherLink.h"
#include "framework/LinkTables.h"

WeatherLinkSet& WeatherLinks() {
    static WeatherLinkSet links;
    return links;
}

CLIENT_LINK_TABLE(WeatherLinkSet, WeatherLinks(), ensureController, setWeather);
