// The notice line's ceremony pictures, the dungeon's cleared picture, the countdown clock's digit
// and colon pictures, the guide links' picture window, the messenger list's marks, the grade
// skills' icons, the link list and the game tips of the demo install.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Demo.h"
#include "framework/DataWriters.h"

namespace datatool {

namespace {

bool WriteInstallFile(const std::string& installDir, const std::string& rel,
                      const datawriters::Bytes& bytes, std::string* error) {
    const std::string path = installDir + "/" + rel;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

bool WriteNoticeDemo(const std::string& installDir, std::string* error) {
    const std::string data = "datas/interface/DATA/";
    const DemoFormat B = DemoFormat::Bmp;
    // The close button ("web_btn_close.bmp") is the shared demo pictures' own.
    std::vector<DemoImage> images = {
        {data + "count_0.bmp", 20, 32, B, "0"},
        {data + "count_00.bmp", 10, 32, B},
        {data + "web_bar_1024.bmp", 800, 40, B},
        {data + "web_bar_new_1024.bmp", 800, 40, B},
        {data + "guide_map.bmp", 256, 256, B},
        // The interface manager's picture notice when the instance dungeon is cleared: low
        // enough to stay above the guild war's board, which the war road reads at y 32.
        {data + "dungeon_clear.bmp", 256, 22, B, "CLEAR"},
    };
    // The messenger list's folder marks and the grade box's skill icons.
    images.push_back({data + "Msn_Icon_Close.bmp", 12, 12, B});
    images.push_back({data + "Msn_Icon_Open.bmp", 12, 12, B});
    for (int skill = 243; skill <= 247; ++skill)
        images.push_back(
            {"datas/interface/SKILL/" + std::to_string(skill) + ".d2s", 32, 32, DemoFormat::Dds});
    for (int w : {800, 960, 1024, 1088, 1280, 1360, 1600, 1680, 1920})
        images.push_back({data + "NoticeChat_2_" + std::to_string(w) + ".png", w, 120,
                          DemoFormat::Png});
    for (const DemoImage& image : images)
        if (!WriteDemoImage(installDir, image, error))
            return false;

    // The link list sits in the client's working folder; the tips below the install root.
    const datawriters::Bytes links = datawriters::GuideLinkListFile({
        {"1", "Hang Chau", "2", "..\\datas\\interface\\DATA\\guide_map.bmp"},
        {"2", "nhiem vu", "1", "http://127.0.0.1/guide/quest.html"},
        {"3", "bang hoi", "1", "http://127.0.0.1/guide/guild.html"},
        {"4", "hello", "1", "http://127.0.0.1/guide/greeting.html"},
    });
    const datawriters::Bytes tips = datawriters::TipsFile({
        {"Nhan Enter de mo khung tro chuyen."},
        {"Bam chuot phai vao nhan vat de xem thong tin."},
        {"Nghi ngoi giup hoi phuc sinh luc nhanh hon."},
    });
    return WriteInstallFile(installDir, "client/GuideLinkList.cfg", links, error) &&
           WriteInstallFile(installDir, "client/TRti.cti", tips, error);
}

}  // namespace datatool
