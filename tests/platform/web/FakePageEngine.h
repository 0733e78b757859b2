/*
 * Stands in for a real engine in host tests: calls from the host are turned into text lines in one
 * shared list, so a test can compare both their content and their order. Control runs the other
 * way when a test calls Start, Finish or Refuse, which report at once, on the caller's stack, to
 * the receiver set through SetEvents.
 */
#pragma once
// A page engine that records what the host asks of it and raises the events a test scripts.
#include <string>
#include <vector>

#include "platform/web/PageEngine.h"

namespace platform::web::testing {

class FakePageEngine final : public PageEngine {
public:
    // Script.
    bool opens = true;
    // Record: one line per call, "open 1 200x100", "load 1 GET http://...", "move 1 4,5", ...
    std::vector<std::string> calls;
    // Whole requests in call order; the matching line in calls carries just the id, so address,
    // post data and headers are checked here.
    std::vector<PageRequest> loads;

    // Without a receiver the event is dropped. The id is passed on unchecked, so a test can also
    // raise events for a page already closed.
    void Start(int id) {
        if (events_)
            events_->OnLoadStarted(id);
    }
    void Finish(int id) {
        if (events_)
            events_->OnLoadFinished(id);
    }
    void Refuse(int id) {
        if (events_)
            events_->OnNavigationRefused(id);
    }

    void SetEvents(PageEvents* events) override { events_ = events; }
    bool Open(int id, int w, int h) override {
        // Recorded before the scripted result is returned, so a refused open leaves its line too.
        calls.push_back("open " + std::to_string(id) + " " + Size(w, h));
        return opens;
    }
    void Resize(int id, int w, int h) override {
        calls.push_back("resize " + std::to_string(id) + " " + Size(w, h));
    }
    bool Load(int id, const PageRequest& r) override {
        loads.push_back(r);
        calls.push_back("load " + std::to_string(id));
        return true;
    }
    void Close(int id) override { calls.push_back("close " + std::to_string(id)); }
    void Pump() override { calls.push_back("pump"); }
    const PagePixels* Pixels(int) const override { return nullptr; }
    void MouseMove(int id, int x, int y) override { Input("move", id, x, y); }
    void MouseButton(int id, PageButton b, bool down, int x, int y) override {
        // Indexed by the enum's value, so the order must match PageButton.
        static const char* names[] = {"left", "right", "middle"};
        Input(std::string(names[int(b)]) + (down ? " down" : " up"), id, x, y);
    }
    void MouseWheel(int id, int x, int y, int delta) override {
        Input("wheel " + std::to_string(delta), id, x, y);
    }
    void Key(int id, uint32_t vk, bool down) override {
        // The key code precedes the page id: key 8 pressed on page 1 gives "key down 8 1".
        calls.push_back(std::string(down ? "key down " : "key up ") + std::to_string(vk) + " " +
                        std::to_string(id));
    }
    void InsertText(int id, std::string_view utf8) override {
        calls.push_back("text " + std::string(utf8) + " " + std::to_string(id));
    }

private:
    static std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }
    // Puts the id after the action, as in "left down 1 50,20" or "wheel -120 1 50,20".
    void Input(const std::string& what, int id, int x, int y) {
        calls.push_back(what + " " + std::to_string(id) + " " + std::to_string(x) + "," +
                        std::to_string(y));
    }
    // Borrowed, never deleted here.
    PageEvents* events_ = nullptr;
};

}  // namespace platform::web::testing
