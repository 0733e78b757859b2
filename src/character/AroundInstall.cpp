// The links of what a character shows and plays beside its model, of the debuff strip and of
// the balloons, as far as this layer and those below it can fill them. The interface manager's
// install adds its own (the debuff mini icons).
#include "character/AroundInstall.h"

#include "app/SoundMgr.h"
#include "character/CPinoDeburp.h"
#include "character/Pinokio.h"
#include "net/GameEntryLinks.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceTexture.h"
#include "ui/UiServices.h"
#include "world/region/CMobRegionMng.h"
#include "world/terrain/CTerrain.h"
#include "world/terrain/TerrainLinks.h"

namespace {

// The terrain's move test reports the zone flags of the local player to the strip.
class StripTerrainLinks : public TerrainLinks {
public:
    void ReportZoneState(uint32_t highWord) override {
        if (CPinoDeburp* strip = TheDebuffStrip())
            strip->ReportZoneState(highWord);
    }
    bool LocalCharacterExists() override {
        LocalPlayerLink* lp = LocalPlayer();
        return lp && lp->PlayerObject();
    }
    bool CheckPovSide(const platform::gfx::D3DXVECTOR3& position) override {
        LocalPlayerLink* lp = LocalPlayer();
        auto* p = lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
        return !p || p->CheckPovSide(position);
    }
};

}  // namespace

void InstallAroundLinks() {
    PinokioAroundLinks& a = PinokioAround();
    a.loadPicture = [](const char* path) { return LoadInterfaceTexture(path, true); };
    // Dance and costume effects start on the character itself, with no target object.
    a.createEffect = [](Pinokio& who, int32_t effectId, int, int slot) {
        who.CreateEffect(effectId, nullptr, slot);
    };
    a.figureEffect = [](Pinokio& who, int gender, bool on) { who.SetFigureEffect(gender, on); };
    a.knowsSkill = [](int32_t skill) {
        int range = 0, kind = 0;
        return GameEntryLinks().windows->FindChosic(skill, &range, &kind);
    };
    a.regionAt = [](float x, float y, float z, RegionInfo& out) {
        CTerrain* t = CurrentTerrain();
        auto* regions = t ? dynamic_cast<CMobRegionMng*>(t->Regions()) : nullptr;
        if (!regions)
            return false;
        char music[region::kNameBytes + 1] = {}, picture[region::kNameBytes + 1] = {};
        regions->GetRegionInfo(x, y, z, &out.id, music, sizeof music, picture, sizeof picture);
        out.music = music;
        out.picture = picture;
        // The tracks join the player's list once per map, on the first region asked about.
        regions->ResolveRegionMusic();
        out.track = regions->GetRegionMusic(out.id);
        return true;
    };
    a.playSound = [](const char* path, const float* matrix) {
        // The sample belongs to the sound manager from its construction on.
        new CSoundSample(path, reinterpret_cast<const platform::gfx::D3DXMATRIX*>(matrix),
                         kSoundKindEffect);
    };
    a.playMusic = [](const char* path) {
        if (SoundMgr* s = SoundMgr::Get())
            s->PlayMusic(path, true, 0);
    };
    a.stopMusic = [] {
        if (SoundMgr* s = SoundMgr::Instance())
            s->StopMusic();
    };
    a.musicPlayerButton = [](int button) {
        if (OBJECT* player = MusicPlayerWindow())
            player->OnMessage(1012, button, 0);
    };
    a.makeBanner = [](const char* path, int x, int y) -> InterWindow* {
        InterWindow* w = InterWindow::InterWindowBare(x, y, 0, 0, nullptr);
        w->ShowTimedNotice(x, y, path);
        return w;
    };
    a.screenWidth = [] { return UiShell().ScreenWidth(); };
    a.screenHeight = [] { return UiShell().ScreenHeight(); };

    if (!InstalledTerrainLinks()) {
        static StripTerrainLinks terrain;
        SetTerrainLinks(&terrain);
    }
}
