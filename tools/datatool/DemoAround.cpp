// The demo pictures of what surrounds the characters: the three balloon styles' ten frame
// pieces, the debuff strip's icons, the floating debuff texts and the round skill-debuff frames.
#include "DemoAround.h"

#include <cstdio>

#include "character/CPinoDeburp.h"

namespace datatool {

namespace {

constexpr const char* kData = "datas/interface/DATA/";

// Piece sizes: corners 12 x 12, the top and bottom edges 20 x 12 (the tail piece 20 x 12 too),
// the side edges 12 x 15 and the centre 20 x 15: eight columns and four rows fit the texture.
void PieceSize(int piece, int* w, int* h) {
    const bool corner = piece == 1 || piece == 3 || piece == 7 || piece == 9;
    const bool side = piece == 4 || piece == 6;
    *w = corner || side ? 12 : 20;
    *h = piece == 5 || side ? 15 : 12;
}

}  // namespace

const std::vector<DemoImage>& AroundPictures() {
    static const std::vector<DemoImage> pictures = [] {
        std::vector<DemoImage> list;
        for (const char* style : {"Noraml", "Thinking", "Shouting"})
            for (int piece = 1; piece <= 10; ++piece) {
                char name[64];
                std::snprintf(name, sizeof name, "BalloonPart%s_%02d.bmp", style, piece);
                int w = 0, h = 0;
                PieceSize(piece, &w, &h);
                list.push_back({std::string(kData) + name, w, h, DemoFormat::Bmp});
            }
        for (const char* file : kStripIconFiles) {
            const std::string path = std::string(kData) + file;
            bool seen = false;
            for (const DemoImage& d : list)
                seen = seen || d.path == path;
            if (!seen)  // several kinds share a picture
                list.push_back({path, 32, 32, DemoFormat::Bmp});
        }
        list.push_back({std::string(kData) + "pet_mingming.bmp", 32, 32, DemoFormat::Bmp});
        for (const char* text : {"decrease_defense", "bleeding", "confusion"})
            list.push_back({std::string(kData) + "deburp_text_" + text + ".bmp", 64, 16,
                            DemoFormat::Bmp});
        list.push_back({"datas/interface/SKILL/Debuff_Round.D2S", 32, 32, DemoFormat::Dds});
        list.push_back({"datas/interface/SKILL/Debuff_Round_mini.D2S", 20, 20, DemoFormat::Dds});
        return list;
    }();
    return pictures;
}

bool WriteAroundDemo(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : AroundPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

}  // namespace datatool
