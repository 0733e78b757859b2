/*
 * Reads settings from environment variables as text, numbers or flags. A null name counts as an
 * unset variable, and values that cannot be understood give the caller's fallback.
 */
#include "platform/base/Environment.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>

namespace platform::base {

std::string GetEnvironmentSetting(const char* name, const std::string& fallback) {
    const char* v = name ? std::getenv(name) : nullptr;
    return v ? std::string(v) : fallback;
}

long GetEnvironmentNumber(const char* name, long fallback) {
    const char* v = name ? std::getenv(name) : nullptr;
    if (!v || !*v) {
        return fallback;
    }
    char* end = nullptr;
    // strtol leaves errno alone on success, so an old error would otherwise look like an overflow.
    errno = 0;
    long n = std::strtol(v, &end, 10);
    // Out-of-range values set errno, and leftover text shows at end: "12" gives 12, while "12ms"
    // stops at the m and gives the fallback.
    if (errno != 0 || *end != '\0') {
        return fallback;
    }
    return n;
}

bool GetEnvironmentFlag(const char* name, bool fallback) {
    const char* v = name ? std::getenv(name) : nullptr;
    if (!v) {
        return fallback;
    }
    for (const char* t : {"1", "true", "yes", "on"}) {
        if (strcasecmp(v, t) == 0)
            return true;
    }
    for (const char* f : {"0", "false", "no", "off"}) {
        if (strcasecmp(v, f) == 0)
            return false;
    }
    return fallback;
}

}  // namespace platform::base
