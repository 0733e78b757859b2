#include "app/WeatherLink.h"

WeatherLinkSet& WeatherLinks() {
    static WeatherLinkSet links;
    return links;
}
