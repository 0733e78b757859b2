#include "platform/gfx/GlShaders.h"

#include <cctype>

namespace platform::gfx {

namespace {

// Shared by every vertex stand-in. Constants are the Direct3D c-registers; matrices arrive
// transposed (one register per column of the row-vector matrix), so a transform is four dot
// products. ToTarget turns Direct3D clip space into the backend's: depth from [0, w] to
// [-w, w], y mirrored for top-down targets, Direct3D's half-pixel offset (uFix.xy).
// Fog leaves as Direct3D's fog factor (1 clear, 0 fogged) through a 0-to-1 linear GL fog.
constexpr const char* kVertexHeader = R"(#version 120
uniform vec4 c[REGISTERS];
uniform vec4 uFix;
attribute vec4 aPosition;
attribute vec4 aBlendWeight;
attribute vec4 aBlendIndices;
attribute vec3 aNormal;
attribute vec4 aDiffuse;
attribute vec4 aSpecular;
attribute vec4 aTexcoord0;
attribute vec4 aPosition1;
attribute vec4 aPosition2;
attribute vec4 aPosition3;
attribute vec4 aTexcoord1;
attribute vec4 aTexcoord2;
attribute vec4 aTexcoord3;

vec4 Transform(vec4 p, int r) {
    return vec4(dot(p, c[r]), dot(p, c[r + 1]), dot(p, c[r + 2]), dot(p, c[r + 3]));
}
vec4 ToTarget(vec4 p) {
    return vec4(p.x + p.w * uFix.x, -p.y + p.w * uFix.y, 2.0 * p.z - p.w, p.w);
}
// D3DCOLOR inputs arrive as their bytes (blue, green, red, alpha).
vec4 Colour(vec4 bgra) {
    return bgra.zyxw;
}
void Emit(vec4 clip, vec4 diffuse, vec4 specular, vec2 uv, float fog) {
    gl_Position = ToTarget(clip);
    gl_FrontColor = diffuse;
#ifdef OUT_BACK
    gl_BackColor = diffuse;
    gl_BackSecondaryColor = specular;
#endif
#ifdef OUT_SPECULAR
    gl_FrontSecondaryColor = specular;
#endif
#if OUT_TEXCOORDS > 0
    gl_TexCoord[0] = vec4(uv, 0.0, 1.0);
#endif
#if OUT_TEXCOORDS > 1
    gl_TexCoord[1] = vec4(uv, 0.0, 1.0);
#endif
#if OUT_TEXCOORDS > 2
    gl_TexCoord[2] = vec4(uv, 0.0, 1.0);
#endif
#if OUT_TEXCOORDS > 3
    gl_TexCoord[3] = vec4(uv, 0.0, 1.0);
#endif
#ifdef OUT_FOG
    gl_FogFragCoord = 1.0 - clamp(fog, 0.0, 1.0);
#endif
}
)";

// Skinned characters ("skinmesh%d.vso" and the S, DL and W variants). c0.w = 765.01 is
// 3 x 255: an index byte picks the palette matrix of three registers at c9 + 3k. c1 light
// direction, c2-c5 view-projection, c6 fog (end, -, 1 / (end - start)), c7 material colour,
// c8 second colour; SECOND_LIGHT_REG (c93 or c133) the second light, then the cell origin.
// Lighting follows the processor path of the same drawing: n.l x material + second colour,
// the part above full brightness carried by the specular colour.
constexpr const char* kSkin = R"(
vec3 Bone(float index, vec4 p) {
    int r = 9 + 3 * int(clamp(floor(index * 255.0 + 0.5), 0.0, float((REGISTERS - 12) / 3)));
    return vec3(dot(p, c[r]), dot(p, c[r + 1]), dot(p, c[r + 2]));
}
void main() {
    vec4 p = vec4(aPosition.xyz, 1.0);
    vec4 n = vec4(aNormal, 0.0);
#if INFLUENCES == 1
    vec3 pos = Bone(aBlendIndices.x, p);
    vec3 nrm = Bone(aBlendIndices.x, n);
#else
    vec4 w = vec4(aBlendWeight.xyz, 0.0);
#if INFLUENCES == 2
    w.y = 1.0 - w.x;
    w.z = 0.0;
#elif INFLUENCES == 3
    w.z = 1.0 - w.x - w.y;
#else
    w.w = 1.0 - w.x - w.y - w.z;
#endif
    vec3 pos = w.x * Bone(aBlendIndices.x, p) + w.y * Bone(aBlendIndices.y, p);
    vec3 nrm = w.x * Bone(aBlendIndices.x, n) + w.y * Bone(aBlendIndices.y, n);
#if INFLUENCES >= 3
    pos += w.z * Bone(aBlendIndices.z, p);
    nrm += w.z * Bone(aBlendIndices.z, n);
#endif
#if INFLUENCES == 4
    pos += w.w * Bone(aBlendIndices.w, p);
    nrm += w.w * Bone(aBlendIndices.w, n);
#endif
#endif
    vec4 clip = Transform(vec4(pos, 1.0), 2);
#ifdef SILHOUETTE
    Emit(clip, vec4(1.0), vec4(0.0), aTexcoord0.xy, 1.0);
#else
    float len = length(nrm);
    vec3 unit = len > 0.0 ? nrm / len : nrm;
    vec4 sum = c[7] * max(0.0, dot(unit, c[1].xyz)) + c[8];
#ifdef SECOND_LIGHT
    sum.rgb += max(0.0, dot(unit, c[SECOND_LIGHT_REG].xyz)) * 1.3 *
               vec3(200.0, 200.0, 255.0) / 255.0 * c[0].y;
#endif
    sum.rgb = min(sum.rgb, vec3(2.0));
    vec4 diffuse = vec4(min(sum.rgb, vec3(1.0)), c[7].a);
    vec4 specular = vec4(max(sum.rgb - vec3(1.0), vec3(0.0)), 0.0);
#if INFLUENCES == 1
    vec2 uv = aTexcoord0.xy + c[SECOND_LIGHT_REG + 1].xy;
#else
    vec2 uv = aTexcoord0.xy;
#endif
    Emit(clip, diffuse, specular, uv, (c[6].x - clip.w) * c[6].z);
#endif
}
)";

// Map meshes ("TWEEN_VS.vsh") and the pre-game scene objects ("OBJ_VS.txt"): c0-c3
// world-view-projection, c4-c7 world-view, c16 fog (start, end, 1 / (end - start)),
// c18 (f, f^2, f^3) of the morph fraction. With the morph declaration the four position
// streams are the previous, current, next and second-next frames of a Catmull-Rom spline.
constexpr const char* kMorph = R"(
uniform float uMorph;
void main() {
    vec3 p = aPosition.xyz;
    if (uMorph > 0.5) {
        vec3 p0 = aPosition.xyz, p1 = aPosition1.xyz, p2 = aPosition2.xyz, p3 = aPosition3.xyz;
        vec3 f = c[18].xyz;
        p = 0.5 * (2.0 * p1 + (p2 - p0) * f.x + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * f.y +
                   (3.0 * p1 - p0 - 3.0 * p2 + p3) * f.z);
    }
    vec4 P = vec4(p, 1.0);
    float depth = dot(P, c[6]);
    Emit(Transform(P, 0), Colour(aDiffuse), Colour(aSpecular), aTexcoord0.xy,
         (c[16].y - depth) * c[16].z);
}
)";

// Water surfaces ("Water_VS.txt"): c0-c3 view-projection, c4-c7 view, c16 fog, c18.zw the
// wave offset, c19.xy the scroll of the surface.
constexpr const char* kWater = R"(
void main() {
    vec4 P = vec4(aPosition.xyz, 1.0);
    float depth = dot(P, c[6]);
    Emit(Transform(P, 0), Colour(aDiffuse), vec4(0.0), aTexcoord0.xy + c[19].xy + c[18].zw,
         (c[16].y - depth) * c[16].z);
}
)";

// The sky's clouds ("SKY_VS.txt"): c0-c3 world-view-projection, c4 the scroll added to the
// texture coordinates.
constexpr const char* kSky = R"(
void main() {
    vec4 P = vec4(aPosition.xyz, 1.0);
    Emit(Transform(P, 0), Colour(aDiffuse), vec4(0.0), aTexcoord0.xy + c[4].xy, 1.0);
}
)";

// The terrain's program ("groundVS.vsh") is created but never bound by the game; it
// transforms by c0-c3 like the others.
constexpr const char* kGround = R"(
void main() {
    vec4 P = vec4(aPosition.xyz, 1.0);
    Emit(Transform(P, 0), Colour(aDiffuse), Colour(aSpecular), aTexcoord0.xy, 1.0);
}
)";

// Weapon add-ons ("binmesh.vso"): c9-c11 the add-on's matrix (a bow's palette matrix k at
// c9 + 3k by its index byte), c2-c5 view-projection, c1 light direction, c7 ambient and c8
// diffuse colour.
constexpr const char* kAddOn = R"(
vec3 Bone(float index, vec4 p) {
    int r = 9 + 3 * int(clamp(floor(index * 255.0 + 0.5), 0.0, 7.0));
    return vec3(dot(p, c[r]), dot(p, c[r + 1]), dot(p, c[r + 2]));
}
void main() {
    vec3 pos = Bone(aBlendIndices.x, vec4(aPosition.xyz, 1.0));
    vec3 nrm = Bone(aBlendIndices.x, vec4(aNormal, 0.0));
    float len = length(nrm);
    vec3 unit = len > 0.0 ? nrm / len : nrm;
    vec4 col = clamp(c[7] + c[8] * max(0.0, dot(unit, c[1].xyz)), 0.0, 1.0);
    col.a = 1.0;
    Emit(Transform(vec4(pos, 1.0), 2), col, vec4(0.0), aTexcoord0.xy, 1.0);
}
)";

// The glow effect's vertex functions take the quad's clip-space position as it is.
constexpr const char* kCopy4 = R"(
void main() {
    Emit(vec4(aPosition.xyz, 1.0), vec4(1.0), vec4(0.0), aTexcoord0.xy, 1.0);
    gl_TexCoord[1] = vec4(aTexcoord1.xy, 0.0, 1.0);
    gl_TexCoord[2] = vec4(aTexcoord2.xy, 0.0, 1.0);
    gl_TexCoord[3] = vec4(aTexcoord3.xy, 0.0, 1.0);
}
)";

constexpr const char* kCopy1 = R"(
void main() {
    Emit(vec4(aPosition.xyz, 1.0), vec4(1.0), vec4(0.0), aTexcoord0.xy, 1.0);
}
)";

// The glow effect's pixel functions; sampler uniforms carry the effect's sampler names.
constexpr const char* kPixelHeader = R"(#version 120
uniform sampler2D SamplerSrcMap;
uniform sampler2D SamplerSrc;
uniform sampler2D SamplerSrc1;
uniform float fBright;
)";

constexpr const char* kLast = R"(
void main() {
    gl_FragColor = texture2D(SamplerSrcMap, gl_TexCoord[3].xy);
}
)";

constexpr const char* kBox = R"(
void main() {
    gl_FragColor = texture2D(SamplerSrcMap, gl_TexCoord[0].xy) * 0.25 +
                   texture2D(SamplerSrcMap, gl_TexCoord[1].xy) * 0.25 +
                   texture2D(SamplerSrcMap, gl_TexCoord[2].xy) * 0.25 +
                   texture2D(SamplerSrcMap, gl_TexCoord[3].xy) * 0.25;
}
)";

constexpr const char* kCombine = R"(
void main() {
    gl_FragColor = texture2D(SamplerSrc1, gl_TexCoord[0].xy) +
                   texture2D(SamplerSrc, gl_TexCoord[0].xy) * 2.0 * fBright;
}
)";

constexpr const char* kBright = R"(
void main() {
    float r = (texture2D(SamplerSrcMap, gl_TexCoord[0].xy).r - 0.8) * 5.0;
    gl_FragColor = vec4(r);
}
)";

constexpr const char* kLerp = R"(
void main() {
    gl_FragColor = mix(texture2D(SamplerSrc1, gl_TexCoord[0].xy),
                       texture2D(SamplerSrc, gl_TexCoord[0].xy), 0.3);
}
)";

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// The file part of a Windows- or POSIX-style path.
std::string_view BaseName(std::string_view path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

StandInSource Make(const std::string& defines, const char* body, int registers,
                   const StandInOutputs& out, StandInSpecular specular = StandInSpecular::Zero) {
    StandInSource s;
    s.registers = registers;
    s.specular = specular;
    std::string outputs =
        "#define OUT_TEXCOORDS " + std::to_string(out.texcoords < 0 ? 0 : out.texcoords) + "\n";
    if (out.specular)
        outputs += "#define OUT_SPECULAR\n";
    if (out.fog)
        outputs += "#define OUT_FOG\n";
    if (out.back)
        outputs += "#define OUT_BACK\n";
    s.glsl = kVertexHeader;
    s.glsl.insert(s.glsl.find('\n') + 1,
                  "#define REGISTERS " + std::to_string(registers) + "\n" + outputs + defines);
    s.glsl += body;
    return s;
}

// "[w][s|dl]skinmesh<n>.vso" with n from 1 to 4.
bool SkinVariant(const std::string& name, std::string* defines, int* registers) {
    std::string_view n = name;
    bool wide = false;
    if (!n.empty() && n[0] == 'w' && n.substr(0, 8) != "skinmesh") {
        wide = true;
        n.remove_prefix(1);
    }
    std::string extra;
    if (n.substr(0, 2) == "dl") {
        extra = "#define SECOND_LIGHT\n";
        n.remove_prefix(2);
    } else if (!n.empty() && n[0] == 's' && n.substr(0, 8) != "skinmesh") {
        extra = "#define SILHOUETTE\n";
        n.remove_prefix(1);
    }
    if (n.size() != 13 || n.substr(0, 8) != "skinmesh" || n.substr(9) != ".vso" || n[8] < '1' ||
        n[8] > '4') {
        return false;
    }
    int base = wide ? 133 : 93;
    *registers = base + 3;
    *defines = extra + "#define INFLUENCES " + std::string(1, n[8]) +
               "\n#define SECOND_LIGHT_REG " + std::to_string(base) + "\n";
    return true;
}

}  // namespace

StandInSource VertexStandIn(std::string_view name, const StandInOutputs& out) {
    if (name == "VS_Copy4")
        return Make("", kCopy4, 1, out);
    if (name == "VS_Copy1")
        return Make("", kCopy1, 1, out);
    std::string file = Lower(BaseName(name));
    std::string defines;
    int registers = 0;
    if (SkinVariant(file, &defines, &registers)) {
        const bool silhouette = defines.find("SILHOUETTE") != std::string::npos;
        return Make(defines, kSkin, registers, out,
                    silhouette ? StandInSpecular::Zero : StandInSpecular::Computed);
    }
    if (file == "tween_vs.vsh" || file == "obj_vs.txt")
        return Make("", kMorph, 20, out, StandInSpecular::Attribute);
    if (file == "water_vs.txt")
        return Make("", kWater, 20, out);
    if (file == "sky_vs.txt")
        return Make("", kSky, 5, out);
    if (file == "groundvs.vsh")
        return Make("", kGround, 4, out, StandInSpecular::Attribute);
    if (file == "binmesh.vso")
        return Make("", kAddOn, 33, out);
    return {};
}

StandInSource PixelStandIn(std::string_view name) {
    const char* body = name == "PS_Last"      ? kLast
                       : name == "PS_Box"     ? kBox
                       : name == "PS_Combine" ? kCombine
                       : name == "PS_Bright"  ? kBright
                       : name == "PS_Lerp"    ? kLerp
                                              : nullptr;
    StandInSource s;
    if (body)
        s.glsl = std::string(kPixelHeader) + body;
    return s;
}

const char* StandInAttributeName(unsigned slot) {
    static const char* const kNames[kAttrCount] = {
        "aPosition",  "aBlendWeight", "aBlendIndices", "aNormal",    "aDiffuse",
        "aSpecular",  "aTexcoord0",   "aPosition1",    "aPosition2", "aPosition3",
        "aTexcoord1", "aTexcoord2",   "aTexcoord3",    nullptr};
    return slot < kAttrCount ? kNames[slot] : nullptr;
}

}  // namespace platform::gfx
