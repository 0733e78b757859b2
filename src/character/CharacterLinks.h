#pragma once
// The characters' side of the links the layers below declare: the packet parser's character
// table, the screen fader's camera and state writer, the shadow's character part, the sound
// listener, the animation cache's local-player look and the bow's appearance class.
#include "app/RenderObjectToTexture.h"
#include "net/CharParserLinks.h"

class PinokioCharacterLink : public CharacterLink {
public:
    OBJECT* CreateCharacter(int32_t id) override;
    void LoadCharacter(OBJECT* o, const uint8_t* record276) override;
    void ApplyEquipment(OBJECT* o, const uint8_t* record276, int mode) override;
    void SetName(OBJECT* o, const char* name) override;
    void SetGuild(OBJECT* o, const char* name, uint32_t id, int16_t v36, uint8_t v35,
                  uint16_t v168, uint16_t v170) override;
    void SetSide(OBJECT* o, int side) override;
    void CopyValues(OBJECT* o, const CharacterCopy& c) override;
    void SetCaption(OBJECT* o, int32_t signId, const char* text) override;
    void SetMoveMode(OBJECT* o, int mode) override;
    void SetMoveStyle(OBJECT* o, int style) override;
    void SetRemainSeconds(OBJECT* o, int32_t ms) override;
    void SetNameColor(OBJECT* o, uint32_t argb) override;
    uint32_t GuildIdOf(OBJECT* o) override;
    void SetGuildMark(OBJECT* o, int16_t markId) override;
    void SaveGuildMark(uint32_t guildId, int16_t markId, const uint8_t* data770) override;
    int32_t HeightOf(OBJECT* o) override;
};

class CharacterShadowLinks : public ShadowLinks {
public:
    ShadowModel* ModelInstance(OBJECT& character) override;
    platform::gfx::D3DXVECTOR3 CharacterPosition(OBJECT& character) override;
};

// Registers every link above with its caller.
void InstallCharacterLinks();
