/*
 * Builds a composite effect from billboards and meshes, read from a script or a single mesh file,
 * and runs it as one. The usual path is LoadFile or LoadMesh, then Clone, AttachToModel to resolve
 * bone names into indices, and an update followed by Render in each frame. The children list owns
 * the objects and keeps their file order, while the draw order holds the same pointers and is
 * re-sorted by depth. Whichever update ran last decides whether Render uses the composite's own
 * camera.
 */
#include "effect/CFXManager.h"

#include <algorithm>
#include <cstdio>

#include "app/CDirectX.h"
#include "effect/CFXMesh.h"
#include "effect/CFXResource.h"
#include "effect/EffectDraw.h"
#include "effect/FxScript.h"
#include "framework/Log.h"
#include "model/D3DModel.h"
#include "platform/base/DebugOutput.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

namespace {

void Report(const char* format, const char* path) {
    char text[256];
    std::snprintf(text, sizeof text, format, path);
    platform::base::OutputDebugStringA(text);
    // The text goes through "%s" so that a percent sign in a path is not taken as a format.
    LogLine("%s", text);
}

// The blend words of the composite files match with their case.
int BlendWord(const FxScriptLine& line) {
    std::string w;
    line.Token(0, w);
    if (w == "BASICBLEND")
        return 0;
    if (w == "ALPHABLEND")
        return 1;
    if (w == "ADDBLEND")
        return 2;
    // Callers act only on values of 0 and up, so an unknown word leaves the blend mode as it was.
    return -1;
}

// The "x" stands in for the line's keyword, so the token is judged by the same parser that later
// reads the numbers.
bool ReadsAsNumber(const std::string& token) {
    float v;
    return FxScriptLine("x " + token, 0).Numbers(&v, 1) == 1;
}

}  // namespace

CFXManager::CFXManager() {
    gfx::D3DXMatrixIdentity(&world_);
    gfx::D3DXMatrixIdentity(&view_);
    gfx::D3DXMatrixIdentity(&projection_);
}

CFXManager::~CFXManager() {
    Release();
}

// Takes ownership: Release and RemoveChild delete the object.
int CFXManager::AddChild(IFXObject* object) {
    if (!object)
        return 0;
    children_.push_back(object);
    PrepareRenderOrder();
    return 1;
}

IFXObject* CFXManager::GetChild(int index) const {
    return index >= 0 && index < ChildCount() ? children_[static_cast<size_t>(index)] : nullptr;
}

int CFXManager::RemoveChild(int index) {
    if (index < 0 || index >= ChildCount())
        return 0;
    delete children_[static_cast<size_t>(index)];
    children_.erase(children_.begin() + index);
    // The draw order never keeps a child that is gone.
    PrepareRenderOrder();
    return 1;
}

// Forgets the children without deleting them, unlike Release, so the caller must already hold the
// pointers or have deleted the objects.
void CFXManager::ClearChildList() {
    children_.clear();
    order_.clear();
}

// Sorting works on this copy, so child indices stay stable while the draw order changes.
void CFXManager::PrepareRenderOrder() {
    order_ = children_;
}

int CFXManager::ResetChildren() {
    for (IFXObject* c : children_)
        c->Reset();
    return 1;
}

void CFXManager::Release() {
    for (IFXObject* c : children_)
        delete c;
    children_.clear();
    children_.shrink_to_fit();
    order_.clear();
    order_.shrink_to_fit();
}

// Children are appended to those already held. On failure the blocks closed so far stay in the
// list until Release.
int CFXManager::LoadFile(const char* path) {
    std::vector<std::string> lines;
    if (!path || !ReadEffectFileLines(path, lines)) {
        Report("EFFECT File Open Failed : %s", path ? path : "");
        return 0;
    }
    if (lines.empty() || !FxScriptLine(lines[0], 1).KeywordIs("MANAGER:")) {
        Report("Wrong File : %s", path);
        return 0;
    }
    // These belong to the whole file, not to a block: a scale of 2 set in one block also applies
    // to the following blocks until another line changes it.
    D3DXVECTOR3 revPos(0, 0, 0), revRot(0, 0, 0), revScale(1, 1, 1);
    CFXBillboard* billboard = nullptr;  // the open blocks
    bool billboardLoaded = false;
    CFXMesh* mesh = nullptr;
    // Frees whichever blocks are open and gives the 0 to return; a null format skips the report.
    auto fail = [&](const char* format, const char* name) {
        delete billboard;
        delete mesh;
        if (format)
            Report(format, name);
        return 0;
    };
    // Off only when all nine values are zero. The scale starts at 1, so a block without revision
    // lines has its revision on, with values of no effect.
    auto revisionOn = [&] {
        return !(revPos.x == 0 && revPos.y == 0 && revPos.z == 0 && revRot.x == 0 &&
                 revRot.y == 0 && revRot.z == 0 && revScale.x == 0 && revScale.y == 0 &&
                 revScale.z == 0);
    };
    for (size_t n = 1; n < lines.size(); ++n) {
        const FxScriptLine l(lines[n], static_cast<int>(n + 1));
        std::string word;
        if (l.KeywordIs("FOLLOW_BONE:")) {
            followBone_ = BoneWords(l, 127);
        } else if (l.KeywordIs("BILLBOARD_OBJECT:")) {
            l.Token(0, word);
            auto* b = new CFXBillboard;
            if (!b->Load(word.c_str())) {
                // This object is not one of the open blocks that fail frees, so it is deleted
                // here.
                delete b;
                return fail(nullptr, nullptr);
            }
            if (followBone_ != "NONE")
                b->SetFollowBone(followBone_);
            children_.push_back(b);
        } else if (l.KeywordIs("BILLBOARD_OBJECT_BEGIN:")) {
            // A second BEGIN inside an open block is ignored, and the following lines go on
            // filling the first one.
            if (!billboard) {
                billboard = new CFXBillboard;
                billboardLoaded = false;
            }
        } else if (l.KeywordIs("BILLBOARD_OBJECT_END:")) {
            if (!billboard)
                continue;
            // An emitter that never read its file has nothing to draw: the file is broken.
            if (!billboardLoaded)
                return fail("EFFECT billboard without BILLBOARD_FILENAME : %s", path);
            // Applied at the end, so the revision lines may stand anywhere in the block.
            billboard->SetRevision(revisionOn(), revPos, revRot, revScale);
            // The block's own bone wins; the file's bone only fills a gap.
            if (billboard->FollowBone() == "NONE")
                billboard->SetFollowBone(followBone_);
            children_.push_back(billboard);
            billboard = nullptr;
        } else if (billboard && l.KeywordIs("BILLBOARD_FOLLOWBONE:")) {
            billboard->SetFollowBone(BoneWords(l, 255));
        } else if (billboard && l.KeywordIs("BILLBOARD_FILENAME:")) {
            l.Token(0, word);
            if (!billboard->Load(word.c_str()))
                return fail(nullptr, nullptr);
            billboardLoaded = true;
        } else if (billboard && l.KeywordIs("BILLBOARD_BLEND_MODE:")) {
            if (const int m = BlendWord(l); m >= 0)
                billboard->SetBlendType(m);
        } else if (billboard && l.KeywordIs("BILLBOARD_REVISION_ROTATE:")) {
            l.Numbers(&revRot.x, 3);
        } else if (billboard && l.KeywordIs("BILLBOARD_REVISION_POSITION:")) {
            l.Numbers(&revPos.x, 3);
        } else if (billboard && l.KeywordIs("BILLBOARD_REVISION_SCALE:")) {
            l.Numbers(&revScale.x, 3);
        } else if (l.KeywordIs("MESH_OBJECT_BEGIN:")) {
            if (!mesh) {
                mesh = new CFXMesh;
                // Set at the start, so a MESH_FOLLOWBONE line in the block can replace it.
                if (followBone_ != "NONE")
                    mesh->SetFollowBone(followBone_);
            }
        } else if (l.KeywordIs("MESH_OBJECT_END:")) {
            if (!mesh)
                continue;
            mesh->SetRevision(revisionOn(), revPos, revRot, revScale);
            children_.push_back(mesh);
            mesh = nullptr;
        } else if (mesh && l.KeywordIs("MESH_FOLLOWBONE:")) {
            mesh->SetFollowBone(BoneWords(l, 255));
        } else if (mesh && l.KeywordIs("MESH_FILENAME:")) {
            l.Token(0, word);
            if (!mesh->Load(word.c_str()))
                return fail("EFFECT mesh failed : %s", word.c_str());
        } else if (mesh && (l.KeywordIs("MESH_BLENDMODE:") || l.KeywordIs("MESH_BLEND_MODE:"))) {
            if (const int m = BlendWord(l); m >= 0)
                mesh->SetBlendMode(m);
        } else if (mesh && l.KeywordIs("MESH_USEZBUFFER:")) {
            l.Token(0, word);
            std::transform(word.begin(), word.end(), word.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // Only "false", in any letter case, turns the depth buffer off.
            mesh->SetUseZBuffer(word == "false" ? 0 : 1);
        } else if (mesh && l.KeywordIs("MESH_UVTRANSFORM:")) {
            // Delay, u step and v step; a word before them (as some files carry) is passed over,
            // and no word is ever read as a number.
            float v[3] = {0, 0, 0};
            std::string first;
            // For "WORD 0.5 0.1 0" the first token is no number, so tokens 1 to 3 are joined into
            // "x 0.5 0.1 0" and v becomes 0.5, 0.1, 0.
            if (l.Token(0, first) && !ReadsAsNumber(first)) {
                std::string rest;
                for (int i = 1; i < 4 && l.Token(i, word); ++i)
                    rest += " " + word;
                FxScriptLine("x" + rest, 0).Numbers(v, 3);
            } else {
                l.Numbers(v, 3);
            }
            mesh->SetUVTransform(1, v[0], v[1], v[2]);
        } else if (mesh && l.KeywordIs("MESH_REVISION_ROTATE:")) {
            l.Numbers(&revRot.x, 3);
        } else if (mesh && l.KeywordIs("MESH_REVISION_POSITION:")) {
            l.Numbers(&revPos.x, 3);
        } else if (mesh && l.KeywordIs("MESH_REVISION_SCALE:")) {
            l.Numbers(&revScale.x, 3);
        }
    }
    // Blocks never closed add nothing.
    delete billboard;
    delete mesh;
    fileName_ = path;
    PrepareRenderOrder();
    ResetChildren();
    return 1;
}

// Makes a composite of one mesh without a script, on a fixed bone and with the revision off. A
// failed load leaves the manager unchanged.
int CFXManager::LoadMesh(const char* path) {
    auto* m = new CFXMesh;
    if (!m->Load(path)) {
        delete m;
        return 0;
    }
    followBone_ = "Bip01 Footsteps";
    m->SetRevision(false, {0, 0, 0}, {0, 0, 0}, {1, 1, 1});
    m->SetFollowBone(followBone_);
    children_.push_back(m);
    PrepareRenderOrder();
    ResetChildren();
    return 1;
}

// All or nothing: one child that can't be cloned gives null. The owner model and the matrices are
// not copied, so a clone must be attached for itself; the caller owns it.
CFXManager* CFXManager::Clone() {
    auto* c = new CFXManager;
    for (IFXObject* child : children_) {
        IFXObject* copy = child->Clone();
        if (!copy) {
            // The partial copy goes with the failure.
            c->Release();
            delete c;
            return nullptr;
        }
        c->children_.push_back(copy);
    }
    c->PrepareRenderOrder();
    c->followBone_ = followBone_;
    c->loop_ = loop_;
    return c;
}

// The model is borrowed and must outlive the attachment; null detaches, after which every child is
// placed by the stored world matrix.
void CFXManager::AttachToModel(ModelInstance* model) {
    owner_ = model;
    if (!model)
        return;
    for (IFXObject* c : children_) {
        if (c->FollowBone() == "NONE") {
            // Taken once, at attachment; the updates don't refresh it from the model.
            world_ = model->modelMatrix;
            world_._41 = model->world._41, world_._42 = model->world._42,
            world_._43 = model->world._43;
        } else if (model->skeletonRoot) {
            // A name the skeleton lacks leaves the index as it was; a child still at -1 is then
            // placed by the world matrix.
            if (BoneNode* b = model->skeletonRoot->FindByName(c->FollowBone()))
                c->SetBoneIndex(b->index);
        }
    }
}

void CFXManager::UpdateChildren(float dt, bool ownCamera) {
    const D3DXMATRIX view = ownCamera ? view_ : FX::EffectViewMatrix();
    for (IFXObject* c : children_) {
        if (owner_ && c->BoneIndex() != -1) {
            const int i = c->BoneIndex();
            // An index outside the model's bones skips the child's update too, so it stands still
            // for this frame.
            if (i < 0 || static_cast<size_t>(i) >= owner_->boneMatrices.size())
                continue;
            D3DXMATRIX m = owner_->boneMatrices[static_cast<size_t>(i)];
            const std::string& bone = c->FollowBone();
            // The bone matrix gets the owner's position added: a bone at x 2 on an owner at x 100
            // lands at 102. The two weapon dummies are taken as they stand, except under an own
            // camera, where they are shifted like the rest.
            if (ownCamera || (bone != "dummy_weapon" && bone != "dummy_weapon02")) {
                m._41 += owner_->world._41;
                m._42 += owner_->world._42;
                m._43 += owner_->world._43;
            }
            c->SetWorldMatrix(m);
        } else {
            c->SetWorldMatrix(world_);
        }
        // The kind check is what makes the cast valid.
        if (c->GetKind() == IFXObject::kBillboard)
            static_cast<CFXBillboard*>(c)->SetViewMatrix(view);
        c->Update(dt);
    }
}

void CFXManager::Update(float dt) {
    // Makes the next Render leave the device's view and projection alone.
    ownCamera_ = 0;
    UpdateChildren(dt, false);
}

void CFXManager::UpdateWithCamera(float dt, const D3DXMATRIX& view, const D3DXMATRIX& projection) {
    ownCamera_ = 1;
    view_ = view;
    projection_ = projection;
    UpdateChildren(dt, true);
}

int CFXManager::Render() {
    gfx::IDirect3DDevice9* d = FX::CFXResource::GetInstance().GetDevice();
    if (!d)
        return 1;
    const gfx::D3DRENDERSTATETYPE saved[6] = {gfx::D3DRS_CULLMODE,     gfx::D3DRS_LIGHTING,
                                              gfx::D3DRS_FOGENABLE,    gfx::D3DRS_ZENABLE,
                                              gfx::D3DRS_ZWRITEENABLE, gfx::D3DRS_ALPHABLENDENABLE};
    gfx::DWORD values[6] = {};
    // Children may change these states while drawing, so the values are read first and put back
    // after the last child.
    for (int i = 0; i < 6; ++i)
        d->GetRenderState(saved[i], &values[i]);
    if (ownCamera_) {
        d->SetTransform(gfx::D3DTS_VIEW, FX::AsDeviceMatrix(view_));
        d->SetTransform(gfx::D3DTS_PROJECTION, FX::AsDeviceMatrix(projection_));
    }
    // LoadFile and Clone push into the children list directly. Only the count is compared, so code
    // that swaps a child for another must rebuild the order itself.
    if (order_.size() != children_.size())
        PrepareRenderOrder();
    const FX::FxCameraPoints cam = FX::CurrentFxCamera();
    // The eye's own offset is the same for each child and the length of v scales all distances
    // alike, so neither affects the order. With v (0, 0, 2), children at z 5 and 9 give 10 and 18,
    // and the one at 9 is drawn first, which blending needs.
    const D3DXVECTOR3 v = cam.lookAt - cam.eye;
    // Farther along the view first; a strict comparison, equal distances keep the file order.
    std::stable_sort(order_.begin(), order_.end(), [&v](IFXObject* a, IFXObject* b) {
        D3DXVECTOR3 pa, pb;
        a->GetPosition(pa);
        b->GetPosition(pb);
        const float da = gfx::D3DXVec3Dot(&v, &pa), db = gfx::D3DXVec3Dot(&v, &pb);
        return da > db;
    });
    for (IFXObject* c : order_)
        c->Render();
    // Later drawing expects the application's camera, so its matrices go back to the device.
    if (ownCamera_) {
        if (CDirectX* app = DirectX()) {
            d->SetTransform(gfx::D3DTS_VIEW, FX::AsDeviceMatrix(app->viewMatrix));
            d->SetTransform(gfx::D3DTS_PROJECTION, FX::AsDeviceMatrix(app->projectionMatrix));
        }
    }
    for (int i = 0; i < 6; ++i)
        d->SetRenderState(saved[i], values[i]);
    return 1;
}

// A composite without children counts as finished.
bool CFXManager::IsFinished() const {
    for (IFXObject* c : children_)
        if (!c->IsFinished())
            return false;
    return true;
}

// The flag is kept as given, but children receive only 0 or 1.
void CFXManager::SetLoop(int flag) {
    loop_ = flag;
    for (IFXObject* c : children_)
        c->SetLoop(flag ? 1 : 0);
}

// Passed on and not stored, so a child added later does not receive it.
void CFXManager::SetStopEmitting(uint8_t v) {
    for (IFXObject* c : children_)
        c->SetStopEmitting(v);
}
