#include "character/OwnCharacter.h"

#include "character/Camera.h"
#include "app/KeyHandler.h"
#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "net/GameEntryLinks.h"

namespace {

constexpr int kLocalWalkKey = 120;  // left mouse button

class PinokioOwnCharacter final : public OwnCharacterLink {
public:
    void MakeLocalPlayer(OBJECT* character) override {
        Pinokio* p = dynamic_cast<Pinokio*>(character);
        SetLocalPlayer(p);
        // The left button walks the own character (the registry's window list sees it first).
        if (p) {
            RemoveObjectKeyHandlers(p);
            AddKeyHandler(kLocalWalkKey, p);
        }
    }
    // The own character's look already made the camera that follows it (with its keys); only
    // when there is none is one made here, for the entry to register and aim.
    OBJECT* CreateCamera() override {
        if (TheCamera())
            return nullptr;
        return new CAM;
    }
    void SetCameraTarget(OBJECT* camera, OBJECT* target) override {
        if (CAM* c = dynamic_cast<CAM*>(camera))
            c->SetTarget(target);
    }
    float CurrentHeight(OBJECT* character) override {
        const Pinokio* p = dynamic_cast<Pinokio*>(character);
        return p ? p->m_position.y : 0.0f;
    }
};

}  // namespace

void InstallOwnCharacterLink() {
    static PinokioOwnCharacter link;
    SetOwnCharacterLink(&link);
}
