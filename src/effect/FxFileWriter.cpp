/*
 * Turns field values into the text of billboard definitions, composites and the effect index. Each
 * writer builds one string and returns it without touching the disk, and the caller's eol ends
 * each line. Fields that are unset, empty or out of range mostly lose their whole line instead of
 * getting a placeholder, so a reader's defaults apply to them. The index layout has to match what
 * ReadIndex in FxIndex.cpp splits and counts.
 */
#include "effect/FxFileWriter.h"

#include <cstdio>

namespace {

// Nine significant digits are enough to bring any finite float back exactly, so 0.1f is written as
// 0.100000001 and not as a rounded 0.1.
std::string Num(float v) {
    char b[48];
    std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
    return b;
}

std::string Vec(const platform::gfx::D3DXVECTOR3& v) {
    return Num(v.x) + " " + Num(v.y) + " " + Num(v.z);
}

}  // namespace

std::string WriteBillboardFile(const BillboardDefinition& d, const char* eol) {
    std::string s;
    auto line = [&](const std::string& keyword, const std::string& value) {
        // An empty value gives the bare keyword with no trailing space, which BEGIN and END rely
        // on.
        s += keyword + (value.empty() ? "" : " " + value) + eol;
    };
    // Both arrays are indexed directly by the definition's numbers, so the 0..2 checks below must
    // follow any change in their length. A number outside the range writes no line.
    static const char* kTypes[] = {"BILLBOARD", "YBOARD", "GROUND"};
    static const char* kBlends[] = {"BASICBLEND", "ALPHABLEND", "ADDBLEND"};
    line("BILLBOARD:", "");
    line("BEGIN", "");
    if (!d.effectName.empty())
        line("EFFECT_NAME:", d.effectName);
    if (!d.description.empty())
        line("DESCRIPTION:", d.description);
    line("MAX_CHILD:", std::to_string(d.maxChildren));
    line("CHILD/TIME:", std::to_string(d.childrenPerEmission));
    line("EMITTER_LIFE:", Num(d.emitterLife));
    line("CHILD_LIFE:", Num(d.childLifeMin) + " " + Num(d.childLifeMax));
    line("INTERVAL:", Num(d.intervalMin) + " " + Num(d.intervalMax));
    line("EMIT_POSITION:", Vec(d.emitPosition));
    line("EMIT_RANGE:", Vec(d.emitRange));
    if (d.billboardType >= 0 && d.billboardType <= 2)
        line("BILLBOARDTYPE:", kTypes[d.billboardType]);
    if (d.blendType >= 0 && d.blendType <= 2)
        line("BLENDTYPE:", kBlends[d.blendType]);
    line("LOCAL_SPACE:", std::to_string(d.localSpace));
    if (d.boneName != "NONE")
        line("BONENAME:", d.boneName);
    for (const ColorKey& k : d.colorKeys) {
        // The colour is split from the top byte down into fractions of 255. For example 0xFF800000
        // gives 1 0.501960814 0 0, and FxPackChannel would round the second value back to 128.
        const uint32_t c = k.colour;
        line("KEY_COLOR:", Num(k.time) + " " + Num(float(c >> 24) / 255.0f) + " " +
                               Num(float(c >> 16 & 255) / 255.0f) + " " +
                               Num(float(c >> 8 & 255) / 255.0f) + " " + Num(float(c & 255) / 255.0f));
    }
    for (const DirectionKey& k : d.directionKeys)
        line("KEY_DIRECTION:", Num(k.time) + " " + Num(k.x) + " " + Num(k.y) + " " + Num(k.z) +
                                   " " + Num(k.speed));
    for (const RotateKey& k : d.rotateKeys)
        line("KEY_ROTATE:", Num(k.time) + " " + Num(k.angle));
    for (const ScaleKey& k : d.scaleKeys)
        line("KEY_SCALE:", Num(k.time) + " " + Num(k.x) + " " + Num(k.y));
    if (!d.textureName.empty())
        line("TEXTURE_NAME:", d.textureName);
    line("TEX_DIVIDE_X:", std::to_string(d.divideX));
    line("TEX_DIVIDE_Y:", std::to_string(d.divideY));
    line("TEX_FRAMECOUNT:", std::to_string(d.frameCount));
    line("FRAME_DELAY:", Num(d.frameDelay));
    line("SYNCLIFETIME:", std::to_string(d.syncLifetime));
    // The guide names go out as a pair; an object name without a guide file is not written.
    if (d.guideFile != "NONE") {
        line("ASEGUIDE_FILENAME:", d.guideFile);
        line("ASEGUIDE_OBJNAME:", d.guideObject);
    }
    line("END", "");
    return s;
}

std::string WriteFxmFile(const FxmFields& f, const char* eol) {
    std::string s = std::string("MANAGER:") + eol + "BEGIN" + eol;
    // The optional decides whether the line exists, not the text: a bone set to an empty string
    // still writes the keyword.
    if (f.followBone)
        s += "FOLLOW_BONE: " + *f.followBone + eol;
    for (const FxmObjectFields& o : f.objects) {
        const std::string p = o.mesh ? "MESH_" : "BILLBOARD_";
        // The wrap of eol in std::string is needed because the conditional yields a plain pointer,
        // and two pointers cannot be added.
        s += (o.mesh ? "MESH_OBJECT_BEGIN:" : "BILLBOARD_OBJECT_BEGIN:") + std::string(eol);
        if (!o.file.empty())
            s += p + "FILENAME: " + o.file + eol;
        if (o.followBone)
            s += p + "FOLLOWBONE: " + *o.followBone + eol;
        if (!o.blend.empty())
            s += p + "BLEND_MODE: " + o.blend + eol;
        if (o.revisionPosition)
            s += p + "REVISION_POSITION: " + Vec(*o.revisionPosition) + eol;
        if (o.revisionRotation)
            s += p + "REVISION_ROTATE: " + Vec(*o.revisionRotation) + eol;
        if (o.revisionScale)
            s += p + "REVISION_SCALE: " + Vec(*o.revisionScale) + eol;
        // Depth and UV lines exist only for meshes, so these fields are ignored on a billboard
        // object.
        if (o.mesh && !o.useZBuffer.empty())
            s += "MESH_USEZBUFFER: " + o.useZBuffer + eol;
        if (o.mesh && o.uvTransform)
            s += "MESH_UVTRANSFORM: " + Vec(*o.uvTransform) + eol;
        s += (o.mesh ? "MESH_OBJECT_END:" : "BILLBOARD_OBJECT_END:") + std::string(eol);
    }
    s += std::string("END:") + eol;
    return s;
}

std::string WriteFxIndex(const std::vector<FxIndexSection>& sections, const char* eol) {
    std::string s;
    for (const FxIndexSection& sec : sections) {
        s += sec.tag + eol;
        // An empty name drops its column, giving the two-column form; "12", "SHOES" and "a.fxm"
        // give three. ReadIndex splits at whitespace, so names and files must contain none.
        for (const FxIndexEntry& e : sec.entries)
            s += std::to_string(e.number) + "\t" + (e.name.empty() ? "" : e.name + "\t") + e.file +
                 eol;
        s += eol;
    }
    return s;
}
