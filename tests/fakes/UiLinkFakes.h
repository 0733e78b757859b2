#pragma once
// The interface manager and the chat window as the controls see them: what a test sets, and
// what the controls asked of them, in order.
#include <string>
#include <utility>
#include <vector>

#include "ui/InterfaceLinks.h"

namespace fakes {

class FakeInterfaceManager : public InterfaceManagerLink {
public:
    FakeInterfaceManager() { SetInterfaceManagerLink(this); }
    ~FakeInterfaceManager() override { SetInterfaceManagerLink(nullptr); }
    void StartWhisper(const char* name) override { whispers.emplace_back(name ? name : ""); }
    void AddSysMessage(int textIndex, int channel) override {
        sysMessages.emplace_back(textIndex, channel);
    }
    GageBar* ExperienceBar() override { return expBar; }
    GageBar* AlternateExperienceBar() override { return altBar; }
    int PlayerGrade() override { return grade; }

    std::vector<std::string> whispers;
    std::vector<std::pair<int, int>> sysMessages;
    GageBar* expBar = nullptr;
    GageBar* altBar = nullptr;
    int grade = 0;
};

class FakeChatWindow : public ChatWindowLink {
public:
    FakeChatWindow() { SetChatWindowLink(this); }
    ~FakeChatWindow() override { SetChatWindowLink(nullptr); }
    int LayoutMode() override { return layoutMode; }
    EditBox* InputLine() override { return inputLine; }

    int layoutMode = 0;
    EditBox* inputLine = nullptr;
};

}  // namespace fakes
