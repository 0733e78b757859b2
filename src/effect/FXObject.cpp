/*
 * Plays billboard emitters: pools of textured quads that are spawned at intervals and driven by
 * keys from a text script. Load reads the script into a BillboardDefinition, makes its values
 * playable in ApplyDefinition, finds the optional guide model, then sizes the child pool and
 * builds the frame table. The world matrix has to be set before Update, which ages the children
 * and spawns new ones; Render then draws the live ones through one shared quad. The camera, frame
 * time and blend helpers serve that path, and Clone builds a fresh emitter from the same
 * definition.
 */
#include "effect/FXObject.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "character/Camera.h"
#include "core/Texture.h"
#include "effect/CFXMesh.h"
#include "effect/CFXResource.h"
#include "effect/EffectDraw.h"
#include "effect/FxScript.h"
#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "model/ASEModel.h"
#include "platform/base/DebugOutput.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/AsciiCase.h"
#include "ui/InterfaceTexture.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;
using platform::text::EqualsNoCase;

namespace FX {

namespace {
bool g_preGameSet = false;
FxCameraPoints g_preGame;
std::function<float()>& FrameSource() {
    static std::function<float()> source;
    return source;
}
}  // namespace

// Tries three sources in turn: the game camera, the points set by SetPreGameCamera, and last the
// current view matrix. The pre-game points are thus ignored as soon as a game camera exists.
FxCameraPoints CurrentFxCamera() {
    FxCameraPoints p;
    if (CAM* cam = TheCamera()) {
        p.eye = cam->eye;
        p.lookAt = cam->lookAt;
        return p;
    }
    if (g_preGameSet)
        return g_preGame;
    // The view matrix implies the eye (its inverse's translation) and the looking direction (its
    // third column).
    const D3DXMATRIX v = EffectViewMatrix();
    D3DXMATRIX inv;
    // A view matrix without an inverse leaves both points at their defaults. Otherwise lookAt lies
    // one unit ahead of the eye, so only its direction means anything, not its distance.
    if (gfx::D3DXMatrixInverse(&inv, nullptr, &v)) {
        p.eye = {inv._41, inv._42, inv._43};
        p.lookAt = {p.eye.x + v._13, p.eye.y + v._23, p.eye.z + v._33};
    }
    return p;
}

void SetPreGameCamera(const D3DXVECTOR3& eye, const D3DXVECTOR3& lookAt) {
    g_preGame.eye = eye;
    g_preGame.lookAt = lookAt;
    g_preGameSet = true;
}

// Only the flag is dropped; the old points stay stored but are not read until they are set again.
void ClearPreGameCamera() {
    g_preGameSet = false;
}

// A source that is set replaces the frame clock; setting an empty function brings the clock back.
// Update uses this time for the guide model, not its own dt.
float FxShellFrameSeconds() {
    return FrameSource() ? FrameSource()() : GetFrameClock().deltaSeconds;
}

void SetFxShellFrameSource(std::function<float()> source) {
    FrameSource() = std::move(source);
}

// Mode 0 adds the source to what the source leaves of the target: 0.5 over 0.5 gives 0.5 + 0.5 *
// 0.5 = 0.75, so it does not pass 1. Mode 1 mixes by alpha, and mode 2 adds the source weighted by
// alpha. For another mode out is untouched.
bool BlendPairOf(int mode, BlendPair& out) {
    switch (mode) {
        case 0: out = {gfx::D3DBLEND_ONE, gfx::D3DBLEND_INVSRCCOLOR}; return true;
        case 1: out = {gfx::D3DBLEND_SRCALPHA, gfx::D3DBLEND_INVSRCALPHA}; return true;
        case 2: out = {gfx::D3DBLEND_SRCALPHA, gfx::D3DBLEND_ONE}; return true;
        default: return false;
    }
}

}  // namespace FX

// ---- files -----------------------------------------------------------------------------------

void SplitEffectLines(std::string_view text, std::vector<std::string>& lines) {
    // A newline at the very end adds no empty line, but a blank line in the middle yields an empty
    // string, so line numbers stay in step with the file unless a line is split into chunks.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const bool lf = end != std::string_view::npos;
        if (!lf)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // A NUL byte ends its line, as it ends a C string.
        if (size_t nul = line.find('\0'); nul != std::string_view::npos)
            line = line.substr(0, nul);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // fgets with a 256-byte buffer: a longer line arrives in chunks of 255.
        do {
            // A line of 600 characters becomes pieces of 255, 255 and 90. The do-while runs once
            // for an empty line, which keeps it in the list.
            lines.emplace_back(line.substr(0, 255));
            line.remove_prefix(std::min<size_t>(255, line.size()));
        } while (!line.empty());
        pos = lf ? end + 1 : end;
    }
}

bool ReadEffectFileLines(const char* path, std::vector<std::string>& lines) {
    platform::fs::TextReader reader;
    if (!path || !reader.Open(path))
        return false;
    SplitEffectLines(reader.Text(), lines);
    return true;
}

namespace {

// "%d": the leading integer of the token; false (field unchanged) when there is none.
bool ScanInt(const FxScriptLine& line, int index, int32_t& out) {
    std::string t;
    if (!line.Token(index, t))
        return false;
    const char* b = t.data();
    // from_chars does not accept a leading plus sign, so it is stepped over. Characters after the
    // digits are ignored ("12abc" gives 12), and a number too large for 32 bits counts as none.
    if (*b == '+')
        ++b;
    int32_t v = 0;
    const auto r = std::from_chars(b, t.data() + t.size(), v);
    if (r.ec != std::errc())
        return false;
    out = v;
    return true;
}

// Gives the first token cut to the limit, or an empty string when the line has none; the callers
// take empty as "keep the old value".
std::string Word(const FxScriptLine& line, size_t limit) {
    std::string w;
    line.Token(0, w);
    if (w.size() > limit)
        w.resize(limit);
    return w;
}

}  // namespace

// Zeroes the fields that a script is expected to set, while the others keep the struct's own
// defaults. A script without MAX_CHILD thus has no children, and a zero frame count or delay is
// later raised by ApplyDefinition.
BillboardDefinition BillboardDefinition::FileDefaults() {
    BillboardDefinition d;
    d.maxChildren = d.childrenPerEmission = 0;
    d.childLifeMin = d.childLifeMax = d.intervalMin = d.intervalMax = 0;
    d.frameCount = 0;
    d.frameDelay = 0;
    d.syncLifetime = 0;
    return d;
}

// Reads line by line into def, which the caller has filled with defaults. Lines may come in any
// order: a repeated setting overwrites the earlier one, while each KEY_ line appends a key. With a
// bad header def is not touched.
BillboardReadResult ReadBillboardText(std::string_view text, BillboardDefinition& def) {
    std::vector<std::string> lines;
    SplitEffectLines(text, lines);
    if (lines.empty() || !FxScriptLine(lines[0], 1).KeywordIs("BILLBOARD:"))
        return BillboardReadResult::kBadHeader;
    for (size_t n = 1; n < lines.size(); ++n) {
        const FxScriptLine l(lines[n], static_cast<int>(n + 1));
        float f[5];
        if (l.KeywordIs("EFFECT_NAME:")) {
            if (std::string w = Word(l, 255); !w.empty())
                def.effectName = w;
        } else if (l.KeywordIs("DESCRIPTION:")) {
            if (std::string w = Word(l, 255); !w.empty())
                def.description = w;
        } else if (l.KeywordIs("MAX_CHILD:")) {
            ScanInt(l, 0, def.maxChildren);
        } else if (l.KeywordIs("CHILD/TIME:")) {
            ScanInt(l, 0, def.childrenPerEmission);
        } else if (l.KeywordIs("EMITTER_LIFE:")) {
            l.Numbers(&def.emitterLife, 1);
        } else if (l.KeywordIs("CHILD_LIFE:")) {
            // The current pair is loaded first, so a line with just one number changes the minimum
            // and keeps the maximum.
            f[0] = def.childLifeMin, f[1] = def.childLifeMax;
            l.Numbers(f, 2);
            def.childLifeMin = f[0], def.childLifeMax = f[1];
        } else if (l.KeywordIs("INTERVAL:")) {
            f[0] = def.intervalMin, f[1] = def.intervalMax;
            l.Numbers(f, 2);
            def.intervalMin = f[0], def.intervalMax = f[1];
        } else if (l.KeywordIs("EMIT_POSITION:")) {
            l.Numbers(&def.emitPosition.x, 3);
        } else if (l.KeywordIs("EMIT_RANGE:")) {
            l.Numbers(&def.emitRange.x, 3);
        } else if (l.KeywordIs("BILLBOARDTYPE:")) {
            const std::string w = Word(l, 255);
            if (EqualsNoCase(w, "BILLBOARD"))
                def.billboardType = 0;
            else if (EqualsNoCase(w, "YBOARD"))
                def.billboardType = 1;
            else if (EqualsNoCase(w, "GROUND"))
                def.billboardType = 2;
        } else if (l.KeywordIs("BLENDTYPE:")) {
            const std::string w = Word(l, 255);
            if (EqualsNoCase(w, "ALPHABLEND"))
                def.blendType = 1;
            else if (EqualsNoCase(w, "ADDBLEND"))
                def.blendType = 2;
        } else if (l.KeywordIs("LOCAL_SPACE:")) {
            ScanInt(l, 0, def.localSpace);
        } else if (l.KeywordIs("BONENAME:")) {
            def.boneName = BoneWords(l, 255);
        } else if (l.KeywordIs("KEY_COLOR:")) {
            // A short line repeats the previous key's values (0 for the first).
            float v[5] = {0, 0, 0, 0, 0};
            if (!def.colorKeys.empty()) {
                const ColorKey& p = def.colorKeys.back();
                v[0] = p.time;
                // The packed colour is taken apart from the top byte down: 0x80FF0000 gives alpha
                // 0.502, red 1, green 0 and blue 0. The script gives its numbers in that order
                // after the time.
                v[1] = float(p.colour >> 24) / 255.0f, v[2] = float(p.colour >> 16 & 255) / 255.0f;
                v[3] = float(p.colour >> 8 & 255) / 255.0f, v[4] = float(p.colour & 255) / 255.0f;
            }
            l.Numbers(v, 5);
            def.colorKeys.push_back({v[0], FX::PackChannel(v[1]) << 24 | FX::PackChannel(v[2]) << 16 |
                                               FX::PackChannel(v[3]) << 8 | FX::PackChannel(v[4])});
        } else if (l.KeywordIs("KEY_DIRECTION:")) {
            DirectionKey k = def.directionKeys.empty() ? DirectionKey{0, 0, 0, 0, 0}
                                                       : def.directionKeys.back();
            // Writes five floats starting at time, so that member has to come first and the others
            // must follow it without gaps. The rotate and scale keys rely on the same layout with
            // two and three floats.
            l.Numbers(&k.time, 5);
            def.directionKeys.push_back(k);
        } else if (l.KeywordIs("KEY_ROTATE:")) {
            RotateKey k = def.rotateKeys.empty() ? RotateKey{0, 0} : def.rotateKeys.back();
            l.Numbers(&k.time, 2);
            def.rotateKeys.push_back(k);
        } else if (l.KeywordIs("KEY_SCALE:")) {
            ScaleKey k = def.scaleKeys.empty() ? ScaleKey{0, 0, 0} : def.scaleKeys.back();
            l.Numbers(&k.time, 3);
            def.scaleKeys.push_back(k);
        } else if (l.KeywordIs("TEXTURE_NAME:")) {
            if (std::string w = Word(l, 127); !w.empty())
                def.textureName = def.textureToLoad = w;
        } else if (l.KeywordIs("TEX_DIVIDE_X:")) {
            ScanInt(l, 0, def.divideX);
        } else if (l.KeywordIs("TEX_DIVIDE_Y:")) {
            ScanInt(l, 0, def.divideY);
        } else if (l.KeywordIs("TEX_FRAMECOUNT:")) {
            ScanInt(l, 0, def.frameCount);
        } else if (l.KeywordIs("FRAME_DELAY:")) {
            l.Numbers(&def.frameDelay, 1);
        } else if (l.KeywordIs("SYNCLIFETIME:")) {
            ScanInt(l, 0, def.syncLifetime);
        } else if (l.KeywordIs("ASEGUIDE_FILENAME:")) {
            if (std::string w = Word(l, 127); !w.empty())
                def.guideFile = w;
        } else if (l.KeywordIs("ASEGUIDE_OBJNAME:")) {
            if (std::string w = Word(l, 127); !w.empty())
                def.guideObject = w;
        }
        // "BILLBOARD:", "BEGIN", "END" and every other word: nothing.
    }
    return BillboardReadResult::kLoaded;
}

// With row vectors the leftmost matrix acts first, so a point is moved, then turned about X, Y and
// Z, then scaled. The offset is therefore turned and scaled too: a move of 1 along x with scale 2
// ends at 2. Angles are in degrees.
D3DXMATRIX RevisionMatrix(const D3DXVECTOR3& p, const D3DXVECTOR3& r, const D3DXVECTOR3& s) {
    constexpr float kDegree = 0.017453292f;
    D3DXMATRIX t, rx, ry, rz, sc, m;
    gfx::D3DXMatrixTranslation(&t, p.x, p.y, p.z);
    gfx::D3DXMatrixRotationX(&rx, r.x * kDegree);
    gfx::D3DXMatrixRotationY(&ry, r.y * kDegree);
    gfx::D3DXMatrixRotationZ(&rz, r.z * kDegree);
    gfx::D3DXMatrixScaling(&sc, s.x, s.y, s.z);
    gfx::D3DXMatrixMultiply(&m, &t, &rx);
    gfx::D3DXMatrixMultiply(&m, &m, &ry);
    gfx::D3DXMatrixMultiply(&m, &m, &rz);
    gfx::D3DXMatrixMultiply(&m, &m, &sc);
    return m;
}

// ---- IFXObject -------------------------------------------------------------------------------

void IFXObject::SetFileName(const char* path) {
    // A null path counts as empty. The name is what follows the last backslash, slash or colon,
    // and it is taken before the path is cut to 255 characters, so a long path does not spoil it.
    const std::string p = path ? path : "";
    const size_t slash = p.find_last_of("\\/:");
    fileName_ = slash == std::string::npos ? p : p.substr(slash + 1);
    if (fileName_.size() > 255)
        fileName_.resize(255);
    filePath_ = p.substr(0, 255);
}

void IFXObject::SetFollowBone(std::string_view name) {
    followBone_ = std::string(name.substr(0, 255));
}

// ---- the quad --------------------------------------------------------------------------------

BillboardQuad::BillboardQuad() {
    // Two clockwise triangles span -1 to 1, so the quad is 2 units wide before scaling, and a
    // scale of 5 makes it 10 wide. SetUV and BuildFrameUVs depend on this corner order.
    const float xy[6][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, 1}, {1, -1}, {-1, -1}};
    const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 6; ++i)
        vertices[i] = {xy[i][0], xy[i][1], 0, 0xFFFFFFFFu, uv[i][0], uv[i][1]};
    gfx::D3DXMatrixIdentity(&matrix);
}

void BillboardQuad::SetColour(uint32_t c) {
    for (Vertex& v : vertices)
        v.colour = c;
}

void BillboardQuad::SetUV(const FrameUV& f, float du, float dv) {
    for (int i = 0; i < 6; ++i) {
        vertices[i].u = f.uv[i][0] + du;
        vertices[i].v = f.uv[i][1] + dv;
    }
}

// Draws with the quad's own matrix, colours and blend factors; without a device it does nothing.
void BillboardQuad::Draw() const {
    gfx::IDirect3DDevice9* d = FX::CFXResource::GetInstance().GetDevice();
    if (!d)
        return;
    FX::SavedDrawStates saved(d);
    // Depth is tested but not written: nearer solid things hide the quad, while overlapping quads
    // do not cut holes in each other.
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, srcBlend);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, destBlend);
    // Vertex and texture are multiplied for alpha as well as colour, which is how the child's
    // colour key fades and tints the picture.
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_TEXTURE);
    d->SetTexture(0, texture ? texture->GetD3DTexture() : nullptr);
    d->SetTransform(gfx::D3DTS_WORLD, FX::AsDeviceMatrix(matrix));
    d->SetFVF(FX::kEffectVertexFvf);
    // With no vertex shader the fixed pipeline runs, which is what makes the world transform and
    // the FVF above count. The Vertex layout must match that FVF, since its size is the stride.
    d->SetVertexShader(nullptr);
    d->DrawPrimitiveUP(gfx::D3DPT_TRIANGLELIST, 2, vertices, sizeof(Vertex));
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
    // Unbinding the texture keeps the device from holding a reference to it after the draw.
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_CURRENT);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_ONE);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ZERO);
}

// ---- the emitter -----------------------------------------------------------------------------

namespace {
// Install data sizes the arrays: bounds that no real effect comes near.
constexpr int32_t kMostChildren = 10000;
constexpr int32_t kMostFrames = 4096;
}  // namespace

CFXBillboard::CFXBillboard() : IFXObject(kBillboard) {
    gfx::D3DXMatrixIdentity(&world_);
    gfx::D3DXMatrixIdentity(&view_);
    gfx::D3DXMatrixIdentity(&revision_);
}

// Release leaves the texture alone, so the emitter's reference to it is given back here.
CFXBillboard::~CFXBillboard() {
    Release();
    if (texture_)
        texture_->Release();
}

// Both raw pointers lead into the model that guideRef_ keeps alive, so they are nulled along with
// it.
void CFXBillboard::ClearGuide() {
    guide_ = nullptr;
    guideNode_ = nullptr;
    guideRef_.reset();
}

// Empties the keys, the children, the frames and the guide. The other settings and the texture
// remain.
bool CFXBillboard::Release() {
    def_.directionKeys.clear();
    def_.colorKeys.clear();
    def_.rotateKeys.clear();
    def_.scaleKeys.clear();
    children_.clear();
    frames_.clear();
    ClearGuide();
    return true;
}

// A type without a blend pair keeps the factors in use before. The quad has its own copy, which
// must follow each change.
void CFXBillboard::SetBlendType(int type) {
    def_.blendType = type;
    FX::BlendPair p;
    if (FX::BlendPairOf(type, p))
        srcBlend_ = p.src, destBlend_ = p.dest;
    quad_.srcBlend = srcBlend_;
    quad_.destBlend = destBlend_;
}

// Every definition passes through here before it is played, because later code divides by the
// frame delay and by the sheet's columns and rows. A clone's definition has been corrected
// already, so it logs nothing again.
void CFXBillboard::ApplyDefinition(const BillboardDefinition& d) {
    def_ = d;
    // What the emitter cannot play is made playable, and said once.
    auto atLeastOne = [this](int32_t& v, const char* what) {
        if (v < 1) {
            LogLine("Billboard %s : %s %d taken as 1", FilePath().c_str(), what, v);
            v = 1;
        }
    };
    atLeastOne(def_.frameCount, "TEX_FRAMECOUNT");
    atLeastOne(def_.divideX, "TEX_DIVIDE_X");
    atLeastOne(def_.divideY, "TEX_DIVIDE_Y");
    // Written as a negated test so that a delay that is not a number is caught too.
    if (!(def_.frameDelay > 0)) {
        LogLine("Billboard %s : FRAME_DELAY %g taken as 0.1", FilePath().c_str(),
                static_cast<double>(def_.frameDelay));
        def_.frameDelay = 0.1f;
    }
    def_.frameCount = std::min(def_.frameCount, kMostFrames);
    def_.divideX = std::min(def_.divideX, kMostFrames);
    def_.divideY = std::min(def_.divideY, kMostFrames);
    // No children is a valid setting, so the lower bound is 0 here and not 1; such an emitter runs
    // without drawing.
    def_.maxChildren = std::clamp(def_.maxChildren, 0, kMostChildren);
    def_.childrenPerEmission = std::max(def_.childrenPerEmission, 0);
    SetBlendType(def_.blendType);
}

// Starts the pool over: the live children vanish and their spawn counts return to 0, which also
// lets an emitter that does not loop spawn again.
void CFXBillboard::AllocateChildren() {
    children_.assign(static_cast<size_t>(std::max(def_.maxChildren, 0)), BillboardChild{});
    SetBlendType(def_.blendType);
    if (!def_.textureToLoad.empty()) {
        // A texture already held is kept, so a Reset does not fetch it again. It is asked to load
        // only when it has no device texture.
        if (!texture_)
            LoadEffectTexture(FX::CFXResource::GetInstance().GetDevice(), def_.textureToLoad,
                              &texture_, InterfaceTextureQuality() != 0);
        if (texture_ && texture_->GetD3DTexture() == nullptr)
            texture_->Load(nullptr);
    }
    quad_.texture = def_.textureToLoad.empty() ? nullptr : texture_;
}

// Cuts the sheet into cells, left to right and then down. With 4 columns and 2 rows, frame 5
// starts at u = (5 % 4) / 4 = 0.25 and v = (5 / 4) / 2 = 0.5, and is 0.25 wide and 0.5 high.
void CFXBillboard::BuildFrameUVs() {
    const int n = std::max(def_.frameCount, 1);
    const int x = std::max(def_.divideX, 1), y = std::max(def_.divideY, 1);
    frames_.assign(static_cast<size_t>(n), FrameUV{});
    const float du = 1.0f / float(x), dv = 1.0f / float(y);
    for (int i = 0; i < n; ++i) {
        const float u0 = float(i % x) / float(x), v0 = float(i / x) / float(y);
        const float uv[6][2] = {{u0, v0},      {u0 + du, v0}, {u0 + du, v0 + dv},
                                {u0, v0},      {u0 + du, v0 + dv}, {u0, v0 + dv}};
        std::memcpy(frames_[static_cast<size_t>(i)].uv, uv, sizeof uv);
    }
}

// Takes effect at the next SetWorldMatrix, as the stored world matrix is not recomputed here.
void CFXBillboard::SetRevision(bool enable, const D3DXVECTOR3& p, const D3DXVECTOR3& r,
                               const D3DXVECTOR3& s) {
    revisionFlag_ = enable ? 1 : 0;
    if (enable) {
        revPosition_ = p, revRotation_ = r, revScale_ = s;
        revision_ = RevisionMatrix(p, r, s);
    } else {
        revPosition_ = {0, 0, 0}, revRotation_ = {0, 0, 0}, revScale_ = {1, 1, 1};
        gfx::D3DXMatrixIdentity(&revision_);
    }
}

void CFXBillboard::SetWorldMatrix(const D3DXMATRIX& m) {
    // The revision stands on the left, so it acts in the emitter's own space before the given
    // matrix places it.
    if (revisionFlag_)
        gfx::D3DXMatrixMultiply(&world_, &revision_, &m);
    else
        world_ = m;
}

D3DXVECTOR3& CFXBillboard::GetPosition(D3DXVECTOR3& out) {
    out = {world_._41, world_._42, world_._43};
    return out;
}

int CFXBillboard::LiveChildren() const {
    int n = 0;
    for (const BillboardChild& c : children_)
        n += c.alive != 0;
    return n;
}

bool CFXBillboard::Reset() {
    AllocateChildren();
    return true;
}

// The copy gets its own child pool, frame table and texture reference but shares the guide model
// through guideRef_. The running state, such as live children, timer and world matrix, is not
// copied, so it starts from the beginning.
IFXObject* CFXBillboard::Clone() {
    auto* c = new CFXBillboard;
    c->SetFileName(filePath_.c_str());
    c->ApplyDefinition(def_);
    c->AllocateChildren();
    c->BuildFrameUVs();
    c->followBone_ = followBone_;
    c->SetRevision(revisionFlag_ != 0, revPosition_, revRotation_, revScale_);
    c->guideRef_ = guideRef_;
    c->guide_ = guide_;
    c->guideNode_ = guideNode_;
    c->guideShared_ = 1;
    return c;
}

bool CFXBillboard::Load(const char* path) {
    std::vector<std::string> lines;
    platform::fs::TextReader reader;
    char text[256];
    if (!path || !reader.Open(path)) {
        std::snprintf(text, sizeof text, "File Open Failed : %s", path ? path : "");
        platform::base::OutputDebugStringA(text);
        LogLine("%s", text);
        platform::base::MessageBox(text, "Error");
        return false;
    }
    // Parsing goes into a local definition, so a file that fails to open or has a bad header
    // leaves the emitter as it was.
    BillboardDefinition def = BillboardDefinition::FileDefaults();
    if (ReadBillboardText(reader.Text(), def) != BillboardReadResult::kLoaded) {
        std::snprintf(text, sizeof text, "Failed : %s", path);
        platform::base::OutputDebugStringA(text);
        LogLine("%s", text);
        platform::base::MessageBox(text, "Error");
        return false;
    }
    SetFileName(path);
    ApplyDefinition(def);
    ClearGuide();
    // The name "NONE" means no guide. If the named model cannot be loaded, the function returns
    // false after the definition has been applied but before children and frames are built, so the
    // emitter must not be used as loaded.
    if (def_.guideFile != "NONE") {
        guideRef_ = LoadFxModel(def_.guideFile.c_str());
        if (!guideRef_)
            return false;
        guide_ = guideRef_.get();
        // The first mesh with the exact name wins. If none matches, guideNode_ stays null and
        // Update skips the guide.
        for (CASEMesh* m = guide_->Meshes(); m; m = m->next)
            if (def_.guideObject == m->nodeName) {
                guideNode_ = m;
                break;
            }
    }
    AllocateChildren();
    BuildFrameUVs();
    return true;
}

D3DXMATRIX CFXBillboard::Facing() const {
    D3DXMATRIX r;
    gfx::D3DXMatrixIdentity(&r);
    if (def_.billboardType == kBillboardFacing) {
        D3DXMATRIX v = view_;
        // Without its translation the view matrix is a pure rotation, whose inverse undoes the
        // camera's turning and leaves the quad square to the screen.
        v._41 = v._42 = v._43 = 0;
        if (!gfx::D3DXMatrixInverse(&r, nullptr, &v))
            gfx::D3DXMatrixIdentity(&r);
    } else if (def_.billboardType == kBillboardY) {
        const FX::FxCameraPoints cam = FX::CurrentFxCamera();
        const float dx = cam.lookAt.x - cam.eye.x, dz = cam.lookAt.z - cam.eye.z;
        // Turns the quad about the vertical axis only, so that its z axis follows the horizontal
        // looking direction. For dx = 1 and dz = 1, a is 45 degrees and so is the turn. The second
        // form serves a negative dx, where atan alone cannot tell the direction from its opposite.
        const float a = dx != 0 ? std::atan(dz / dx) : (dz >= 0 ? 1.5707964f : -1.5707964f);
        gfx::D3DXMatrixRotationY(&r, dx > 0 ? 1.5707964f - a : -a - 1.5707964f);
    } else if (def_.billboardType == kBillboardGround) {
        // A quarter turn about X lays the upright quad flat on the ground plane.
        gfx::D3DXMatrixRotationX(&r, 1.5707964f);
    }
    return r;
}

// Starts a new life in a free slot: the age returns to 0 and the spawn count goes up.
void CFXBillboard::SpawnChild(BillboardChild& c) {
    c.alive = 1;
    c.age = 0;
    c.lifetime = RandRange(def_.childLifeMin, def_.childLifeMax);
    // The range is a full width centred on the emit position: x position 10 with range 4 spawns
    // between 8 and 12.
    const D3DXVECTOR3 half(def_.emitRange.x * 0.5f, def_.emitRange.y * 0.5f,
                           def_.emitRange.z * 0.5f);
    D3DXVECTOR3 p;
    p.x = RandRange(-half.x, half.x) + def_.emitPosition.x;
    p.y = RandRange(-half.y, half.y) + def_.emitPosition.y;
    p.z = RandRange(-half.z, half.z) + def_.emitPosition.z;
    // Without local space the place is fixed in the world at birth, so the child stays behind when
    // the emitter moves. Otherwise it stays relative, and UpdateChild transforms it each time.
    if (def_.localSpace == 0)
        gfx::D3DXVec3TransformCoord(&c.position, &p, &world_);
    else
        c.position = p;
    c.direction = {0, 0, 0};
    c.speed = 0;
    c.colour = 0xFFFFFFFFu;
    ++c.spawnCount;
    // A step of zero seconds fills in the first colour, scale, frame and matrix, so the child can
    // be drawn in the same frame it was born.
    UpdateChild(c, 0.0f, Facing());
}

void CFXBillboard::UpdateChild(BillboardChild& c, float dt, const D3DXMATRIX& facing) {
    if (!c.alive)
        return;
    c.age += dt;
    // A child lives up to and including its lifetime. Clearing the slot frees it for reuse, but
    // the spawn count survives because Update needs it to tell used slots when the emitter does
    // not loop.
    if (c.lifetime < c.age) {
        const int32_t spawned = c.spawnCount;
        c = BillboardChild{};
        c.spawnCount = spawned;
        return;
    }
    // With synced lifetime the key times are fractions of the life from 0 to 1; without it they
    // are seconds. At age 0.5 of a 2 second life, t is 0.25 or 0.5.
    const float t = def_.syncLifetime ? c.age / c.lifetime : c.age;
    float angle;
    if (LookupRotate(def_.rotateKeys, t, angle))
        c.rotation = angle + 3.14f;
    LookupColor(def_.colorKeys, t, c.colour);
    DirectionKey dir;
    if (LookupDirection(def_.directionKeys, t, dir)) {
        c.direction = {dir.x, dir.y, dir.z};
        c.speed = dir.speed;
    }
    float sx, sy;
    LookupScale(def_.scaleKeys, t, sx, sy);
    const int n = static_cast<int>(frames_.size());
    if (n > 1) {
        // Synced, the frames are spread evenly over the life: age 0.5 of 2 seconds with 8 frames
        // gives 0.5 / 0.25 = frame 2. A zero lifetime makes this 0 / 0, which the next test turns
        // into frame 0.
        float f = def_.syncLifetime ? c.age / (c.lifetime / float(n)) : c.age / def_.frameDelay;
        if (!(f >= 0) || !std::isfinite(f))
            f = 0;
        if (def_.syncLifetime) {
            // At the exact end of the life f equals n, so the last frame is held instead of
            // stepping past the table.
            c.frame = f < float(n) ? static_cast<int32_t>(f) : n - 1;
        } else {
            const double whole = std::floor(static_cast<double>(f));
            // Unsynced, the frames repeat: age 0.35 with a delay of 0.1 gives 3, which for a
            // 3-frame sheet is frame 0 again. The wrap is done in double before the cast, since a
            // large quotient might not fit an int.
            c.frame = static_cast<int32_t>(std::fmod(whole, double(n)));
        }
    }
    if (c.frame < 0 || c.frame >= std::max(n, 1))
        c.frame = 0;
    // The place moves in the child's stored space, so a local-space child's direction turns with
    // the emitter.
    c.position += c.direction * (c.speed * dt);
    D3DXVECTOR3 at = c.position;
    if (def_.localSpace != 0)  // the emitter's whole matrix moves the place, only
        gfx::D3DXVec3TransformCoord(&at, &c.position, &world_);
    D3DXMATRIX s, r;
    // The matrix scales first, then turns, and its translation row is written directly afterwards.
    // Only facing quads spin by the rotate keys; the Y and ground types use the shared facing as
    // it is.
    gfx::D3DXMatrixScaling(&s, sx, sy, 1);
    if (def_.billboardType == kBillboardFacing) {
        D3DXMATRIX z;
        gfx::D3DXMatrixRotationZ(&z, c.rotation);
        gfx::D3DXMatrixMultiply(&r, &z, &facing);
    } else {
        r = facing;
    }
    gfx::D3DXMatrixMultiply(&c.matrix, &s, &r);
    c.matrix._41 = at.x, c.matrix._42 = at.y, c.matrix._43 = at.z;
}

// Returns false without advancing anything when the emitter is disabled or finished. Otherwise the
// guide moves first, then living children age, then new ones are spawned.
bool CFXBillboard::Update(float dt) {
    if (!enabled_ || IsFinished())
        return false;
    if (guideNode_ && guide_) {
        float frame = FX::FxShellFrameSeconds(), restart = 0, unused = 0;
        bool loop = true;
        guide_->AdvanceTime(frame, guideTime_, guidePlaying_, loop, restart, unused);
        // Casting a float outside the int range is undefined, so the time is limited to 0 to 2e9,
        // and a time that is not finite counts as 0.
        const float clamped = std::isfinite(guideTime_) ? std::fmin(std::fmax(guideTime_, 0.f), 2e9f) : 0;
        guideNode_->Sample(static_cast<int32_t>(clamped));
        D3DXMATRIX m;
        // The guide node's matrix is multiplied into world_ itself, so the caller has to set the
        // world matrix again before the next Update, or the node's motion is applied on top of the
        // last result.
        gfx::D3DXMatrixMultiply(&m, &guideNode_->world, &world_);
        world_ = m;
    }
    // Worked out once for the whole pool, since the facing does not depend on the child.
    const D3DXMATRIX facing = Facing();
    for (BillboardChild& c : children_)
        if (c.alive)
            UpdateChild(c, dt, facing);
    if (stopEmitting_ != 1) {
        timer_ += dt;
        // At most one batch is spawned per call, however long dt was. Children that died just
        // above have freed their slots and can be reused at once.
        if (nextInterval_ < timer_) {
            int spawned = 0;
            for (BillboardChild& c : children_) {
                if (spawned >= def_.childrenPerEmission)
                    break;
                // Without looping each slot lives only once, so the emitter spawns no more than
                // maxChildren children in total until the pool is allocated again.
                if (c.alive || (loop_ == 0 && c.spawnCount != 0))
                    continue;
                SpawnChild(c);
                ++spawned;
            }
            // The time beyond the interval is dropped, not carried over, and the timer restarts
            // even when no slot was free.
            timer_ = 0;
            nextInterval_ = RandRange(def_.intervalMin, def_.intervalMax);
        }
    }
    return true;
}

bool CFXBillboard::Render() {
    if (!enabled_)
        return false;
    gfx::IDirect3DDevice9* d = FX::CFXResource::GetInstance().GetDevice();
    if (!d)
        return true;
    // Each quad sets its own matrix, which already includes the emitter's placement, so this
    // transform does not add to it.
    d->SetTransform(gfx::D3DTS_WORLD, FX::AsDeviceMatrix(world_));
    for (const BillboardChild& c : children_) {
        if (!c.alive)
            continue;
        quad_.matrix = c.matrix;
        quad_.SetColour(c.colour);
        // Guards the table access when no frames were built; the quad then keeps the texture
        // coordinates it last had.
        if (static_cast<size_t>(c.frame) < frames_.size())
            quad_.SetUV(frames_[static_cast<size_t>(c.frame)], 0, 0);
        quad_.Draw();
    }
    return true;
}
