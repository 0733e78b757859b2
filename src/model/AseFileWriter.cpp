/*
 * Turns a Scene into the text of an ASCII scene export. WriteAseModel writes the first lines, the
 * scene block and the material list, then lets WriteNode add one block per node; all of them
 * append to a single Out buffer, whose text is the result. The line order and the lines with
 * constant values belong to the format and must stay. Empty optional lists are left out together
 * with their headings.
 */
#include "model/AseFileWriter.h"

#include <cstdarg>
#include <cstdio>

namespace asefile {

namespace {

class Out {
public:
    // The formatted part of a line is cut after 511 characters, because buf also holds the
    // terminator; the tabs go straight into text and do not count. The attribute numbers the
    // hidden this pointer as argument 1, so the format is argument 3 and its values start at 4.
    void Line(int depth, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        text.append(static_cast<size_t>(depth), '\t');
        char buf[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        text += buf;
        text += '\n';
    }
    std::string text;
};

// A space follows the key and tabs part the values, each with four decimals: 1.5 is written as
// 1.5000.
void Node3(Out& o, int d, const char* key, const Vec3& v) {
    o.Line(d, "%s %.4f\t%.4f\t%.4f", key, v[0], v[1], v[2]);
}

void WriteNode(Out& o, const Node& n) {
    o.Line(0, "*GEOMOBJECT {");
    o.Line(1, "*NODE_NAME \"%s\"", n.name.c_str());
    if (n.withNodeTm) {
        o.Line(1, "*NODE_TM {");
        o.Line(2, "*NODE_NAME \"%s\"", n.name.c_str());
        // These lines hold constants but cannot be dropped: the block is read by position, so a
        // missing line would shift every line after it.
        o.Line(2, "*INHERIT_POS 0 0 0");
        o.Line(2, "*INHERIT_ROT 0 0 0");
        o.Line(2, "*INHERIT_SCL 0 0 0");
        for (int r = 0; r < 4; ++r) {
            char key[16];
            std::snprintf(key, sizeof key, "*TM_ROW%d", r);
            Node3(o, 2, key, n.tm[static_cast<size_t>(r)]);
        }
        Node3(o, 2, "*TM_POS", n.pos);
        Node3(o, 2, "*TM_ROTAXIS", n.rotAxis);
        o.Line(2, "*TM_ROTANGLE %.4f", n.rotAngle);
        Node3(o, 2, "*TM_SCALE", n.scale);
        o.Line(2, "*TM_SCALEAXIS 0.0000\t0.0000\t0.0000");
        o.Line(2, "*TM_SCALEAXISANG 0.0000");
        o.Line(1, "}");
    }
    o.Line(1, "*MESH {");
    o.Line(2, "*TIMEVALUE 0");
    o.Line(2, "*MESH_NUMVERTEX %zu", n.vertices.size());
    o.Line(2, "*MESH_NUMFACES %zu", n.faces.size());
    o.Line(2, "*MESH_VERTEX_LIST {");
    for (size_t i = 0; i < n.vertices.size(); ++i)
        o.Line(3, "*MESH_VERTEX %4zu\t%.4f\t%.4f\t%.4f", i, n.vertices[i][0], n.vertices[i][1],
               n.vertices[i][2]);
    o.Line(2, "}");
    o.Line(2, "*MESH_FACE_LIST {");
    for (size_t i = 0; i < n.faces.size(); ++i) {
        const Face& f = n.faces[i];
        // Without a group number, a reader that splits the line at blanks finds *MESH_MTLID one
        // word earlier. Both forms are otherwise the same, with fixed edge flags.
        if (f.emptySmoothing)
            o.Line(3,
                   "*MESH_FACE %4zu:    A: %4d B: %4d C: %4d AB:    1 BC:    1 CA:    0\t "
                   "*MESH_SMOOTHING \t*MESH_MTLID %d",
                   i, f.a, f.b, f.c, f.material);
        else
            o.Line(3,
                   "*MESH_FACE %4zu:    A: %4d B: %4d C: %4d AB:    1 BC:    1 CA:    0\t "
                   "*MESH_SMOOTHING 1 \t*MESH_MTLID %d",
                   i, f.a, f.b, f.c, f.material);
    }
    o.Line(2, "}");
    // Texture vertices have their own numbering: the indices in tfaces point into tvertices, not
    // into vertices. Each of the two blocks depends only on its own list.
    if (!n.tvertices.empty()) {
        o.Line(2, "*MESH_NUMTVERTEX %zu", n.tvertices.size());
        o.Line(2, "*MESH_TVERTLIST {");
        for (size_t i = 0; i < n.tvertices.size(); ++i)
            o.Line(3, "*MESH_TVERT %zu\t%.4f\t%.4f\t%.4f", i, n.tvertices[i][0], n.tvertices[i][1],
                   n.tvertices[i][2]);
        o.Line(2, "}");
    }
    if (!n.tfaces.empty()) {
        o.Line(2, "*MESH_NUMTVFACES %zu", n.tfaces.size());
        o.Line(2, "*MESH_TFACELIST {");
        for (size_t i = 0; i < n.tfaces.size(); ++i)
            o.Line(3, "*MESH_TFACE %zu\t%d\t%d\t%d", i, n.tfaces[i][0], n.tfaces[i][1],
                   n.tfaces[i][2]);
        o.Line(2, "}");
    }
    o.Line(2, "*MESH_NUMCVERTEX 0");
    o.Line(2, "*MESH_NORMALS {");
    // Every face gets the same normal 0, 0, 1; nothing is computed from the vertices.
    for (size_t i = 0; i < n.faces.size(); ++i)
        o.Line(3, "*MESH_FACENORMAL %zu\t0.0000\t0.0000\t1.0000", i);
    o.Line(2, "}");
    o.Line(1, "}");
    o.Line(1, "*PROP_MOTIONBLUR 0");
    o.Line(1, "*PROP_CASTSHADOW 1");
    o.Line(1, "*PROP_RECVSHADOW 1");
    // One filled key list is enough to open the block. Each track then tests its own list, so a
    // node with rotation keys alone gets no empty position or scale track.
    if (!n.posKeys.empty() || !n.rotKeys.empty() || !n.scaleKeys.empty()) {
        o.Line(1, "*TM_ANIMATION {");
        o.Line(2, "*NODE_NAME \"%s\"", n.name.c_str());
        if (!n.posKeys.empty()) {
            o.Line(2, "*CONTROL_POS_TRACK {");
            for (const PosKey& k : n.posKeys)
                o.Line(3, "*CONTROL_POS_SAMPLE %d\t%.4f\t%.4f\t%.4f", k.time, k.value[0],
                       k.value[1], k.value[2]);
            o.Line(2, "}");
        }
        if (!n.rotKeys.empty()) {
            o.Line(2, "*CONTROL_ROT_TRACK {");
            // The angle has six decimals where other values have four. Each angle is relative to
            // the key before it, so rounding errors add up along the track.
            for (const RotKey& k : n.rotKeys)
                o.Line(3, "*CONTROL_ROT_SAMPLE %d\t%.4f\t%.4f\t%.4f\t%.6f", k.time, k.axis[0],
                       k.axis[1], k.axis[2], k.angle);
            o.Line(2, "}");
        }
        if (!n.scaleKeys.empty()) {
            o.Line(2, "*CONTROL_SCALE_TRACK {");
            for (const PosKey& k : n.scaleKeys)
                o.Line(3,
                       "*CONTROL_SCALE_SAMPLE %d\t%.4f\t%.4f\t%.4f\t0.0000\t0.0000\t1.0000\t0.0000",
                       k.time, k.value[0], k.value[1], k.value[2]);
            o.Line(2, "}");
        }
        o.Line(1, "}");
    }
    // Visibility stands beside *TM_ANIMATION, not inside it, so a node that only fades still gets
    // its track.
    if (!n.visibilityKeys.empty()) {
        o.Line(1, "*NODE_VISIBILITY_TRACK {");
        o.Line(2, "*CONTROL_FLOAT_BEZIER {");
        for (const FloatKey& k : n.visibilityKeys)
            o.Line(3, "*CONTROL_BEZIER_FLOAT_KEY %d\t%.4f\t0.0000\t0.0000\t0", k.time, k.value);
        o.Line(2, "}");
        o.Line(1, "}");
    }
    // Material 0 is a valid reference, so 0 is written and the default of -1 is not.
    if (n.materialRef >= 0)
        o.Line(1, "*MATERIAL_REF %d", n.materialRef);
    o.Line(0, "}");
}

}  // namespace

std::string WriteAseModel(const Scene& s) {
    Out o;
    // Passing the text through %s keeps a percent sign in it from being taken as a format.
    o.Line(0, "%s", s.firstLine.c_str());
    o.Line(0, "*COMMENT \"written by the data tool\"");
    o.Line(0, "*SCENE {");
    o.Line(1, "*SCENE_FILENAME \"effect.max\"");
    // %g drops trailing zeros, so the default scene gives 0, 100, 30 and 160.
    o.Line(1, "*SCENE_FIRSTFRAME %g", s.firstFrame);
    o.Line(1, "*SCENE_LASTFRAME %g", s.lastFrame);
    o.Line(1, "*SCENE_FRAMESPEED %g", s.frameSpeed);
    o.Line(1, "*SCENE_TICKSPERFRAME %g", s.ticksPerFrame);
    o.Line(1, "*SCENE_BACKGROUND_STATIC 0.0000\t0.0000\t0.0000");
    o.Line(1, "*SCENE_AMBIENT_STATIC 0.0000\t0.0000\t0.0000");
    o.Line(0, "}");
    if (!s.materials.empty()) {
        o.Line(0, "*MATERIAL_LIST {");
        o.Line(1, "*MATERIAL_COUNT %zu", s.materials.size());
        // The count above is the number of entries, while each block carries the id its caller
        // set. Two materials left at the default id would both be numbered 0.
        for (const Material& m : s.materials) {
            o.Line(1, "*MATERIAL %d {", m.id);
            o.Line(2, "*MATERIAL_NAME \"Material #%d\"", m.id);
            o.Line(2, "*MATERIAL_CLASS \"Standard\"");
            if (m.withOpacityMap) {
                o.Line(2, "*MAP_OPACITY {");
                o.Line(3, "*MAP_NAME \"Map #1\"");
                o.Line(3, "*BITMAP \"C:\\maps\\opacity.tga\"");
                o.Line(2, "}");
            }
            o.Line(2, "*MAP_DIFFUSE {");
            o.Line(3, "*MAP_NAME \"Map #%d\"", m.id);
            o.Line(3, "*MAP_CLASS \"Bitmap\"");
            // Several bitmaps become several *BITMAP lines of one diffuse map. With none, the map
            // block is still written, just without a path.
            for (const std::string& b : m.bitmaps)
                o.Line(3, "*BITMAP \"%s\"", b.c_str());
            o.Line(3, "*BITMAP_FILTER Pyramidal");
            o.Line(2, "}");
            o.Line(1, "}");
        }
        o.Line(0, "}");
    }
    for (const Node& n : s.nodes)
        WriteNode(o, n);
    return o.text;
}

}  // namespace asefile
