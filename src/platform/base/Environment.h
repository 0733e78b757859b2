#pragma once
// Settings from the environment (backend choices, debug switches, test overrides).
#include <string>

namespace platform::base {

// The variable's value, or `fallback` when it is unset. A set but empty variable is empty.
std::string GetEnvironmentSetting(const char* name, const std::string& fallback = {});
// A whole decimal number; `fallback` when unset or not a number.
long GetEnvironmentNumber(const char* name, long fallback);
// "1", "true", "yes", "on" are true; "0", "false", "no", "off" false (any case); else fallback.
bool GetEnvironmentFlag(const char* name, bool fallback);

}  // namespace platform::base
