#pragma once
// The window that asks for a new pet's name when a pet without one is summoned: it sends the
// name and, once the server accepts it, asks for the summon again.
#include <cstdint>

#include "ui/INTERBASE.h"

class ButtonClass;
class EditBox;
class InterWindow;

constexpr int kPetNameOpcode = 4182;
constexpr int kPetNamePayload = 24;
constexpr int kPetNameBytes = 20;
constexpr int kPetNameLimit = 14;

// Request 4182: u32 14, then the name NUL-padded in its 20 bytes.
struct PetNameRequest {
    uint8_t bytes[6 + kPetNamePayload] = {};
    explicit PetNameRequest(const char* name);
};

class InterPetNaming : public INTERBASE {
public:
    InterPetNaming(int openFlag, OBJECT* manager);
    ~InterPetNaming() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    bool Shown() const;
    void Toggle();
    void SubmitName();
    void OnNameResult(uint32_t result);
    void OnButton(int id);
    void OnPacket(const uint8_t* packet, int length);

    InterWindow* frame = nullptr;
    EditBox* edit = nullptr;
};
