// The table of the install's placeholder pictures. The screens read the sizes from the files and
// place their buttons and texts at fixed offsets inside them, so each size is chosen to hold
// what the screen puts into it. Add rows as further screens need pictures.
#include <cstdio>
#include <string>

#include "Demo.h"

namespace datatool {
namespace {

constexpr const char* kData = "datas/interface/DATA/";
constexpr const char* kKeyboard = "datas/interface/KeyBoard/";
constexpr const char* kNumpad = "datas/interface/KEYBOARDNUM/";
constexpr const char* kMerge = "datas/interface/ServerUnity/";
constexpr const char* kInterface = "datas/interface/";

struct Row {
    const char* folder;
    const char* name;
    int width;
    int height;
    DemoFormat format;
    const char* caption = nullptr;
    CaptionPlace place = CaptionPlace::Centre;
};

constexpr DemoFormat B = DemoFormat::Bmp;
constexpr DemoFormat D = DemoFormat::Dds;
constexpr CaptionPlace Top = CaptionPlace::Top;

const Row kRows[] = {
    // Login window, server box and message boxes.
    {kData, "login_title.bmp", 512, 128, B, "Welcome"},
    {kData, "login_box.bmp", 300, 256, B, "Login", Top},
    {kData, "npc_collate_btn.bmp", 60, 20, B, "OK"},
    {kData, "npc_enchant_btn_cancel.bmp", 60, 20, B, "Cancel"},
    {kData, "login_msg_box.bmp", 300, 200, B},
    {kData, "msg_box_brown.bmp", 300, 200, B},
    {kData, "msg_box_none.bmp", 300, 200, B},
    {kData, "web_btn_close.bmp", 19, 18, B},
    // The NPC dialogue box (greeting from y 53, menu entries from y 339, 25 apart), its menu
    // button, the size its windows centre on, the shop (6 x 10 goods) and the warehouse pages.
    {kData, "npc_box.bmp", 256, 450, B},
    // The ability initiation's main frame (both sides' item lists from y 97 and 335, their money
    // at y 199 and 438), its three tabs at y 128 and its confirm button.
    {kData, "Initiation_main_ui.bmp", 256, 470, B, "Initiation", Top},
    {kData, "Initiation_ui_status.bmp", 60, 20, B, "Status"},
    {kData, "Initiation_ui_action.bmp", 60, 20, B, "Action"},
    {kData, "Initiation_ui_mugong.bmp", 60, 20, B, "Arts"},
    {kData, "Initiation_ui_btn_ok.bmp", 30, 20, B, "OK"},
    {kData, "npc_box_btn_img.bmp", 180, 22, B},
    {kData, "exchannge_box.bmp", 256, 450, B},
    {kData, "npc_box_trans.bmp", 256, 450, B, "Shop", Top},
    {kData, "npc_box_store1.bmp", 256, 460, B, "Warehouse 1", Top},
    {kData, "npc_box_store2.bmp", 256, 460, B, "Warehouse 2", Top},
    // The enhancement windows: the charm windows (one slot at (111, 68), buttons at y 151), the
    // attribute window (slots from y 65, buttons at y 411) and the aging window (its close
    // button at x 641).
    {kData, "jesukbu_win.bmp", 256, 180, B, "Charm", Top},
    {kData, "attribute_window.bmp", 256, 440, B, "Attribute", Top},
    {kData, "npc_box_aging.bmp", 680, 440, B, "Aging", Top},
    // The smith's enchant window (stone slot at (113, 65), item at (113, 153), extra and cash
    // icon at y 283, cost and count texts at (134, 340) and (134, 358), buttons at y 411).
    {kData, "npc_box_enchant.bmp", 256, 440, B, "Enchant", Top},
    // The smith's costume windows (the upgrade's stone slot at (113, 54), its costume at
    // (113, 144), its extra item at (113, 293); the disassembly's costume at (113, 152); the
    // transference's three slots at y 153) and the item seal (slots at (113, 153) and
    // (113, 237)); their buttons at y 411. The costume windows' frames carry their captions as
    // titles, the seal's frame the NPC's.
    {kData, "npc_box_costume_upgrade.bmp", 256, 440, B},
    {kData, "npc_box_costume_disassemble.bmp", 256, 440, B},
    {kData, "npc_box_costume_trans.bmp", 256, 440, B},
    {kData, "ItemSealRestriction.bmp", 256, 440, B, "Item seal", Top},
    // The smith's accessory windows (the accessory at (113, 144) or (113, 152), buttons at
    // y 411).
    {kData, "npc_box_acc_upgrade.bmp", 256, 440, B, "Accessory upgrade", Top},
    {kData, "npc_box_acc_disassemble.bmp", 256, 440, B, "Accessory disassembly", Top},
    // The combination window (four materials from (113, 66), buttons at y 411).
    {kData, "npc_collate_win.bmp", 256, 440, B, "Combination", Top},
    // The craft services: the profession window (its description at (23, 54), buttons at
    // y 410) and the manufacture union (materials at (113, 153), (27, 154), (198, 154) and
    // (113, 283), the cash slot at (158, 283), buttons at y 411).
    {kData, "npc_box_quest_close.bmp", 256, 440, B, "Craft profession", Top},
    {kData, "ManufacutreUnion.bmp", 256, 440, B, "Manufacture union", Top},
    // The pet item-use window (the pet item at (113, 66), the portrait at (113, 152), the extra
    // and cash icon at y 282, buttons at y 410).
    {kData, "pet_yongmuldan_win.bmp", 256, 440, B, "Pet item use", Top},
    // The item care: the repair, lock, unlock and code windows (buttons at y 411), the code
    // window's greyed OK and its re-send, the durability warning's icons (the frame they sit in
    // is the parcel notice's picture, written below), the number-card game (buttons at y 281),
    // the outfit exchange's three frames and its option buttons.
    {kData, "npc_box_repair.bmp", 256, 450, B, "Repair", Top},
    {kData, "npc_box_lock_reg.bmp", 256, 450, B, "Lock", Top},
    {kData, "npc_box_unlock_reg.bmp", 256, 450, B, "Unlock", Top},
    {kData, "npc_lock_sms.bmp", 256, 450, B, "Code", Top},
    {kData, "npc_lock_sms_ok_gray.bmp", 60, 20, B, "OK"},
    {kData, "npc_lock_sms_re.bmp", 60, 20, B, "Again"},
    {kData, "npc_lock_sms_re_gray.bmp", 60, 20, B, "Again"},
    {kData, "item_breakdown1.bmp", 32, 32, B, "!"},
    {kData, "item_breakdown2.bmp", 32, 32, B, "?"},
    {kData, "secret_code.bmp", 210, 320, B, "Cards", Top},
    {kData, "coat_change_win1.bmp", 256, 190, B, "Outfit", Top},
    {kData, "Premium_Use_Item_win1.bmp", 256, 300, B, "Reward", Top},
    {kData, "charm_save_btn_3.bmp", 70, 14, B},
    {kData, "charm_save_btn_4.bmp", 70, 14, B, "*"},
    // The slot grids' number boxes (edit field, texts and buttons at fixed places inside) and
    // the accessory window's inactive-slot shades (a 32 x 32 slot with a 2-pixel rim).
    {kData, "input_box_count.bmp", 240, 256, B},
    {kData, "input_box_total.bmp", 240, 310, B},
    {kData, "input_box_price.bmp", 240, 256, B},
    {kData, "acc_inact_common.bmp", 34, 34, B},
    {kData, "acc_inact_native.bmp", 34, 34, B},
    {kData, "acc_inact_techbook.bmp", 34, 34, B},
    {kData, "server_box.bmp", 512, 340, B, "Servers", Top},
    {kData, "server_btn_name_l.bmp", 200, 20, B},
    {kData, "server_btn_down_l.bmp", 200, 20, B},
    {kData, "server_btn_name_r.bmp", 200, 20, B},
    {kData, "server_status_gage1.bmp", 64, 12, B},
    {kData, "server_status_gage2.bmp", 64, 12, B},
    {kData, "server_status_gage3.bmp", 64, 12, B},
    {kData, "server_btn_gotologin.bmp", 80, 24, B, "Back"},
    {kData, "server_btn_gotogame.bmp", 80, 24, B, "Enter"},
    {kData, "target_left.bmp", 32, 32, B},
    {kData, "target_right.bmp", 32, 32, B},
    // Second password windows.
    {kData, "_2ndPass.bmp", 256, 256, B, "Second password", Top},
    {kData, "_2ndPassAdd.bmp", 256, 256, B, "New second password", Top},
    {kData, "_2ndPassJumin.bmp", 256, 256, B, "Identity number", Top},
    {kData, "_2ndPass_Set.bmp", 256, 256, B, "Password settings", Top},
    {kData, "_2ndPass_Change.bmp", 80, 24, B, "Change"},
    {kData, "option_btn_on.bmp", 60, 16, B, "On"},
    {kData, "option_btn_off.bmp", 60, 16, B, "Off"},
    {kData, "_2ndPass_On1.bmp", 80, 24, B, "On"},
    {kData, "_2ndPass_On2.bmp", 80, 24, B, "On"},
    {kData, "_2ndPass_Off1.bmp", 80, 24, B, "Off"},
    {kData, "_2ndPass_Off2.bmp", 80, 24, B, "Off"},
    // Age marks.
    {kData, "game_age_all.bmp", 64, 64, B, "All"},
    {kData, "game_age_15.bmp", 64, 64, B, "15+"},
    {kData, "game_age_force.bmp", 64, 64, B, "Fight"},
    {kData, "game_age_msg.bmp", 256, 64, B, "Age 15+"},
    // Character select and creation.
    {kData, "select_box.bmp", 480, 56, B},
    {kData, "select_btn_gotogame.bmp", 90, 32, B, "Start"},
    {kData, "select_btn_gotologin.bmp", 90, 32, B, "Back"},
    {kData, "select_btn_create.bmp", 90, 32, B, "Create"},
    {kData, "select_btn_delete.bmp", 90, 32, B, "Delete"},
    {kData, "select_charinfo.bmp", 256, 256, B},
    {kData, "select_delete_box1.bmp", 300, 260, B, "Delete character", Top},
    {kData, "select_delete_box2.bmp", 300, 260, B, "Delete character", Top},
    {kData, "create_box_left.bmp", 256, 512, B},
    {kData, "create_box_right.bmp", 256, 512, B},
    {kData, "npc_group_btn_check.bmp", 16, 16, B},
    // The creation window's choice arrows.
    {kData, "create_]]].bmp", 10, 11, B},
    {kData, "create_[[[.bmp", 10, 11, B},
    // On-screen keyboards (the key pictures are added below).
    {kKeyboard, "InterfaceKeyboard.d2s", 400, 140, D},
    {kKeyboard, "FOCUS_ENTER.d2s", 54, 22, D, "Enter"},
    {kKeyboard, "DOWN_ENTER.d2s", 54, 22, D, "Enter"},
    {kKeyboard, "FOCUS_LShift.d2s", 55, 22, D, "Shift"},
    {kKeyboard, "DOWN_LShift.d2s", 55, 22, D, "Shift"},
    {kKeyboard, "FOCUS_BackSpace.d2s", 23, 22, D, "<"},
    {kKeyboard, "DOWN_BackSpace.d2s", 23, 22, D, "<"},
    {kKeyboard, "FOCUS_Space.d2s", 180, 22, D, "Space"},
    {kKeyboard, "DOWN_Space.d2s", 180, 22, D, "Space"},
    {kKeyboard, "FOCUS_Tab.d2s", 35, 22, D, "Tab"},
    {kKeyboard, "DOWN_Tab.d2s", 35, 22, D, "Tab"},
    {kNumpad, "Keyboard.d2s", 120, 190, D},
    {kNumpad, "FOCUS_ENTER.d2s", 65, 31, D, "Enter"},
    {kNumpad, "DOWN_ENTER.d2s", 65, 31, D, "Enter"},
    {kNumpad, "FOCUS_DEL.d2s", 32, 31, D, "Del"},
    {kNumpad, "DOWN_DEL.d2s", 32, 31, D, "Del"},
    {kNumpad, "FOCUS_TAB.d2s", 65, 31, D, "Tab"},
    {kNumpad, "DOWN_TAB.d2s", 65, 31, D, "Tab"},
    // Server merge window.
    {kMerge, "Back.bmp", 1024, 768, B},
    {kMerge, "Complet.bmp", 160, 48, B, "Done"},
    {kMerge, "Cancel.bmp", 160, 48, B, "Cancel"},
    {kMerge, "CheckCharicter.bmp", 16, 16, B},
    {kMerge, "CheckWareHouse.bmp", 16, 16, B},
    {kMerge, "CheckWareHouseSelect.bmp", 16, 16, B},
    {kMerge, "CheckAni.bmp", 16, 16, B},
    {kMerge, "Back_Char.bmp", 200, 300, B},
    {kMerge, "LoadingBack.bmp", 1024, 768, B},
    {kMerge, "LoadingGage.bmp", 720, 18, B},
    // Loading screen: full-screen pictures drawn from the top three quarters of the texture, and
    // the strip pictures along the bottom; the enter-game loading's age pictures.
    {kInterface, "Loading001.D2S", 1024, 1024, D},
    {kInterface, "Loading002.D2S", 1024, 1024, D},
    {kInterface, "AGE01.D2S", 1024, 1024, D},
    {kInterface, "AGE02.D2S", 1024, 1024, D},
    {kInterface, "NEWYEAR01.D2S", 1024, 128, D},
    {kInterface, "NEWYEAR02.D2S", 1024, 128, D},
    {kInterface, "NEWYEAR03.D2S", 1024, 128, D},
    {kInterface, "NEWYEAR04.D2S", 1024, 128, D},
    // The web mall's frame (the 980 x 700 movie sits at 18, 38, the close button at 988, 6) and
    // the browser windows' loading pictures.
    {kData, "Auction_main.bmp", 1016, 746, B},
    {kData, "web_shop_loading.bmp", 320, 120, B},
    {kData, "web_bbs_loading.bmp", 320, 120, B},
    {kData, "web_mini_loading.bmp", 320, 120, B},
    {kData, "web_Party_Board.bmp", 320, 120, B},
    // The web window's plain bar, its payment pop-ups and their close buttons; the web-shop
    // prompt (OK at 61, 140, Cancel at 126, 140); the PC-room benefit button, folded and
    // unfolded (of power-of-two sides, so drawn at the size it is placed by: above the chat's
    // tab strip, not over it); the try-on preview (the model's view at 18, 152, 194 x 313) and its buttons.
    {kData, "web_bar_980.bmp", 980, 40, B},
    {kData, "web_wnd_mcash.bmp", 800, 480, B, "Nap tien", Top},
    {kData, "web_wnd_payclose.bmp", 505, 60, B, "Thanh toan", Top},
    {kData, "web_btn_clkclose.bmp", 60, 20, B, "Dong"},
    {kData, "webshop.bmp", 250, 180, B, "Mo cua hang web?", Top},
    {kData, "PCRoomButtonOff.bmp", 64, 32, B, "PC room"},
    {kData, "PCRoomButtonOn.bmp", 64, 32, B, "PC room v"},
    {kData, "web_shop_preview_1024.bmp", 230, 700, B, "Thu do", Top},
    {kData, "web_shop_preview_btn_close.bmp", 64, 20, B, "Dong"},
    {kData, "web_shop_preview_btn_put_on.bmp", 60, 20, B, "Mac"},
    {kData, "web_shop_preview_btn_take_off.bmp", 60, 20, B, "Coi"},
    {kData, "web_shop_preview_btn_ani.bmp", 60, 20, B, "Dong tac"},
    {kData, "web_shop_preview_btn_center.bmp", 24, 24, B, "o"},
    {kData, "web_shop_preview_btn_Turn_Left.bmp", 24, 24, B, "<"},
    {kData, "web_shop_preview_btn_Turn_Right.bmp", 24, 24, B, ">"},
    {kData, "web_shop_preview_btn_large.bmp", 20, 20, B, "+"},
    {kData, "web_shop_preview_btn_small.bmp", 20, 20, B, "-"},
    {kData, "web_shop_preview_color.bmp", 126, 65, B},
    // The player trade's confirm button and stamp (also drawn over each confirmed half), and the
    // parcel post: its list window (tabs at y 133, the board from y 175, buttons at y 418), its
    // input, detail and send boxes and the waiting notices.
    {kData, "exchannge_btn_ok.bmp", 33, 17, B, "OK"},
    {kData, "mail_receive_package.bmp", 256, 450, B},
    {kData, "mail_list.bmp", 44, 13, B, "In"},
    {kData, "mail_return.bmp", 44, 13, B, "Back"},
    {kData, "mail_payment.bmp", 44, 13, B, "Paid"},
    {kData, "mail_select.bmp", 44, 13, B},
    {kData, "mail_btn_refresh.bmp", 40, 18, B, "Ref"},
    {kData, "mail_btn_close.bmp", 50, 20, B, "Close"},
    {kData, "mail_package_read_btn_write.bmp", 50, 20, B, "Write"},
    {kData, "mail_input_box_price.bmp", 240, 256, B},
    {kData, "mail_input_box_total.bmp", 240, 256, B},
    {kData, "mail_receive_package_pop.bmp", 256, 450, B},
    {kData, "mail_reply_package.bmp", 256, 450, B},
    {kData, "mail_send_package.bmp", 256, 450, B},
    {kData, "mail_package_receive_btn.bmp", 60, 20, B, "Take"},
    {kData, "mail_package_send_back_btn.bmp", 60, 20, B, "Back"},
    {kData, "mail_item_receive_btn.bmp", 60, 20, B, "Take"},
    {kData, "mail_resv_package_box.bmp", 32, 32, B, "P"},
    {kData, "mail_resv_package_gmuserbox.bmp", 32, 32, B, "G"},
    {kData, "mail_resv_package_gmcharbox.bmp", 32, 32, B, "C"},
    // The personal shop: its title entry, the own shop's two pages, the visit window and the
    // visit rows' buy button (the sign over a character is the characters' own picture).
    {kData, "pcstore_name_box.bmp", 262, 250, B, "Shop title", Top},
    {kData, "pcstore_ready_box_ready.bmp", 290, 445, B},
    {kData, "pcstore_ready_box_open.bmp", 290, 445, B},
    {kData, "pcstore_use_box.bmp", 290, 445, B},
    {kData, "pcstore_use_btn_buy.bmp", 40, 18, B, "Buy"},
};

// Key pictures named by their key number: base, over and down.
struct KeyFamily {
    const char* folder;
    int keys;
    int width;
    int height;
};
const KeyFamily kKeyFamilies[] = {
    {kKeyboard, 47, 23, 22},
    {kNumpad, 10, 32, 31},
};

// The plain character of each key of the on-screen keyboard, by key number: a US keyboard's
// four rows (letters shown upper-case, as their keys are printed).
constexpr const char kKeyboardKeys[] = "`1234567890-=\\qwertyuiop[]asdfghjkl;'zxcvbnm,./";
static_assert(sizeof kKeyboardKeys - 1 == 47);

// A numeric keypad's key shows its digit; a keyboard key its character.
std::string KeyCaption(const KeyFamily& f, int key) {
    if (f.keys == 10)
        return std::to_string(key);
    char c = kKeyboardKeys[key];
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    return std::string(1, c);
}

std::vector<DemoImage> MakeTable() {
    std::vector<DemoImage> out;
    for (const Row& r : kRows)
        out.push_back({std::string(r.folder) + r.name, r.width, r.height, r.format,
                       r.caption ? r.caption : "", r.place});
    // The keys without a base picture of their own show on the frames, where the keypad and
    // the keyboard place them.
    for (DemoImage& d : out) {
        if (d.path == std::string(kNumpad) + "Keyboard.d2s") {
            d.labels = {{"Tab", 44, 117, 108, 147}, {"Del", 11, 149, 42, 179},
                        {"Enter", 44, 149, 108, 179}};
            d.canvasWidth = 128, d.canvasHeight = 256;
        } else if (d.path == std::string(kKeyboard) + "InterfaceKeyboard.d2s") {
            d.labels = {{"Enter", 334, 58, 388, 80}, {"Shift", 14, 82, 69, 104},
                        {"<", 364, 10, 387, 32}, {"Space", 108, 106, 288, 128},
                        {"Tab", 14, 34, 49, 56}};
            d.canvasWidth = 512, d.canvasHeight = 256;
        } else if (d.path == std::string(kData) + "msg_box_brown.bmp") {
            // The login window's and the exit dialog's message box: OK and Cancel where both
            // put them (the buttons themselves show only under the pointer).
            d.labels = {{"OK", 94, 167, 153, 186}, {"Cancel", 157, 167, 216, 186}};
            d.canvasWidth = 512, d.canvasHeight = 256;
        } else if (d.path == std::string(kData) + "select_box.bmp") {
            // Character select's bottom bar: its four buttons where the select screen puts
            // them (x 76, 172, 278, 374; y 12; the enter picture's size).
            d.labels = {{"Start", 76, 12, 166, 44},
                        {"Back", 172, 12, 262, 44},
                        {"Create", 278, 12, 368, 44},
                        {"Delete", 374, 12, 464, 44}};
            d.canvasWidth = 512, d.canvasHeight = 64;
        } else if (d.path == std::string(kData) + "pcstore_use_box.bmp" ||
                   d.path == std::string(kData) + "pcstore_ready_box_ready.bmp" ||
                   d.path == std::string(kData) + "pcstore_ready_box_open.bmp") {
            // The personal shop's windows keep their own size beside the inventory.
            d.canvasWidth = 512, d.canvasHeight = 512;
        } else if (d.path == std::string(kData) + "pcstore_name_box.bmp") {
            d.canvasWidth = 512, d.canvasHeight = 256;
        } else if (d.path == std::string(kData) + "web_shop_preview_1024.bmp") {
            // The try-on window's buttons show their pictures only under the pointer: the
            // frame carries them where the window puts them (the buttons' own sizes), on a
            // canvas that keeps the picture at its scale.
            d.labels = {{"Dong", 82, 663, 145, 682},     {"Mac", 83, 514, 142, 533},
                        {"Coi", 147, 514, 206, 533},     {"Dong tac", 19, 514, 78, 533},
                        {"o", 105, 483, 128, 506},       {"<", 137, 482, 160, 505},
                        {">", 59, 482, 82, 505},         {"+", 179, 486, 198, 505},
                        {"-", 34, 486, 53, 505},         {"<", 39, 548, 58, 567},
                        {">", 180, 548, 199, 567}};
            d.canvasWidth = 256, d.canvasHeight = 1024;
        } else if (d.path == std::string(kData) + "login_msg_box.bmp") {
            d.labels = {{"OK", 125, 166, 184, 185}};  // the disconnect dialog's one button
            d.canvasWidth = 512, d.canvasHeight = 256;
        }
    }
    for (const KeyFamily& f : kKeyFamilies) {
        for (const char* state : {"NORMAL", "FOCUS", "DOWN"}) {
            for (int k = 0; k < f.keys; ++k) {
                char name[32];
                std::snprintf(name, sizeof name, "%s_%02d.d2s", state, k);
                out.push_back({std::string(f.folder) + name, f.width, f.height, D,
                               KeyCaption(f, k)});
            }
        }
    }
    return out;
}

}  // namespace

const std::vector<DemoImage>& DemoImages() {
    static const std::vector<DemoImage> table = MakeTable();
    return table;
}

}  // namespace datatool
