/*
 * Computes byte sizes for vertex layouts and pixel formats, and turns Direct3D 9 constants into
 * short names for text output. The size functions build on one another: pitch and row count first
 * ask whether the format is block compressed, and an uncompressed pitch is derived from the bits
 * per pixel. Pitch times rows gives the bytes of one surface level. The name functions search
 * constant tables by value. Nothing here keeps changing state, so calls may come in any order; an
 * unknown input gives 0 or "?" instead of an error.
 */
#include "platform/gfx/Types.h"

#include <iterator>

namespace platform::gfx {

// Adds up the position, the optional fields and the texture coordinate sets. For XYZ with a normal
// and one default coordinate set that is 12 + 12 + 8 = 32 bytes.
UINT FvfStride(DWORD fvf) {
    UINT size = 0;
    // The position bits form one code, not separate flags: the code of XYZB1 contains the bits of
    // both XYZ and XYZRHW, so the masked value has to be compared whole.
    switch (fvf & D3DFVF_POSITION_MASK) {
        case D3DFVF_XYZ:
            size = 12;
            break;
        case D3DFVF_XYZRHW:
            size = 16;
            break;
        case D3DFVF_XYZW:
            size = 16;
            break;
        // Each blend weight adds four bytes to the 12 of the position, so XYZB1 takes 16 and XYZB5
        // takes 32.
        case D3DFVF_XYZB1:
            size = 16;
            break;
        case D3DFVF_XYZB2:
            size = 20;
            break;
        case D3DFVF_XYZB3:
            size = 24;
            break;
        case D3DFVF_XYZB4:
            size = 28;
            break;
        case D3DFVF_XYZB5:
            size = 32;
            break;
        default:
            // Without a known position code the answer is 0, whatever other bits are set. A caller
            // that divides by the stride has to check for it.
            return 0;
    }
    if (fvf & D3DFVF_NORMAL)
        size += 12;
    if (fvf & D3DFVF_PSIZE)
        size += 4;
    if (fvf & D3DFVF_DIFFUSE)
        size += 4;
    if (fvf & D3DFVF_SPECULAR)
        size += 4;
    UINT count = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field is four bits wide and can hold up to 15, but the format has room for eight
    // sets. The limit also keeps the shift below at 30 or less.
    if (count > 8)
        count = 8;
    for (UINT i = 0; i < count; ++i) {
        // Two bits per set, starting at bit 16. The codes don't follow the sizes: 0 means two
        // floats, so a set with no size bits counts 8 bytes, while one float has code 3. The four
        // cases cover every value.
        switch ((fvf >> (16 + 2 * i)) & 3) {
            case D3DFVF_TEXTUREFORMAT1:
                size += 4;
                break;
            case D3DFVF_TEXTUREFORMAT2:
                size += 8;
                break;
            case D3DFVF_TEXTUREFORMAT3:
                size += 12;
                break;
            case D3DFVF_TEXTUREFORMAT4:
                size += 16;
                break;
        }
    }
    return size;
}

// For the DXT formats this is an average over a block of 4x4 pixels: DXT1 packs 16 pixels into 8
// bytes, which makes 4 bits each.
UINT FormatBits(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
        case D3DFMT_D32:
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D24X4S4:
        case D3DFMT_INDEX32:
            return 32;
        case D3DFMT_R8G8B8:
            return 24;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_A8L8:
        case D3DFMT_V8U8:
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_D15S1:
        case D3DFMT_INDEX16:
            return 16;
        case D3DFMT_R3G3B2:
        case D3DFMT_A8:
        case D3DFMT_P8:
        case D3DFMT_L8:
            return 8;
        case D3DFMT_DXT1:
            return 4;
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            return 8;
        default:
            return 0;
    }
}

bool IsCompressedFormat(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
           format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

// The bit count can't stand in for this test, since D24S8 and A8R8G8B8 both have 32 bits.
bool IsDepthFormat(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_D32:
        case D3DFMT_D15S1:
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D24X4S4:
        case D3DFMT_D16:
            return true;
        default:
            return false;
    }
}

// Bytes in one row of pixels, or in one row of blocks for DXT. Rows aren't padded: three R8G8B8
// pixels give 9 bytes. A format that FormatBits doesn't know gives 0.
UINT FormatPitch(D3DFORMAT format, UINT width) {
    if (IsCompressedFormat(format)) {
        // Rounds up, so a level one pixel wide still takes a whole block. A width of 5 makes 2
        // blocks: 16 bytes in DXT1, 32 in the others.
        UINT blocks = (width + 3) / 4;
        return blocks * (format == D3DFMT_DXT1 ? 8 : 16);
    }
    return width * (FormatBits(format) / 8);
}

// Counts rows in the unit FormatPitch uses. A 10x10 DXT1 level has a pitch of 24 and 3 rows, so 72
// bytes.
UINT FormatRows(D3DFORMAT format, UINT height) {
    return IsCompressedFormat(format) ? (height + 3) / 4 : height;
}

namespace {

struct Name {
    DWORD value;
    const char* name;
};

// The result is never null, so it can be printed unchecked. It points at a string literal, which
// must not be freed.
const char* Find(const Name* names, size_t count, DWORD value) {
    for (size_t i = 0; i < count; ++i) {
        if (names[i].value == value)
            return names[i].name;
    }
    return "?";
}

// Joins prefix and x into the constant but makes text of x alone, so N(D3DRS_, ZENABLE) pairs
// D3DRS_ZENABLE with "ZENABLE".
#define N(prefix, x) \
    { prefix##x, #x }
// A state without an entry, such as D3DRS_WRAP1, is named "?". The order of entries doesn't matter
// to the search.
const Name kRenderStates[] = {
    N(D3DRS_, ZENABLE),
    N(D3DRS_, FILLMODE),
    N(D3DRS_, SHADEMODE),
    N(D3DRS_, ZWRITEENABLE),
    N(D3DRS_, ALPHATESTENABLE),
    N(D3DRS_, LASTPIXEL),
    N(D3DRS_, SRCBLEND),
    N(D3DRS_, DESTBLEND),
    N(D3DRS_, CULLMODE),
    N(D3DRS_, ZFUNC),
    N(D3DRS_, ALPHAREF),
    N(D3DRS_, ALPHAFUNC),
    N(D3DRS_, DITHERENABLE),
    N(D3DRS_, ALPHABLENDENABLE),
    N(D3DRS_, FOGENABLE),
    N(D3DRS_, SPECULARENABLE),
    N(D3DRS_, FOGCOLOR),
    N(D3DRS_, FOGTABLEMODE),
    N(D3DRS_, FOGSTART),
    N(D3DRS_, FOGEND),
    N(D3DRS_, FOGDENSITY),
    N(D3DRS_, RANGEFOGENABLE),
    N(D3DRS_, STENCILENABLE),
    N(D3DRS_, STENCILFAIL),
    N(D3DRS_, STENCILZFAIL),
    N(D3DRS_, STENCILPASS),
    N(D3DRS_, STENCILFUNC),
    N(D3DRS_, STENCILREF),
    N(D3DRS_, STENCILMASK),
    N(D3DRS_, STENCILWRITEMASK),
    N(D3DRS_, TEXTUREFACTOR),
    N(D3DRS_, WRAP0),
    N(D3DRS_, CLIPPING),
    N(D3DRS_, LIGHTING),
    N(D3DRS_, AMBIENT),
    N(D3DRS_, FOGVERTEXMODE),
    N(D3DRS_, COLORVERTEX),
    N(D3DRS_, LOCALVIEWER),
    N(D3DRS_, NORMALIZENORMALS),
    N(D3DRS_, DIFFUSEMATERIALSOURCE),
    N(D3DRS_, SPECULARMATERIALSOURCE),
    N(D3DRS_, AMBIENTMATERIALSOURCE),
    N(D3DRS_, EMISSIVEMATERIALSOURCE),
    N(D3DRS_, VERTEXBLEND),
    N(D3DRS_, CLIPPLANEENABLE),
    N(D3DRS_, POINTSIZE),
    N(D3DRS_, POINTSIZE_MIN),
    N(D3DRS_, POINTSPRITEENABLE),
    N(D3DRS_, POINTSCALEENABLE),
    N(D3DRS_, POINTSCALE_A),
    N(D3DRS_, POINTSCALE_B),
    N(D3DRS_, POINTSCALE_C),
    N(D3DRS_, MULTISAMPLEANTIALIAS),
    N(D3DRS_, MULTISAMPLEMASK),
    N(D3DRS_, POINTSIZE_MAX),
    N(D3DRS_, INDEXEDVERTEXBLENDENABLE),
    N(D3DRS_, COLORWRITEENABLE),
    N(D3DRS_, TWEENFACTOR),
    N(D3DRS_, BLENDOP),
    N(D3DRS_, SCISSORTESTENABLE),
    N(D3DRS_, SLOPESCALEDEPTHBIAS),
    N(D3DRS_, TWOSIDEDSTENCILMODE),
    N(D3DRS_, CCW_STENCILFAIL),
    N(D3DRS_, CCW_STENCILZFAIL),
    N(D3DRS_, CCW_STENCILPASS),
    N(D3DRS_, CCW_STENCILFUNC),
    N(D3DRS_, BLENDFACTOR),
    N(D3DRS_, DEPTHBIAS),
    N(D3DRS_, SEPARATEALPHABLENDENABLE),
    N(D3DRS_, SRCBLENDALPHA),
    N(D3DRS_, DESTBLENDALPHA),
    N(D3DRS_, BLENDOPALPHA),
};
const Name kStageStates[] = {
    N(D3DTSS_, COLOROP),        N(D3DTSS_, COLORARG1),
    N(D3DTSS_, COLORARG2),      N(D3DTSS_, ALPHAOP),
    N(D3DTSS_, ALPHAARG1),      N(D3DTSS_, ALPHAARG2),
    N(D3DTSS_, BUMPENVMAT00),   N(D3DTSS_, BUMPENVMAT01),
    N(D3DTSS_, BUMPENVMAT10),   N(D3DTSS_, BUMPENVMAT11),
    N(D3DTSS_, TEXCOORDINDEX),  N(D3DTSS_, BUMPENVLSCALE),
    N(D3DTSS_, BUMPENVLOFFSET), N(D3DTSS_, TEXTURETRANSFORMFLAGS),
    N(D3DTSS_, COLORARG0),      N(D3DTSS_, ALPHAARG0),
    N(D3DTSS_, RESULTARG),      N(D3DTSS_, CONSTANT),
};
const Name kSamplerStates[] = {
    N(D3DSAMP_, ADDRESSU),      N(D3DSAMP_, ADDRESSV),      N(D3DSAMP_, ADDRESSW),
    N(D3DSAMP_, BORDERCOLOR),   N(D3DSAMP_, MAGFILTER),     N(D3DSAMP_, MINFILTER),
    N(D3DSAMP_, MIPFILTER),     N(D3DSAMP_, MIPMAPLODBIAS), N(D3DSAMP_, MAXMIPLEVEL),
    N(D3DSAMP_, MAXANISOTROPY), N(D3DSAMP_, SRGBTEXTURE),   N(D3DSAMP_, ELEMENTINDEX),
    N(D3DSAMP_, DMAPOFFSET),
};
const Name kPrimitives[] = {
    N(D3DPT_, POINTLIST),    N(D3DPT_, LINELIST),      N(D3DPT_, LINESTRIP),
    N(D3DPT_, TRIANGLELIST), N(D3DPT_, TRIANGLESTRIP), N(D3DPT_, TRIANGLEFAN),
};
// UNKNOWN has its own entry, so it can be told from an unlisted format, which gives "?". A format
// added to FormatBits needs a line here to be named.
const Name kFormats[] = {
    N(D3DFMT_, UNKNOWN),    N(D3DFMT_, R8G8B8),       N(D3DFMT_, A8R8G8B8), N(D3DFMT_, X8R8G8B8),
    N(D3DFMT_, R5G6B5),     N(D3DFMT_, X1R5G5B5),     N(D3DFMT_, A1R5G5B5), N(D3DFMT_, A4R4G4B4),
    N(D3DFMT_, R3G3B2),     N(D3DFMT_, A8),           N(D3DFMT_, X4R4G4B4), N(D3DFMT_, A8B8G8R8),
    N(D3DFMT_, X8B8G8R8),   N(D3DFMT_, P8),           N(D3DFMT_, L8),       N(D3DFMT_, A8L8),
    N(D3DFMT_, V8U8),       N(D3DFMT_, D16_LOCKABLE), N(D3DFMT_, D32),      N(D3DFMT_, D15S1),
    N(D3DFMT_, D24S8),      N(D3DFMT_, D24X8),        N(D3DFMT_, D24X4S4),  N(D3DFMT_, D16),
    N(D3DFMT_, VERTEXDATA), N(D3DFMT_, INDEX16),      N(D3DFMT_, INDEX32),  N(D3DFMT_, DXT1),
    N(D3DFMT_, DXT2),       N(D3DFMT_, DXT3),         N(D3DFMT_, DXT4),     N(D3DFMT_, DXT5),
};
#undef N

}  // namespace

// The families share numbers: 7 is ZENABLE here, BUMPENVMAT00 as a stage state and MIPFILTER as a
// sampler state. A value must go to the function of its own family.
const char* RenderStateName(DWORD state) {
    return Find(kRenderStates, std::size(kRenderStates), state);
}
const char* TextureStageStateName(DWORD state) {
    return Find(kStageStates, std::size(kStageStates), state);
}
const char* SamplerStateName(DWORD state) {
    return Find(kSamplerStates, std::size(kSamplerStates), state);
}
const char* PrimitiveTypeName(DWORD type) {
    return Find(kPrimitives, std::size(kPrimitives), type);
}
const char* FormatName(D3DFORMAT format) {
    return Find(kFormats, std::size(kFormats), format);
}

}  // namespace platform::gfx
