// Command line of the devserver program.
#pragma once

#include <string>
#include <vector>

#include "devserver/Server.h"

namespace devserver {

struct CommandLine {
    ServerOptions server;
    std::string accounts;  // empty: accounts.txt beside the program
    std::string scenario;  // empty: normal mode
    std::string bad_road;  // empty: none (BadRoads.h); replaces the scenario file
    std::string log;       // empty: standard output
    int messenger_port = -1;  // < 0: no messenger server; 0: chosen by the system
    bool help = false;
};

bool ParseArguments(const std::vector<std::string>& args, CommandLine* out, std::string* error);
const char* UsageText();

}  // namespace devserver
