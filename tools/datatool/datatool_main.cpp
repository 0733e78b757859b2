// The data tool: builds the client's data files from the readable sources.
//   datatool all SOURCES_DIR CLIENT_DIR      every file of an install
//   datatool demo DIR [SOURCES_DIR]          a demo install: DIR/client and DIR/datas
//   datatool KIND SOURCE OUTPUT              one file (records: OUTPUT is a folder)
//   datatool pack DIR OUT --format ospki|opki  pack archives of a data folder
//   datatool amd OUT.amd | navsection OUT    sample effect model / navigation section
// KIND: text, records, quests, cooltime, expansion, tracetexts, script.
#include <cstdio>
#include <string>

#include "DataSources.h"
#include "Demo.h"
#include "EffectModelCommand.h"
#include "PackCommand.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "demo") return datatool::DemoMain(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "pack") return datatool::PackMain(argc, argv);
    if (argc >= 2 && (std::string(argv[1]) == "amd" || std::string(argv[1]) == "navsection"))
        return datatool::EffectModelMain(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: datatool all SOURCES_DIR CLIENT_DIR | datatool KIND SOURCE OUTPUT\n");
        return 2;
    }
    const std::string what = argv[1];
    std::string error;
    bool ok;
    if (what == "all") {
        ok = datatool::BuildAll(argv[2], argv[3], &error);
    } else {
        datatool::Kind kind;
        if (!datatool::KindFromName(what, kind)) {
            std::fprintf(stderr, "datatool: unknown kind %s\n", what.c_str());
            return 2;
        }
        ok = datatool::Build(kind, argv[2], argv[3], &error);
    }
    if (!ok) {
        std::fprintf(stderr, "datatool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
