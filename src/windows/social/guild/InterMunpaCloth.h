#pragma once
// The guild uniform at an NPC: the master picks a colour (typed as its 16-bit code, or one of
// five presets) and one of twelve symbols and sends them (5441); the answer (5442) dresses every
// member of the guild in sight.
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"

class EditBox;
class InterWindow;

constexpr const char* kUniformColourPage = "..\\datas\\interface\\DATA\\munpa_cloth_color_win.bmp";
constexpr const char* kUniformSymbolPage = "..\\datas\\interface\\DATA\\munpa_cloth_symbol_win.bmp";

struct GuildUniformLinkSet {
    // The local character's preview: its uniform colour (ARGB) and symbol.
    std::function<void(uint32_t argb, int symbol)> preview;
    // Every other character of the guild wears the uniform.
    std::function<void(int32_t guildId, uint16_t symbol, uint16_t colour)> dressGuild;
    // The local character wears the uniform it bought (closing then keeps it).
    std::function<void(uint16_t symbol, uint16_t colour)> wearOwn;
    // Closing the window puts the local character's worn uniform back over the preview.
    std::function<void()> restoreOwn;
};
GuildUniformLinkSet& GuildUniformLinks();

class InterMunpaCloth : public INTERBASE {
public:
    explicit InterMunpaCloth(OBJECT* owner);
    ~InterMunpaCloth() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowAtNpc(int32_t npc, bool show);
    bool Shown() const { return shown != 0; }
    void StepSymbol(bool next);
    void SendUniform();
    void CloseAtNpc();
    void PickPreset(int offsetX);
    void ReadCode();
    void OnUniformAnswer(const uint8_t* packet, int length);

    int32_t npcNumber = 0;
    uint8_t shown = 0;
    uint16_t colour = 0;
    uint32_t currentColour = 0;
    int selectedPreset = 0;
    InterWindow* frame = nullptr;
    EditBox* codeBox = nullptr;
};
