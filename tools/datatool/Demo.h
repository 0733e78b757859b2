#pragma once
// The demo install: the data tables of the client folder and generated placeholder pictures of
// the interface images the screens load, so that the client runs without the game's data.
#include <string>
#include <vector>

struct CeremonyCuePoints;

namespace datatool {

enum class DemoFormat { Bmp, Tga, Png, Jpg, Dds };

// One picture of the install: its path below the install folder ('/' separated), its size and
// its file format (the ".d2s" and ".D2S" textures are DDS files).
// A caption is drawn over the picture with the client's own font code so that a player can read
// what a button does or which window a frame is: centred (buttons, keys) or along the top edge
// (window frames, whose lower part holds the window's controls).
enum class CaptionPlace { Centre, Top };

// A caption of its own rectangle inside a picture, outlined: the keys a frame picture carries
// where the window puts a key without a picture of its own.
struct DemoLabel {
    std::string text;
    int left, top, right, bottom;
};

struct DemoImage {
    std::string path;
    int width;
    int height;
    DemoFormat format;
    std::string caption = {};
    CaptionPlace place = CaptionPlace::Centre;
    std::vector<DemoLabel> labels = {};
    // When set, the file is this large with the picture in its top-left corner and the colour
    // key (transparent) around it: the texture loader stretches a picture to power-of-two
    // sides, so a picture that is drawn at its texture's size but placed by the size of another
    // file (a message box's pages) or holds keys at fixed places keeps its own scale.
    int canvasWidth = 0;
    int canvasHeight = 0;
};

// Every placeholder picture of the install, in a fixed order.
const std::vector<DemoImage>& DemoImages();

// Writes one placeholder: a gradient whose colours come from the path, inside a two-pixel
// border, so that neighbouring pictures on the screen can be told apart.
bool WriteDemoImage(const std::string& installDir, const DemoImage& image, std::string* error);

// While one lives (the demo build holds one), a second WriteDemoImage of a path fails with
// "two writers of PATH": each demo picture has one writer, and a second would silently replace
// the first one's size and caption with its own.
class DemoImageLedger {
public:
    DemoImageLedger();
    ~DemoImageLedger();
    DemoImageLedger(const DemoImageLedger&) = delete;
    DemoImageLedger& operator=(const DemoImageLedger&) = delete;
};

// The chat list's, board's, message boxes' and number display's pictures.
bool WriteUiChatDemoImages(const std::string& installDir, std::string* error);
// The party search board's pictures and the chat's warp list (DemoPartySearch.cpp).
bool WritePartySearchDemo(const std::string& installDir, std::string* error);
bool WriteUiGuildDemoImages(const std::string& installDir, std::string* error);
bool WriteCoupleDemoImages(const std::string& installDir, std::string* error);
// The wedding halls' camera shots (WeddingCue.txt): the file's text of the rows, the demo
// halls' rows, and the file written into the install.
std::string CeremonyCueFileText(const std::vector<CeremonyCuePoints>& rows);
std::vector<CeremonyCuePoints> DemoCeremonyCues();
bool WriteCeremonyCueDemo(const std::string& installDir, std::string* error);

// The notice line's and countdown clock's pictures, the guide links and the game tips.
bool WriteNoticeDemo(const std::string& installDir, std::string* error);
// The maps the demo ground is written as: 101, and the war maps the war windows know (the
// group war's 801, the second stage's 4001, the town and arena maps, the arena war's 25900) under
// their own numbers.
inline constexpr int kDemoGroundMaps[] = {101, 801, 4001, 7001, 7101, 8001, 9001, 21001, 25900};
// The war windows' pictures (DemoWar.cpp).
bool WriteWarDemo(const std::string& installDir, std::string* error);
// The consignment market's category file (client/ASCategory.cfg) and pictures.
bool WriteMarketDemo(const std::string& installDir, std::string* error);

// The music player's pictures and the music tones (left out without an MP3 encoder).
bool WriteMusicDemo(const std::string& installDir, std::string* error);

// Writes installDir/client (every data table, built from sourcesDir) and installDir/datas (the
// placeholder pictures). Folders are created as needed; existing files are replaced.
bool BuildDemo(const std::string& sourcesDir, const std::string& installDir, std::string* error);

// The "demo" command: argv is {program, "demo", DIR [, SOURCES_DIR]}. Returns the exit code.
int DemoMain(int argc, char** argv);

}  // namespace datatool
