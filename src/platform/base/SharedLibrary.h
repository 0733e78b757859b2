#pragma once
// A system library loaded by its soname when first needed, instead of linked: the libraries a
// start does not use (sound with the null device, transfers) then cost it nothing. A function
// the library lacks, or every function of a library that is not there, is bound to a stand-in
// that does nothing and returns zero, so no caller ever calls through a null pointer; the
// caller asks whether the whole set was bound before it relies on it.
#include <type_traits>

namespace platform::base {

// The library, loaded with its symbols resolved now and kept to itself; null when it cannot be
// loaded. It stays loaded for the rest of the process.
void* OpenSharedLibrary(const char* soname);
// The named symbol of the library, or null.
void* SharedLibrarySymbol(void* library, const char* name);

template <typename R, typename... A>
R DoesNothing(A...) {
    if constexpr (!std::is_void_v<R>)
        return R{};
}

template <typename R, typename... A>
R DoesNothingVariadic(A..., ...) {
    if constexpr (!std::is_void_v<R>)
        return R{};
}

// Binds `function` to the library's symbol of that name (a null library binds nothing); false,
// with the stand-in bound, when there is none.
template <typename R, typename... A>
bool BindFunction(void* library, const char* name, R (*&function)(A...)) {
    void* p = library ? SharedLibrarySymbol(library, name) : nullptr;
    function = p ? reinterpret_cast<R (*)(A...)>(p) : &DoesNothing<R, A...>;
    return p != nullptr;
}

template <typename R, typename... A>
bool BindFunction(void* library, const char* name, R (*&function)(A..., ...)) {
    void* p = library ? SharedLibrarySymbol(library, name) : nullptr;
    function = p ? reinterpret_cast<R (*)(A..., ...)>(p) : &DoesNothingVariadic<R, A...>;
    return p != nullptr;
}

}  // namespace platform::base
