#pragma once
// The surroundings of the HUD and mini-map tests: a shell that serves every picture of the demo
// install at its size (paths matched as the install's file system matches them, without regard
// to case), a draw recorder that also keeps textured quads, an install folder whose client
// folder is the working directory, and an own character whose matrices the test sets.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "Demo.h"
#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "framework/OBJECT.h"

namespace hudtest {

// The key a game path is served under: from "datas\" on, lower case, backslashes.
std::string PictureKey(const char* path);

// Every picture of the demo install that the HUD and the mini map load, with its size.
std::vector<datatool::DemoImage> AllDemoPictures();

class HudShell : public fakes::FakeUiShell {
public:
    HudShell();  // every demo picture, at its size
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool cache) override;
    void UnloadTexture(rozu::cTexture* texture) override;
    // The device texture served for a game path (null when never served).
    const void* Served(const char* path);
    std::vector<std::string> loads;  // keys, in order
};

struct Quad {
    const void* texture;
    UiQuadVertex corners[4];
};

class QuadRecorder : public fakes::UiDrawRecorder {
public:
    void TexturedQuad(platform::gfx::IDirect3DTexture9* texture, const UiQuadVertex (&c)[4],
                      uint32_t, UiQuadBlend) override {
        Quad q{texture, {c[0], c[1], c[2], c[3]}};
        quads.push_back(q);
    }
    std::vector<Quad> quads;
};

// root/client is the working directory and InstallRoot() is root while it lives.
class InstallFolder {
public:
    InstallFolder();
    ~InstallFolder();
    const std::filesystem::path& Root() const { return root_; }
    // Writes a file below the root ('/' separated).
    void Write(const std::string& relative, const std::string& bytes);

private:
    std::filesystem::path root_, previous_;
    std::string previousRoot_;
};

// The own character: answers the position query with its world matrix (param 0) and its
// orientation (param 1).
class OwnCharacter : public OBJECT {
public:
    OwnCharacter() : OBJECT(49, false), player(this) { SetLocalPlayer(&player); }
    ~OwnCharacter() override { SetLocalPlayer(nullptr); }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind != 1002)
            return 0;
        return reinterpret_cast<intptr_t>(param == 1 ? orientation.data() : world.data());
    }
    void Place(float x, float z) {
        world[12] = x;
        world[14] = z;
    }
    void Face(float dx, float dy, float dz) {
        orientation[8] = dx;
        orientation[9] = dy;
        orientation[10] = dz;
    }
    std::array<float, 16> world{};
    std::array<float, 16> orientation{};
    fakes::FakeLocalPlayer player;
};

// Another player (class 49) with a server id at a place.
class OtherPlayer : public OBJECT {
public:
    OtherPlayer(int32_t id, float x, float z) : OBJECT(49, false) {
        objectId = id;
        world[12] = x;
        world[14] = z;
    }
    intptr_t OnMessage(int kind, intptr_t, intptr_t) override {
        return kind == 1002 ? reinterpret_cast<intptr_t>(world.data()) : 0;
    }
    std::array<float, 16> world{};
};

// Sets an entry of the interface text table.
void SetInterfaceText(int number, const char* text);

}  // namespace hudtest
