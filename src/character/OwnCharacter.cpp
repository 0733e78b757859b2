#include "character/OwnCharacter.h"

#include "character/Camera.h"
#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "net/GameEntryLinks.h"

namespace {

class PinokioOwnCharacter final : public OwnCharacterLink {
public:
    void MakeLocalPlayer(OBJECT* character) override {
        SetLocalPlayer(dynamic_cast<Pinokio*>(character));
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
