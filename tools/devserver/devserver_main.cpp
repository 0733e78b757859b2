// devserver: the development login and game server on 127.0.0.1.
#include <memory>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "devserver/BadRoads.h"
#include "devserver/Messenger.h"
#include "devserver/Options.h"
#include "devserver/Server.h"

namespace {

// Written by the signal handler and polled by main between steps. The handler does nothing else,
// since stdio and allocation are not safe to use inside a signal handler.
volatile sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

// Asks Linux for the path of the running binary, so the result does not depend on the working
// directory. readlink adds no terminator, so the length n builds the string. For example,
// /opt/dev/devserver gives /opt/dev, and /devserver gives an empty string, which still yields
// /accounts.txt in main. A failed read falls back to ".".
std::string ProgramFolder() {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string s(path, static_cast<size_t>(n));
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? "." : s.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace devserver;
    CommandLine cl;
    std::string error;
    // Exit code 2 marks a bad command line; later startup failures return 1.
    if (!ParseArguments(std::vector<std::string>(argv + 1, argv + argc), &cl, &error)) {
        std::fprintf(stderr, "devserver: %s\n%s", error.c_str(), UsageText());
        return 2;
    }
    if (cl.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    if (cl.accounts.empty())
        cl.accounts = ProgramFolder() + "/accounts.txt";
    AccountStore accounts;
    if (!accounts.LoadFile(cl.accounts, &error)) {
        std::fprintf(stderr, "devserver: accounts: %s\n", error.c_str());
        return 1;
    }
    Scenario scenario;
    if (!cl.scenario.empty() && !scenario.ParseFile(cl.scenario, &error)) {
        std::fprintf(stderr, "devserver: scenario: %s\n", error.c_str());
        return 1;
    }
    // Parsed after the scenario file and into the same object, so both options can be given
    // together.
    if (!cl.bad_road.empty()) {
        std::string text;
        BadRoadScenario(cl.bad_road, &text);
        if (!scenario.ParseText(text, &error)) {
            std::fprintf(stderr, "devserver: bad road %s: %s\n", cl.bad_road.c_str(),
                         error.c_str());
            return 1;
        }
    }
    FILE* log = stdout;
    if (!cl.log.empty()) {
        log = std::fopen(cl.log.c_str(), "a");
        if (!log) {
            std::fprintf(stderr, "devserver: cannot open log %s\n", cl.log.c_str());
            return 1;
        }
    }
    Server server(cl.server, std::move(accounts), [log](const std::string& line) {
        std::fprintf(log, "%s\n", line.c_str());
        // Flushing each line lets a log file be followed while the server runs.
        std::fflush(log);
    });
    server.SetScenario(std::move(scenario));
    if (!server.Start(&error)) {
        std::fprintf(stderr, "devserver: %s\n", error.c_str());
        return 1;
    }
    // Stays null when the port is negative, and the later null checks use that to mean the
    // messenger is off. Port 0 still starts it.
    std::unique_ptr<MessengerServer> messenger;
    if (cl.messenger_port >= 0) {
        messenger = std::make_unique<MessengerServer>(cl.messenger_port, [log](const std::string& line) {
            std::fprintf(log, "%s\n", line.c_str());
            std::fflush(log);
        });
        if (!messenger->Start(&error)) {
            std::fprintf(stderr, "devserver: %s\n", error.c_str());
            return 1;
        }
    }
    // The bound ports, for scripts and tests that start the server on port 0.
    std::printf("login-port %d\ngame-port %d\n", server.login_port(), server.game_port());
    if (cl.server.zone_port >= 0)
        std::printf("zone-port %d\n", server.zone_port());
    if (messenger)
        std::printf("messenger-port %d\n", messenger->port());
    // Printed only once every requested server has started. The flush matters because stdout is
    // block-buffered on a pipe, and a waiting script would otherwise see nothing.
    std::printf("ready\n");
    std::fflush(stdout);

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Without this, writing to a socket whose peer has closed could kill the process instead of
    // failing with EPIPE.
    signal(SIGPIPE, SIG_IGN);
    while (!g_stop) {
        // Both servers take turns on this thread, so the first gets 20 rather than 200 when the
        // messenger is on. A stop request takes effect after the current pass.
        server.Step(messenger ? 20 : 200);
        if (messenger)
            messenger->Step(20);
    }
    if (log != stdout)
        std::fclose(log);
    return 0;
}
