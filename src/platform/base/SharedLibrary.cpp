/*
 * Wraps dlopen and dlsym, so that BindFunction can look symbols up without including dlfcn.h.
 */
#include "platform/base/SharedLibrary.h"

#include <dlfcn.h>

namespace platform::base {

void* OpenSharedLibrary(const char* soname) {
    return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

void* SharedLibrarySymbol(void* library, const char* name) {
    return ::dlsym(library, name);
}

}  // namespace platform::base
