/*
 * Connects the movie player to the client's clock, screen, keyboard, sound, models, camera and map
 * through one replaceable interface. The player asks GetMovieServices for it, and gets either the
 * object set by SetMovieServices or the client's own. The client's version keeps no state: it
 * looks up the manager or link it needs on each call, and where that can be absent the call does
 * nothing or gives zero or null.
 */
#include "windows/status/quests/movie/MovieServices.h"

#include "app/CDirectX.h"
#include "app/SoundMgr.h"
#include "character/Camera.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "model/AniContainer.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "platform/window/VirtualKeys.h"
#include "platform/window/Window.h"
#include "windows/status/quests/movie/CQuestPlay.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kClearKey = platform::window::VK_F1 + 7;  // F8

class ClientServices final : public MovieServices {
public:
    double NowSeconds() override { return platform::base::AppTimerSeconds(); }
    float FrameSeconds() override { return GetFrameSeconds(); }
    // Zero stands for no DirectX object. CQuestPlay::Draw tests Device(), which is null in that
    // case, before anything asks for the size.
    int ScreenWidth() override { return DirectX() ? DirectX()->ScreenWidth() : 0; }
    int ScreenHeight() override { return DirectX() ? DirectX()->ScreenHeight() : 0; }
    bool ClearKeyDown() override { return platform::window::GetAsyncKeyState(kClearKey) != 0; }

    void PlayMusic(const char* path) override {
        if (SoundMgr* s = SoundMgr::Get())
            s->PlayMusic(path, false, 1);
    }
    void PlayVoice(const char* path) override {
        // The manager owns the sample from its construction on.
        new CSoundSample(path, nullptr, kSoundKindVoice);
    }

    OBJECT* LocalPlayerObject() override {
        LocalPlayerLink* p = LocalPlayer();
        // Null here makes TryAutoStart give up for this update.
        return p != nullptr ? p->PlayerObject() : nullptr;
    }
    void OwnLook(int* kind, int* classIndex) override {
        *kind = 0;
        *classIndex = 0;
        // Both outputs were zeroed first, so the caller reads defined values even without a link.
        if (LocalPlayerModelLink* link = GetLocalPlayerModelLink())
            link->LocalPlayerLook(kind, classIndex);
    }

    ModelInstance* CreateModel(ModelPartDesc& desc) override {
        // Null without a model manager, so an actor may have no model; drawing and release both
        // test for that.
        return ModelManager() != nullptr ? CreateCharacterModel(desc) : nullptr;
    }
    void DeleteModel(ModelInstance* inst) override {
        if (D3DModel* m = ModelManager())
            m->DeleteInstance(inst);
    }
    AniRecord* LoadAnimation(const char* name, ModelInstance* inst) override {
        // The instance is dereferenced for its skeleton and must not be null.
        return Animations().LoadAni(name, inst->Skeleton(), false);
    }
    void SetAnimation(ModelInstance* inst, AniRecord* rec) override {
        if (D3DModel* m = ModelManager())
            m->SetAnimation(inst, rec, 0);
    }
    void AdvanceAnimation(ModelInstance* inst) override {
        if (D3DModel* m = ModelManager())
            m->AdvanceAnimation(inst);
    }
    gfx::D3DXVECTOR3 AnimateWithRootMotion(ModelInstance* inst, AniRecord* rec) override {
        D3DModel* m = ModelManager();
        // The zero vector means no movement for this step.
        return m != nullptr ? m->AnimateWithRootMotion(inst, rec, true) : gfx::D3DXVECTOR3(0, 0, 0);
    }
    void DrawModel(ModelInstance* inst) override {
        if (D3DModel* m = ModelManager())
            m->RenderInstance(inst);
    }

    void SetCamera(const gfx::D3DXVECTOR3& eye, const gfx::D3DXVECTOR3& target) override {
        // Changes only the camera object's two points; the matrix used for rendering is set
        // separately by SetView.
        if (CAM* cam = TheCamera()) {
            cam->eye = eye;
            cam->lookAt = target;
        }
    }
    void SetView(const gfx::D3DXMATRIX& view) override {
        CDirectX* app = DirectX();
        if (app == nullptr)
            return;
        // Stored even when there is no device, and otherwise the same matrix goes to both, so the
        // stored copy and the device agree.
        app->viewMatrix = view;
        if (gfx::IDirect3DDevice9* d = app->Device())
            d->SetTransform(gfx::D3DTS_VIEW, reinterpret_cast<const gfx::D3DMATRIX*>(&view));
    }
    void CullMap() override {
        if (OBJECT* octree = FindFirstObjectOfClass(ObjectClassId::kOctree))
            octree->OnMessage(kMsgOctreeCull, 0, 0);
    }

    gfx::IDirect3DDevice9* Device() override { return DirectX() ? DirectX()->Device() : nullptr; }
};

// Null selects the client's own services.
MovieServices* g_services = nullptr;

}  // namespace

MovieServices& ClientMovieServices() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid.
    static ClientServices services;
    return services;
}

MovieServices* GetMovieServices() {
    return g_services != nullptr ? g_services : &ClientMovieServices();
}

void SetMovieServices(MovieServices* services) {
    // Ownership is not taken: the object must outlive its use here, and null goes back to the
    // client's own. Actors' models are deleted through whichever services are set at that moment,
    // so a change while actors exist would hand them to a different object than the one that made
    // them.
    g_services = services;
}
