// The ".amd" reader: the subset of the ASCII scene grammar that effect models use. Blocks are
// found by keyword and closed by the next line whose first word is "}" (nested braces are not
// counted), and a few blocks are read by position, so the exporter's line order is required.
#include "model/ASEModel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/Startup.h"
#include "core/Texture.h"
#include "framework/UniCharProcess.h"
#include "platform/base/DebugOutput.h"
#include "platform/fs/FileSystem.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;
using gfx::D3DXQUATERNION;
using gfx::D3DXVECTOR3;

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whole words only, ignoring ASCII case: the loop stops where either word ends, and the last test
// passes only if both ended there. "*mesh" equals "*MESH", but "*MESH" does not equal
// "*MESH_NORMALS".
bool SameWord(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (LowerAscii(*a) != LowerAscii(*b))
            return false;
    return *a == *b;
}

// Unit quaternion for a unit axis and an angle in radians; the axis is not normalised here. An
// axis of 0, 0, 0 with angle 0 gives the identity 0, 0, 0, 1.
D3DXQUATERNION AxisAngle(float x, float y, float z, float angle) {
    const float s = std::sin(angle / 2.0f);
    return {x * s, y * s, z * s, std::cos(angle / 2.0f)};
}

}  // namespace

// One pass over the text, fgets-style: a line is at most 255 characters (a longer one comes
// over several reads); its first word is kept beside it. At the end of the text a read changes
// nothing.
class CASEModel::Reader {
public:
    // Holds a view of the text and a reference to the model's line counter, so both must outlive
    // the reader.
    Reader(std::string_view text, int& counter) : text_(text), counter_(counter) {}

    bool ReadLine() {
        if (pos_ >= text_.size())
            return false;
        size_t n = 0;
        // One place is left for the terminator. A 300-character line arrives as 255 characters and
        // then 45, and the second part gets a first word of its own, which is compared with
        // keywords like any other.
        while (n < kAseLineChars - 1 && pos_ < text_.size()) {
            const char c = text_[pos_++];
            line[n++] = c;
            if (c == '\n')
                break;
        }
        line[n] = '\0';
        // A line without a word has none: a stale word would re-open the previous block.
        if (std::sscanf(line, "%79s", word) != 1)
            word[0] = '\0';
        // Counts reads rather than file lines, so a line split over two reads counts twice.
        ++counter_;
        return true;
    }
    bool Is(const char* keyword) const { return SameWord(word, keyword); }
    // Counts from the file are refused beyond what the rest of the text can hold: every line
    // they promise takes at least a character and its end.
    int32_t Bounded(int32_t n) const {
        if (n <= 0)
            return 0;
        // A count that is too large becomes 0 and is not cut down to fit: with 10 characters left
        // the room is 5, so 5 passes and 6 gives 0.
        const size_t room = (text_.size() - pos_) / 2;
        return static_cast<size_t>(n) > room ? 0 : n;
    }
    // Called with the block's opening line current; it leaves the closing line current, so the
    // caller's next read is the first line after the block. The end of the text also stops it.
    void SkipBlock() {
        while (ReadLine() && !Is("}")) {
        }
    }

    char line[kAseLineChars] = {};
    char word[kAseWordChars] = {};

private:
    std::string_view text_;
    size_t pos_ = 0;
    int& counter_;
};

std::string AseTexturePath(const std::string& installRoot, const std::string& bitmap) {
    const size_t cut = bitmap.find_last_of("\\/:");
    std::string file = cut == std::string::npos ? bitmap : bitmap.substr(cut + 1);
    // Without a usable file part the path would name the folder itself or its parent; the empty
    // result makes ParseMaterial leave the material out of the table.
    if (file.empty() || file == "." || file == "..")
        return {};
    std::string path = installRoot + "\\datas\\effect\\amd\\" + file;
    // The cut comes before the extension is replaced, so a path that was too long still ends in
    // "dxt".
    if (path.size() > kAseLineChars - 1)
        path.resize(kAseLineChars - 1);
    // Replaces by position without looking for a dot: "C:\maps\Fire.TGA" has become "Fire.TGA"
    // above, turns into "Fire.dxt" here and ends as "fire.dxt".
    if (path.size() >= 3)
        path.replace(path.size() - 3, 3, "dxt");
    return CUniCharProcess::ToLowerString(path);
}

// A node without a transform block keeps the identity, so ToLocalSpace leaves its vertices where
// they are.
CASEMesh::CASEMesh() {
    gfx::D3DXMatrixIdentity(&matrixC);
    gfx::D3DXMatrixIdentity(&matrixA);
    gfx::D3DXMatrixIdentity(&spare);
    gfx::D3DXMatrixIdentity(&matrixB);
    gfx::D3DXMatrixIdentity(&nodeTransform);
    gfx::D3DXMatrixIdentity(&world);
}

CASEMesh::~CASEMesh() {
    delete faceGroup;
    if (texture)
        texture->Release();
    // The rest of the chain goes too, one by one rather than by recursion (a long list).
    CASEMesh* n = next;
    // The link is cut before each delete, here and in the loop, so that the nested destructor
    // finds no chain to walk and no mesh is deleted twice.
    next = nullptr;
    while (n) {
        CASEMesh* after = n->next;
        n->next = nullptr;
        delete n;
        n = after;
    }
}

// Needs the parsed faces: ParseTFaceList has already copied the texture coordinates into them,
// which is why the list can be dropped here. May be called again, as the old group is deleted
// first. FillVertices must follow, since the draw vertices start zeroed and written only holds the
// full face count until then.
void CASEMesh::BuildFaceGroup() {
    texVertices.clear();
    texVertices.shrink_to_fit();
    delete faceGroup;
    faceGroup = new AseFaceGroup;
    faceGroup->written = faceCount;
    faceGroup->faceCount = faceCount;
    faceGroup->vertices.assign(static_cast<size_t>(faceCount) * 3, AseDrawVertex{});
    faceGroup->order.resize(static_cast<size_t>(faceCount));
    for (int32_t i = 0; i < faceCount; ++i)
        faceGroup->order[static_cast<size_t>(i)] = i;
}

// Packs the drawable faces at the front of the vertex array and counts them in written. With three
// faces and the middle one hidden, faces 0 and 2 fill vertices 0-2 and 3-5 and written ends at 2.
// The colour field is left alone.
void CASEMesh::FillVertices() {
    if (!faceGroup)
        return;
    faceGroup->written = 0;
    for (int32_t index : faceGroup->order) {
        if (index < 0 || index >= static_cast<int32_t>(faces.size()))
            continue;
        const AseFace& f = faces[static_cast<size_t>(index)];
        if (!f.visible)
            continue;
        bool inside = true;
        // One bad corner drops the whole face, because the copy below indexes vertices with all
        // three.
        for (int32_t c : f.corner)
            inside = inside && c >= 0 && c < static_cast<int32_t>(vertices.size());
        if (!inside)
            continue;
        // The slot follows written, not the face's index, so skipped faces leave no gap. It cannot
        // pass the end while order has one entry per face, as BuildFaceGroup sets it up.
        AseDrawVertex* out = &faceGroup->vertices[static_cast<size_t>(faceGroup->written) * 3];
        for (int k = 0; k < 3; ++k) {
            const AseVertex& v = vertices[static_cast<size_t>(f.corner[k])];
            out[k].x = v.x, out[k].y = v.y, out[k].z = v.z;
            out[k].u = f.uv[k][0], out[k].v = f.uv[k][1];
        }
        ++faceGroup->written;
    }
}

CASEModel::CASEModel() = default;

CASEModel::~CASEModel() {
    Destroy();
}

int CASEModel::SetDevice(gfx::IDirect3DDevice9* device, rozu::cVertexBuffer* sharedBuffer) {
    device_ = device;
    sharedBuffer_ = sharedBuffer;
    return 0;
}

// Deleting the head frees the whole chain through the mesh destructor. The device, shared buffer
// and texture pool pointers stay set, so the model can be loaded again.
void CASEModel::Destroy() {
    delete meshes_;
    meshes_ = nullptr;
    materials_.Clear();
}

int CASEModel::MeshCount() const {
    int n = 0;
    for (CASEMesh* m = meshes_; m; m = m->next)
        ++n;
    return n;
}

// Takes ownership and puts the mesh at the head, so the list runs in the reverse of the file's
// order.
void CASEModel::AddMesh(CASEMesh* mesh) {
    mesh->next = meshes_;
    meshes_ = mesh;
}

// Lower-cases the path to match the pool's keys. Without a pool the result is null, so
// SetTexturePool has to be called before loading for meshes to get textures.
rozu::cTexture* CASEModel::FindTexture(const std::string& path) const {
    if (!texturePool_)
        return nullptr;
    return texturePool_->FindResource(CUniCharProcess::ToLowerString(path));
}

int CASEModel::Load(const char* path) {
    platform::fs::TextReader file;
    if (!path || !file.Open(path)) {
        char text[128];
        std::snprintf(text, sizeof text, "%s open failed\n", path ? path : "");
        platform::base::OutputDebugStringA(text);
        return 0;
    }
    return LoadText(file.Text());
}

int CASEModel::LoadText(std::string_view text) {
    // The limits start inverted so that the first vertex replaces them; a model without vertices
    // keeps a minimum above its maximum.
    for (int i = 0; i < 3; ++i)
        boundsMin_[i] = 100000.0f, boundsMax_[i] = -100000.0f;
    lineCounter_ = 0;
    delete meshes_;
    meshes_ = nullptr;
    Reader r(text, lineCounter_);
    ParseFile(r);
    // Must run after parsing, which supplies the node transforms, and before FillVertices, which
    // copies the positions into the draw vertices.
    ToLocalSpace();
    for (CASEMesh* m = meshes_; m; m = m->next) {
        gfx::D3DXMatrixIdentity(&m->world);
        m->BuildFaceGroup();
        m->FillVertices();
    }
    return 1;
}

namespace {

// Starts with the "*SCENE" line current and takes exactly eight more lines by position, without
// checking their keywords. The four values must come in the order first frame, last frame, frame
// speed, ticks per frame; a value that does not scan leaves its field unchanged.
template <class R>
void ParseScene(R& r, float& first, float& last, float& speed, float& ticks) {
    r.ReadLine();  // the scene's file name
    float* targets[4] = {&first, &last, &speed, &ticks};
    for (float* t : targets) {
        if (!r.ReadLine())
            return;
        std::sscanf(r.line, "%*s%f", t);
    }
    for (int i = 0; i < 3; ++i)
        r.ReadLine();  // background, ambient, the closing brace
}

// Walks one material block from its opening line to its closing brace, collecting the quoted
// diffuse bitmap name; the self-illumination and opacity maps are skipped so that their bitmaps
// are not taken for it.
template <class R>
void ParseMaterial(R& r, bool haveId, int32_t id, AseMaterialTable& table) {
    std::string name;
    for (;;) {
        if (r.Is("*MAP_SELFILLUM") || r.Is("*MAP_OPACITY")) {
            r.SkipBlock();
        } else if (r.Is("*MAP_DIFFUSE")) {
            while (r.ReadLine() && !r.Is("}")) {
                if (!r.Is("*BITMAP"))
                    continue;
                char second[kAseLineChars] = {};
                if (std::sscanf(r.line, "%*s%255s", second) != 1)
                    continue;
                const char* open = std::strchr(second, '"');
                if (!open)
                    continue;
                for (const char* c = open + 1; *c && *c != '"'; ++c)
                    if (name.size() < kAseLineChars - 1)
                        name += *c;
            }
        }
        // Reads on before testing for "}": after a map block the current line is that map's own
        // brace, which must not be taken for the end of the material.
        if (!r.ReadLine() || r.Is("}"))
            break;
    }
    // Tested only now, so a material without a number is still read to its end and the reader
    // stands after it.
    if (!haveId)
        return;
    const std::string path = AseTexturePath(InstallRoot(), name);
    if (!path.empty())
        table.Insert(id, path);
}

// A file point or axis (x, y, z) in the engine's axes.
void Converted(float x, float y, float z, float out[3]) {
    // The point (1, 2, 3) becomes (1, 3, 2). Swapping two axes mirrors space, which reverses
    // triangle winding; the face readers make up for it by storing corners as A, C, B.
    out[0] = x, out[1] = z, out[2] = y;
}

// Fills out in every case, with 0 for numbers that did not scan, and returns true only when all
// three were read. Callers that must keep an earlier value have to test the result.
template <class R>
bool ScanVector(R& r, float out[3]) {
    float x = 0, y = 0, z = 0;
    const bool ok = std::sscanf(r.line, "%*s%f%f%f", &x, &y, &z) == 3;
    Converted(x, y, z, out);
    return ok;
}

// Reads the whole block by position: four matrix rows, position, rotation axis, rotation angle,
// scale, scale axis, scale axis angle, closing brace. If the text ends early, the fields not yet
// reached keep their defaults.
template <class R>
void ParseNodeTM(R& r, CASEMesh& m) {
    gfx::D3DXMatrixIdentity(&m.nodeTransform);
    // The fifth line read here is already the first matrix row, which is why the loop below does
    // not read again for i = 0.
    for (int i = 0; i < 5; ++i)
        if (!r.ReadLine())
            return;
    // The second and third rows trade places just as ScanVector swaps the components within a row;
    // both swaps are needed. The file's second row (0, 1, 0) becomes (0, 0, 1) and lands in row 2,
    // so an identity stays an identity. Row 3 is the translation.
    const int rows[4] = {0, 2, 1, 3};
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && !r.ReadLine())
            return;
        float v[3];
        // A row that does not scan keeps its identity values; the fourth column is never written,
        // so it stays 0, 0, 0, 1.
        if (ScanVector(r, v))
            for (int k = 0; k < 3; ++k)
                m.nodeTransform.m[rows[i]][k] = v[k];
    }
    float v[3];
    if (!r.ReadLine())
        return;
    if (ScanVector(r, v))
        m.tracks.restPosition = D3DXVECTOR3(v);
    float axis[3] = {0, 0, 0}, angle = 0;
    if (!r.ReadLine())
        return;
    ScanVector(r, axis);
    if (!r.ReadLine())
        return;
    std::sscanf(r.line, "%*s%f", &angle);
    m.tracks.restRotation = AxisAngle(axis[0], axis[1], axis[2], angle);
    if (!r.ReadLine())
        return;
    if (ScanVector(r, v))
        m.tracks.restScale = D3DXVECTOR3(v);
    float saxis[3] = {0, 0, 0}, sangle = 0;
    if (!r.ReadLine())
        return;
    ScanVector(r, saxis);
    if (!r.ReadLine())
        return;
    std::sscanf(r.line, "%*s%f", &sangle);
    m.scaleAxisRotation = AxisAngle(saxis[0], saxis[1], saxis[2], sangle);
    r.ReadLine();  // the closing brace
}

// Starts with the count line current. When the count is zero, unreadable or refused, no list line
// is consumed and the loop in ParseMesh reads on from there.
template <class R>
void ParseTVertList(R& r, CASEMesh& m) {
    int32_t n = 0;
    if (std::sscanf(r.line, "%*s%d", &n) != 1 || n <= 0)
        return;
    n = r.Bounded(n);
    if (n == 0)
        return;
    m.texVertices.assign(static_cast<size_t>(n), AseTexVertex{});
    r.ReadLine();  // the list's opening line
    for (int32_t i = 0; i < n; ++i) {
        if (!r.ReadLine())
            return;
        int32_t index = -1;
        float u = 0, v = 0, w = 0;
        // Three values are enough, since the third texture coordinate is not used.
        if (std::sscanf(r.line, "%*s%d%f%f%f", &index, &u, &v, &w) < 3)
            continue;
        // Entries go to the index written on their line, not in line order. V is turned over
        // because Direct3D counts it from the top: 0.25 is stored as 0.75.
        if (index >= 0 && index < n)
            m.texVertices[static_cast<size_t>(index)] = {u, 1.0f - v};
    }
    r.ReadLine();  // the closing brace
}

// Copies texture coordinates into the faces, so both the face list and the texture vertices must
// have been read before. A line with an index out of range leaves that face's coordinates as they
// were.
template <class R>
void ParseTFaceList(R& r, CASEMesh& m) {
    int32_t n = 0;
    if (std::sscanf(r.line, "%*s%d", &n) != 1 || n <= 0)
        return;
    n = r.Bounded(n);
    if (n == 0)
        return;
    r.ReadLine();
    const auto tv = static_cast<int32_t>(m.texVertices.size());
    for (int32_t i = 0; i < n; ++i) {
        if (!r.ReadLine())
            return;
        int32_t face = -1, a = -1, b = -1, c = -1;
        // With no texture vertices the lines are still read, so the reader ends up past the list.
        if (std::sscanf(r.line, "%*s%d%d%d%d", &face, &a, &b, &c) != 4 || tv == 0)
            continue;
        if (face < 0 || face >= static_cast<int32_t>(m.faces.size()))
            continue;
        if (a < 0 || a >= tv || b < 0 || b >= tv || c < 0 || c >= tv)
            continue;
        AseFace& f = m.faces[static_cast<size_t>(face)];
        // The same A, C, B order as the face's corners, so each coordinate stays with its vertex:
        // a = 4, b = 5, c = 6 gives 4, 6, 5.
        const int32_t order[3] = {a, c, b};
        for (int k = 0; k < 3; ++k) {
            f.uv[k][0] = m.texVertices[static_cast<size_t>(order[k])].u;
            f.uv[k][1] = m.texVertices[static_cast<size_t>(order[k])].v;
        }
    }
    r.ReadLine();
}

// Reads one line for each face ParseMesh made room for; faces are stored in line order and the
// number on the line is ignored. The vertices must already be in place, as corners are checked
// against their count.
template <class R>
void ParseFaceList(R& r, CASEMesh& m) {
    const auto nv = static_cast<int32_t>(m.vertices.size());
    for (size_t i = 0; i < m.faces.size(); ++i) {
        if (!r.ReadLine())
            return;
        char w[8][kAseWordChars] = {};
        char smoothing[kAseSmoothingWordChars] = {}, after[kAseSmoothingWordChars] = {};
        int32_t a = 0, b = 0, c = 0, e0 = 0, e1 = 0, e2 = 0, last = 0;
        // The numbers sit between label words, which are read only to be passed over; w[0] is used
        // a second time for the smoothing keyword. The widths match the buffers, one character
        // less for the terminator.
        const int got = std::sscanf(
            r.line, "%79s%79s%79s%d%79s%d%79s%d%79s%d%79s%d%79s%d%79s%19s%19s%d", w[0], w[1], w[2],
            &a, w[3], &b, w[4], &c, w[5], &e0, w[6], &e1, w[7], &e2, w[0], smoothing, after, &last);
        AseFace& f = m.faces[i];
        // The eighth value is corner C. A shorter line keeps the default corners 0, 0, 0.
        if (got < 8)
            continue;
        f.corner[0] = a, f.corner[1] = c, f.corner[2] = b;
        for (int32_t k : f.corner)
            if (k < 0 || k >= nv)
                f.visible = 0;  // a corner outside the vertex list: the face is not drawn
        // The smoothing group may be blank, which moves the words along by one. "*MESH_SMOOTHING 1
        // *MESH_MTLID 3" puts the keyword in after and 3 in last, 18 values in all; without the 1
        // the keyword lands in smoothing and "3" in after.
        if (SameWord(after, "*MESH_MTLID") && got >= 18)
            f.materialId = last;
        else if (SameWord(smoothing, "*MESH_MTLID"))
            f.materialId = static_cast<int32_t>(std::strtol(after, nullptr, 10));
    }
    r.ReadLine();
}

// Time value, vertex count, face count, vertex list and face list are taken in that fixed order;
// the rest is found by keyword. The caller's bounds are widened on the way.
template <class R>
void ParseMesh(R& r, CASEMesh& m, float bmin[3], float bmax[3]) {
    r.ReadLine();  // *TIMEVALUE
    int32_t nv = 0, nf = 0;
    if (!r.ReadLine())
        return;
    std::sscanf(r.line, "%*s%d", &nv);
    // A refused count leaves the array empty, and vertexCount and faceCount are taken from the
    // arrays so that they agree with what can be indexed.
    m.vertices.assign(static_cast<size_t>(r.Bounded(nv)), AseVertex{});
    m.vertexCount = static_cast<int32_t>(m.vertices.size());
    if (!r.ReadLine())
        return;
    std::sscanf(r.line, "%*s%d", &nf);
    m.faces.assign(static_cast<size_t>(r.Bounded(nf)), AseFace{});
    m.faceCount = static_cast<int32_t>(m.faces.size());
    if (!r.ReadLine())
        return;
    if (r.Is("*MESH_VERTEX_LIST")) {
        for (AseVertex& v : m.vertices) {
            if (!r.ReadLine())
                return;
            float x = 0, y = 0, z = 0, p[3];
            // The index on the line is skipped: vertices are stored in line order.
            std::sscanf(r.line, "%*s%*d%f%f%f", &x, &y, &z);
            Converted(x, y, z, p);
            v = {p[0], p[1], p[2]};
            for (int k = 0; k < 3; ++k) {
                // Measured on the positions as the file gives them, before ToLocalSpace moves the
                // vertices into their node's space.
                bmin[k] = std::fmin(bmin[k], p[k]);
                bmax[k] = std::fmax(bmax[k], p[k]);
            }
        }
        r.ReadLine();
    }
    if (!r.ReadLine())
        return;
    if (r.Is("*MESH_FACE_LIST"))
        ParseFaceList(r, m);
    // Each list handled here consumes its own closing brace, so the "}" that ends this loop is the
    // mesh's.
    while (r.ReadLine() && !r.Is("}")) {
        if (r.Is("*MESH_NUMTVERTEX"))
            ParseTVertList(r, m);
        else if (r.Is("*MESH_NUMTVFACES"))
            ParseTFaceList(r, m);
        else if (r.Is("*MESH_NUMCVERTEX") || r.Is("*MESH_NUMCVFACES") || r.Is("*MESH_NORMALS"))
            r.SkipBlock();
    }
}

// Reads position or scale keys up to the closing brace, replacing what the track held. The format
// must read one integer and three floats, in that order.
template <class R>
void ParseKeys3(R& r, std::vector<AseKey3>& keys, const D3DXVECTOR3& rest, const char* format) {
    keys.clear();
    while (r.ReadLine() && !r.Is("}")) {
        int32_t t = 0;
        float x = 0, y = 0, z = 0, p[3];
        std::sscanf(r.line, format, &t, &x, &y, &z);
        Converted(x, y, z, p);
        keys.push_back({t, p[0], p[1], p[2]});
    }
    // Gives a track that starts late a key at time 0 holding the node's rest value: keys at 160
    // and 320 become 0, 160 and 320. The rest value is already in engine axes, so it is not
    // converted again. It comes from ParseNodeTM, so the transform block has to precede the
    // animation. An empty track stays empty.
    if (!keys.empty() && keys.front().time != 0)
        keys.insert(keys.begin(), AseKey3{0, rest.x, rest.y, rest.z});
}

template <class R>
void ParseRotTrack(R& r, std::vector<AseKey4>& keys) {
    keys.clear();
    while (r.ReadLine() && !r.Is("}")) {
        int32_t t = 0;
        float x = 0, y = 0, z = 0, angle = 0, axis[3];
        std::sscanf(r.line, "%*s%d%f%f%f%f", &t, &x, &y, &z, &angle);
        Converted(x, y, z, axis);
        D3DXQUATERNION q = AxisAngle(axis[0], axis[1], axis[2], angle);
        if (!keys.empty()) {
            // The file's keys are relative: each stored key is the rotation so far.
            const AseKey4& p = keys.back();
            // Copied out because p refers into keys, and the push_back below may move the array.
            const D3DXQUATERNION prev(p.x, p.y, p.z, p.w);
            D3DXQUATERNION out;
            // Two keys of 90 degrees about the same axis are thus stored as 90 and 180 degrees.
            gfx::D3DXQuaternionMultiply(&out, &prev, &q);
            q = out;
        }
        keys.push_back({t, q.x, q.y, q.z, q.w});
    }
}

// Hands each known controller block to its reader, which consumes the block's closing brace. The
// readers clear their track first, so a second block of the same kind replaces the first.
template <class R>
void ParseTMAnimation(R& r, AseTrackSet& t) {
    while (r.ReadLine() && !r.Is("}")) {
        if (r.Is("*NODE_NAME")) {
            // Keeps the word as written, quotes included, unlike the mesh's own nodeName.
            char name[kAseLineChars] = {};
            if (std::sscanf(r.line, "%*s%255s", name) == 1)
                t.nodeName = name;
        } else if (r.Is("*CONTROL_ROT_TRACK") || r.Is("*CONTROL_ROT_TCB") ||
                   r.Is("*CONTROL_ROT_BEZIER")) {
            ParseRotTrack(r, t.rotations);
        } else if (r.Is("*CONTROL_SCALE_TRACK") || r.Is("*CONTROL_SCALE_TCB") ||
                   r.Is("*CONTROL_SCALE_BEZIER")) {
            ParseKeys3(r, t.scales, t.restScale, "%*s%d%f%f%f");
        } else if (r.Is("*CONTROL_POS_TRACK") || r.Is("*CONTROL_POS_TCB") ||
                   r.Is("*CONTROL_POS_BEZIER")) {
            ParseKeys3(r, t.positions, t.restPosition, "%*s%d%f%f%f");
        }
    }
}

template <class R>
void ParseVisibilityTrack(R& r, AseTrackSet& t) {
    t.visibility.clear();
    while (r.ReadLine() && !r.Is("}")) {
        if (r.Is("*CONTROL_FLOAT_BEZIER")) {
            while (r.ReadLine() && !r.Is("}")) {
                if (!r.Is("*CONTROL_BEZIER_FLOAT_KEY"))
                    continue;
                int32_t time = 0;
                float v = 0;
                std::sscanf(r.line, "%*s%d%f", &time, &v);
                // One value goes into red, green, blue and alpha alike, so a node's colour fades
                // together with its alpha.
                t.visibility.push_back({time, v, v, v, v});
            }
            // Before its first key a node keeps that key's value: a first key of 0.5 at time 320
            // adds 0.5 at time 0. Position and scale tracks use the rest value here instead.
            if (!t.visibility.empty() && t.visibility.front().time != 0) {
                AseKey4 k = t.visibility.front();
                k.time = 0;
                t.visibility.insert(t.visibility.begin(), k);
            }
        } else if (std::strncmp(r.word, "*CONTROL_", 9) == 0) {
            // Left unskipped, the inner block's brace would end the visibility track.
            r.SkipBlock();  // other controllers are not read, but their block is passed over
        }
    }
}

}  // namespace

// Returns -1 without reading further when the first line is not the export keyword, else the
// number of reads. Materials must come before the objects that refer to them, as textures are
// looked up while the object is read.
int CASEModel::ParseFile(Reader& r) {
    if (!r.ReadLine() || !r.Is(kAseExportKeyword))
        return -1;
    while (r.ReadLine()) {
        if (r.Is("*SCENE")) {
            ParseScene(r, firstFrame_, lastFrame_, frameSpeed_, ticksPerFrame_);
        } else if (r.Is("*MATERIAL_LIST")) {
            while (r.ReadLine() && !r.Is("}")) {
                // The comparison is of whole words, so a line such as "*MATERIAL_COUNT" is passed
                // over.
                if (!r.Is("*MATERIAL"))
                    continue;
                int32_t id = 0;
                const bool haveId = std::sscanf(r.line, "%*s%d", &id) == 1;
                ParseMaterial(r, haveId, id, materials_);
            }
        } else if (r.Is("*GEOMOBJECT")) {
            // Owned by this branch until AddMesh takes it or it is deleted; being unlinked, its
            // deletion touches no other mesh.
            auto* m = new CASEMesh;
            while (r.ReadLine() && !r.Is("}")) {
                if (r.Is("*NODE_NAME")) {
                    // Clearing the buffer also supplies the terminator, since at most 255
                    // characters are copied.
                    std::memset(m->nodeName, 0, sizeof m->nodeName);
                    const char* open = std::strchr(r.line, '"');
                    size_t n = 0;
                    if (open)
                        for (const char* c = open + 1; *c && *c != '"' && n < kAseLineChars - 1;
                             ++c)
                            m->nodeName[n++] = *c;
                } else if (r.Is("*NODE_TM")) {
                    ParseNodeTM(r, *m);
                } else if (r.Is("*MESH")) {
                    ParseMesh(r, *m, boundsMin_, boundsMax_);
                } else if (r.Is("*MATERIAL_REF")) {
                    int32_t id = 0;
                    // A repeated reference must give back the texture already held before taking
                    // another. An unknown id or an unregistered texture leaves the mesh without
                    // one.
                    if (m->texture) {
                        m->texture->Release();
                        m->texture = nullptr;
                    }
                    if (std::sscanf(r.line, "%*s%d", &id) == 1)
                        if (const std::string* path = materials_.Find(id))
                            m->texture = FindTexture(*path);
                } else if (r.Is("*TM_ANIMATION")) {
                    ParseTMAnimation(r, m->tracks);
                } else if (r.Is("*NODE_VISIBILITY_TRACK")) {
                    ParseVisibilityTrack(r, m->tracks);
                }
            }
            // Biped nodes carry the exporter's skeleton, not effect geometry.
            if (std::strstr(m->nodeName, "Bip0"))
                delete m;
            else
                AddMesh(m);
        }
    }
    return lineCounter_;
}

// Takes each node's transform out of its vertices, so that the node's matrix can be applied again
// when drawing. With a node moved by (10, 0, 0), a vertex at (12, 0, 0) becomes (2, 0, 0). It must
// run once per load, as a second call would apply the inverse again.
void CASEModel::ToLocalSpace() {
    for (CASEMesh* m = meshes_; m; m = m->next) {
        D3DXMATRIX inverse;
        if (!gfx::D3DXMatrixInverse(&inverse, nullptr, &m->nodeTransform))
            continue;  // a singular transform leaves the vertices where the file put them
        for (AseVertex& v : m->vertices) {
            const D3DXVECTOR3 in(v.x, v.y, v.z);
            D3DXVECTOR3 out;
            gfx::D3DXVec3TransformCoord(&out, &in, &inverse);
            v = {out.x, out.y, out.z};
        }
    }
}
