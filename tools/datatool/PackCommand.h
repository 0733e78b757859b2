#pragma once
// datatool pack DIR OUT --format ospki|opki: packs a data folder into pack archives.
namespace datatool {
int PackMain(int argc, char** argv);
}
