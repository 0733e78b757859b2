// Placeholder pictures of the couple windows (status, married status, proposal, gift send and
// receive, the gift notice button, the link state and the points gauge) and of the
// master-and-disciple window (its three disciple pages, the master page, the contribution
// gauges, the martial-arts window of both looks and its button).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Demo.h"
#include "platform/gfx/image/ImageCodec.h"
#include "windows/social/couple/MarriageWindows.h"

namespace datatool {

namespace {

// The ceremony's fade to black is this picture drawn over the screen at the fade's alpha.
bool WriteFadePicture(const std::string& installDir, std::string* error) {
    namespace img = platform::gfx::image;
    img::Image black = img::Image::Create(img::Format::A8R8G8B8, 16, 16);
    // Each pixel gets 0xFF in its alpha byte, so the picture is fully opaque and the strength of
    // the fade comes only from the alpha it is drawn with.
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            black.SetPixel32(x, y, 0xFF000000u);
    std::vector<uint8_t> bytes;
    img::SaveOptions options;
    // The picture is encoded into memory before the file is opened, so a failed encode leaves a
    // MarriageBlock.bmp already on disk untouched.
    if (img::SaveToMemory(black, img::FileFormat::Bmp, &bytes, options) != img::Status::Ok) {
        *error = "cannot encode MarriageBlock.bmp";
        return false;
    }
    const std::filesystem::path path = std::filesystem::path(installDir) / "datas" /
                                       "interface" / "DATA" / "MarriageBlock.bmp";
    // The folder's error code is not looked at: if the folder cannot be made, the stream below
    // fails to open, the write leaves it failed, and the check after it reports the path.
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace

// Builds one table of pictures and hands its rows in order to WriteDemoImage. The first failure
// ends the run with the error that call left, and the pictures written before it stay on disk. The
// fade picture comes last and has a writer of its own, because it must be one plain colour and not
// a placeholder.
bool WriteCoupleDemoImages(const std::string& installDir, std::string* error) {
    const std::string data = "datas/interface/DATA/";
    const DemoFormat B = DemoFormat::Bmp;
    const CaptionPlace top = CaptionPlace::Top;
    // A row is path, width, height and format, then an optional caption and its place. Large
    // windows put the caption at the top, buttons and small pictures leave the place at its
    // default, and gauges have no caption at all.
    std::vector<DemoImage> images = {
        {data + "COUPLE_WINDOW_STATUS.bmp", 240, 220, B, "Couple", top},
        {data + "Marriage_Status.bmp", 240, 220, B, "Marriage", top},
        {data + "COUPLE_STATUS_LEXP_GAGE.bmp", 133, 8, B},
        {data + "COUPLE_STATUS_CONNECT_STATE_HALF.bmp", 32, 32, B, "1/2"},
        {data + "COUPLE_STATUS_CONNECT_STATE_ALL.bmp", 32, 32, B, "<3"},
        {data + "COUPLE_WINDOW_PROPOSE_REQUEST.bmp", 240, 300, B, "Proposal", top},
        {data + "COUPLE_WINDOW_GIFT_SEND.bmp", 240, 300, B, "Send a gift", top},
        {data + "COUPLE_WINDOW_GIFT_RECEIVE.bmp", 240, 300, B, "A gift", top},
        {data + "COUPLE_BUTTON_RECV_GIFT_OPEN.bmp", 32, 32, B, "Gift"},
        // The wedding invitation: the card, text, member and receive windows, three cards,
        // the card arrows, the check boxes and the two pictures of the blinking button.
        {data + "Marriage_invitation_Paper.bmp", 256, 450, B, "Choose a card", top},
        {data + "Marriage_invitation_Paper_1.bmp", 156, 99, B, "Card 1"},
        {data + "Marriage_invitation_Paper_2.bmp", 156, 99, B, "Card 2"},
        {data + "Marriage_invitation_Paper_3.bmp", 156, 99, B, "Card 3"},
        {data + "Marriage_Invitation_Paper_Left.bmp", 16, 16, B, "<"},
        {data + "Marriage_Invitation_Paper_Right.bmp", 16, 16, B, ">"},
        {data + "Marriage_invitation_Text.bmp", 256, 450, B, "Write the invitation", top},
        {data + "Marriage_invitation_Member_1.bmp", 256, 440, B, "Invite friends", top},
        {data + "Marriage_invitation_Member_2.bmp", 256, 440, B, "Invite the guild", top},
        {data + "Marriage_invitation_Member_3.bmp", 256, 440, B, "Invite disciples", top},
        {data + "Marriage_Invitation_Check_Box1.bmp", 11, 12, B},
        {data + "Marriage_Invitation_Check_Box2.bmp", 11, 12, B, "x"},
        {data + "Marriage_invitation_ReCeive.bmp", 340, 460, B, "A wedding invitation", top},
        {data + "Marriage_invitation_Call.bmp", 60, 20, B, "Go"},
        {data + "Marriage_invitation_Cancel.bmp", 60, 20, B, "Close"},
        {data + "Marriage_Invitation_Recv_Open_1.bmp", 32, 32, B, "Inv"},
        {data + "Marriage_Invitation_Recv_Open_2.bmp", 32, 32, B, "INV"},
        {data + "saje_main_jeja_1.bmp", 256, 256, B, "Disciple 1", top},
        {data + "saje_main_jeja_2.bmp", 256, 256, B, "Disciple 2", top},
        {data + "saje_main_jeja_3.bmp", 256, 256, B, "Disciple 3", top},
        {data + "saje_main_sabu.bmp", 256, 256, B, "Master", top},
        {data + "saje_gage1.bmp", 135, 12, B},
        {data + "saje_gage2.bmp", 135, 12, B},
        {data + "saje_main_mugong.bmp", 256, 330, B, "Martial arts", top},
        {data + "saje_main_mugong_M.bmp", 256, 330, B, "Martial arts", top},
        {data + "saje_main_mugong_btn1.bmp", 55, 16, B, "Arts"},
        {data + "saje_main_mugong_btn2.bmp", 55, 16, B, "Arts"},
        {data + "Marriage_invitation_Send.bmp", 60, 20, B, "Send"},
        // The wedding: the hall application with its hall pictures and arrows, the two
        // agreement boxes and their answers, the ring text window and the ring picture shown
        // over the hall.
        {data + "marriageAdmission.bmp", 256, 450, B, "Wedding halls", top},
        {data + "MarriageAdmissionMapLeft.bmp", 16, 16, B, "<"},
        {data + "MarriageAdmissionMapRight.bmp", 16, 16, B, ">"},
        {data + "Marriage_Map_China.bmp", 185, 169, B, "Hall 1"},
        {data + "Marriage_Map_Korea.bmp", 185, 169, B, "Hall 2"},
        {data + "Marriage_Map_Occidental.bmp", 185, 169, B, "Hall 3"},
        {data + "MarriageAgreeBack1.bmp", 256, 370, B, "The first answer", top},
        {data + "MarriageAgreeBack2.bmp", 256, 370, B, "The second answer", top},
        {data + "MarriageAgree_1_Yes.bmp", 216, 50, B, "Yes"},
        {data + "MarriageAgree_1_No.bmp", 216, 50, B, "No"},
        {data + "MarriageAgree_2_Yes.bmp", 216, 50, B, "Yes"},
        {data + "MarriageAgree_2_No.bmp", 216, 50, B, "No"},
        {data + "MarriageRing.bmp", 256, 450, B, "The ring text", top},
        {data + "MarriageRingChange.bmp", 256, 128, B, "The rings are exchanged"},
    };
    for (const DemoImage& image : images)
        if (!WriteDemoImage(installDir, image, error))
            return false;
    return WriteFadePicture(installDir, error);
}

// Gives one text line per row: the cue number, then each coordinate with a space before it, in the
// order the heading names. A row for cue 1 with the eye at (-25, 30, 167) starts "1 -25 30 167".
std::string CeremonyCueFileText(const std::vector<CeremonyCuePoints>& rows) {
    std::string text =
        "# The wedding halls' camera shots: cue, eye start, target start, eye end, target end"
        " (x y z each)\n";
    for (const CeremonyCuePoints& r : rows) {
        // The buffer has room to spare: a cue number takes at most 11 characters and a finite
        // float printed with %g at most 12 plus its space, so twelve values need 11 + 12 * 13 =
        // 167 characters. n is the length so far, so each value is appended where the last one
        // ended.
        char line[256];
        int n = std::snprintf(line, sizeof line, "%d", r.cue);
        for (float v : r.points)
            n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %g",
                               static_cast<double>(v));
        text += line;
        text += '\n';
    }
    return text;
}

// Works out the shots from three numbers per hall instead of listing them. The result is in rising
// cue order, since the halls' ranges ascend and do not overlap.
std::vector<CeremonyCuePoints> DemoCeremonyCues() {
    // Each hall's cues look along its aisle from the entrance to the altar, one step further
    // for each cue: cues 1 to 20 the hall of map 9101, 21 to 32 map 9001, 33 to 47 map 9201.
    struct Hall {
        int first, last;
        float x, entrance, altar;
    };
    static const Hall kHalls[] = {
        {1, 20, 0, 137, -170}, {21, 32, 0, -101, 34}, {33, 47, -53.5f, -104, 53}};
    std::vector<CeremonyCuePoints> rows;
    for (const Hall& h : kHalls)
        for (int cue = h.first; cue <= h.last; ++cue) {
            // A cue that takes no points from the file gets no row. The positions come from the
            // cue number and not from the row count, so leaving one out does not shift the cues
            // after it.
            if (!CueTakesFilePoints(cue))
                continue;
            // t runs from 0 at the hall's first cue to 1 at its last: cue 1 gives 0 / 19 and cue
            // 20 gives 19 / 19. A hall therefore needs at least two cues, or this would divide
            // zero by zero.
            const float t = static_cast<float>(cue - h.first) / static_cast<float>(h.last - h.first);
            // The sign of the walk along z. The first hall runs down from 137 to -170, so dir is
            // -1, while the other two run up and get 1. Without it, "behind" and "ahead" below
            // would swap in the first hall.
            const float dir = h.altar > h.entrance ? 1.0f : -1.0f;
            const float z = h.entrance + (h.altar - h.entrance) * t;
            CeremonyCuePoints r;
            r.cue = cue;
            // The shot starts 30 behind the aisle point and 25 to one side, then ends 20 behind it
            // on the other side, while the target moves 10 ahead. For cue 33, x is -53.5, z is
            // -104 and dir is 1: eye (-78.5, 30, -134) looking at (-53.5, 8, -104), ending at eye
            // (-28.5, 25, -124) looking at (-53.5, 8, -94).
            const float points[12] = {h.x - 25, 30, z - dir * 30, h.x, 8, z,
                                      h.x + 25, 25, z - dir * 20, h.x, 8, z + dir * 10};
            for (int i = 0; i < 12; ++i)
                r.points[i] = points[i];
            rows.push_back(r);
        }
    return rows;
}

bool WriteCeremonyCueDemo(const std::string& installDir, std::string* error) {
    const std::filesystem::path path =
        std::filesystem::path(installDir) / "datas" / "Scriptor" / "WeddingCue.txt";
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // Binary mode keeps the text's single '\n' line ends on Windows too, and trunc replaces an
    // earlier file instead of leaving its tail behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << CeremonyCueFileText(DemoCeremonyCues());
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace datatool
