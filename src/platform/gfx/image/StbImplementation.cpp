// The one translation unit that compiles stb's image reader. Only the four formats the
// game ships are built in, and sizes are capped before anything is allocated.
#include <cstddef>
#include <cstring>

#include "platform/gfx/image/Image.h"

// stb copies zero bytes from or to a null pointer on some damaged PNG files (an empty first
// data chunk); harmless, but undefined, so its copies go through a guard.
static void* StbCopy(void* to, const void* from, size_t n) {
    return n ? std::memcpy(to, from, n) : to;
}
#define memcpy StbCopy

#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_IMPLEMENTATION

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wtype-limits"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <stb_image.h>
#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS == platform::gfx::image::kMaxDimension);
