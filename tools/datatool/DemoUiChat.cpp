// Placeholder pictures of the chat list's channel strip and docked layouts, the main bar, the
// board's row check boxes, the message boxes of every kind with their buttons and the digit
// images of the number display, the messenger window's pages, buttons and status icons, its
// conversation window with the colour bar, the icon row's picture and the friend-request
// dialog, and the mail window's boxes, buttons and new-mail icon.
#include <string>
#include <vector>

#include "Demo.h"
#include "DemoHud.h"

namespace datatool {

bool WriteUiChatDemoImages(const std::string& installDir, std::string* error) {
    const std::string data = "datas/interface/DATA/";
    const DemoFormat B = DemoFormat::Bmp;
    std::vector<DemoImage> images = {
        // Chat list: the strip's back (seven tabs at 23 + 43 i), one picture per tab, the
        // input box under the list and the main bar it sits on (both looks).
        {data + "Chat_Back.bmp", 330, 20, B},
        {data + "chat_box.bmp", 400, 24, B},
        {data + "main_interface_1024.bmp", 1024, 53, B, "", CaptionPlace::Centre,
         OnStretchedPicture(BarLabels(1024, false), 1024, 53)},
        {data + "main_interface_1024_asc.bmp", 1024, 53, B, "", CaptionPlace::Centre,
         OnStretchedPicture(BarLabels(1024, true), 1024, 53)},
        // The chat window: the language mark over the input's left end, the unfold and fold
        // pictures beside the box, the scroll bar's three pieces and the money counter.
        {data + "chat_english.bmp", 16, 24, B},
        {data + "chat_menu_]]].bmp", 16, 24, B},
        {data + "chat_menu_[[[.bmp", 24, 24, B},
        {data + "chat_scroll_up.bmp", 12, 11, B},
        {data + "chat_scroll_bar.bmp", 12, 32, B},
        {data + "chat_scroll_down.bmp", 12, 11, B},
        {data + "Totalmoney_1000f.bmp", 174, 30, B},
        // Board row check boxes.
        {data + "group_check_cancel.bmp", 20, 20, B},
        {data + "group_check_ok.bmp", 20, 20, B},
        // Message boxes (buttons sit 167 px down, the couple box's 269 px).
        {data + "msg_box_brown_cancel.bmp", 300, 200, B},
        {data + "login_msg_box(s1).bmp", 200, 200, B},
        {data + "login_msg_box(s2).bmp", 200, 200, B},
        {data + "login_msg_box(s3).bmp", 200, 200, B},
        {data + "MSG_BOX_COUPLE_ACCEPT_REJECTION_IGNORE.bmp", 228, 300, B},
        {data + "Msn_Btn_Ac.bmp", 50, 20, B},
        {data + "BtnIgnore.bmp", 50, 20, B},
        {data + "Msn_Btn_De.bmp", 50, 20, B},
    };
    // The messenger window: its seven page backgrounds, its buttons and the own status icons.
    for (const char* page : {"Main", "Add", "Name", "Group_Name", "Group_Move", "Group_Del",
                             "Group_Chg"})
        images.push_back({data + "Msn_Win_" + page + ".bmp", 256, 420, B});  // titled by the window
    for (const char* button : {"Mail", "Board", "Guild", "Home"})
        images.push_back({data + "Msn_Btn_" + button + ".bmp", 66, 16, B, button});
    images.push_back({data + "Msn_Btn_Input.bmp", 50, 20, B, "Input"});
    images.push_back({data + "Msn_Btn_Add.bmp", 50, 20, B, "Add"});
    for (const char* status : {"online", "offline", "empty", "munpa", "eat", "play"})
        images.push_back({data + "Messenger_imo_" + status + ".bmp", 16, 16, B});
    images.push_back({data + "Messenger_imo_atonce.bmp", 16, 16, B});
    images.push_back({data + "Msn_Icon_IGNORE.bmp", 16, 16, B});
    // A conversation: the window, its send button, the colour bar with its eight swatches, and
    // the blinking icon of the row right of the chat box (also the friend-request icon).
    images.push_back({data + "Msn_Chat_Win.bmp", 290, 340, B});
    images.push_back({data + "Msn_Chat_Btn.bmp", 40, 24, B, "Send"});
    images.push_back({data + "Msn_Chat_Color_Bar.bmp", 30, 160, B});
    for (int k = 0; k < 8; ++k)
        images.push_back({data + "Msn_Chat_Color_" + std::to_string(k) + ".bmp", 16, 16, B});
    images.push_back({data + "Msn_Icon.bmp", 32, 32, B, "M"});
    images.push_back({data + "Msn_Win_ACDE.bmp", 240, 200, B, "Friend request", CaptionPlace::Top});
    // The mail window: the list, write and report boxes, the list's six buttons and the icon.
    images.push_back({data + "mail_read_box.bmp", 256, 450, B});
    images.push_back({data + "mail_write_box.bmp", 256, 450, B});
    images.push_back({data + "mail_PKread_box.bmp", 256, 450, B});
    images.push_back({data + "mail_resv_box.bmp", 32, 32, B, "@"});
    const struct {
        const char* name;
        int width;
    } mailButtons[] = {{"before", 40}, {"write", 40}, {"next", 40},
                       {"reply", 40},  {"delete", 20}, {"save", 40}};
    for (const auto& b : mailButtons)
        images.push_back({data + "mail_read_btn_" + b.name + ".bmp", b.width, 20, B, b.name});
    // The filter strip's seven tabs, 43 pixels apart: of power-of-two sides, so that each is
    // drawn at the size it is placed by and none reaches over the next.
    for (int i = 1; i <= 7; ++i)
        images.push_back({data + "Chat_" + std::to_string(i) + ".bmp", 32, 16, B});
    // The chat window's eight channel buttons, one picture wide each.
    for (const char* channel : {"normal", "shout", "group", "party", "whisper", "trans", "war",
                                "notify"})
        images.push_back({data + "chat_btn_" + channel + ".bmp", 30, 24, B});
    // The number pictures (10 the minus sign, 00 the clock's colon) carry their digit, so the
    // score boards drawn with them read as numbers.
    for (int v = 0; v <= 10; ++v)
        images.push_back({data + "n_" + std::to_string(v) + ".bmp", 16, 24, B,
                          v == 10 ? std::string("-") : std::to_string(v)});
    images.push_back({data + "n_00.bmp", 16, 24, B, ":"});
    for (const DemoImage& image : images)
        if (!WriteDemoImage(installDir, image, error))
            return false;
    return true;
}

}  // namespace datatool
