#include "windows/hud/InterMainGageBar.h"

#include <cstring>

#include "framework/GameGlobals.h"
#include "ui/ButtonClass.h"
#include "ui/GageBar.h"
#include "ui/ImageControls.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiServices.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/manager/ServerMessages.h"

namespace {

constexpr const char* kDanBox = "..\\datas\\interface\\data\\main_status_dan_box.bmp";
constexpr const char* kDanBoxAsc = "..\\datas\\interface\\data\\main_status_dan_box_asc.bmp";
constexpr const char* kMusicianBox = "..\\datas\\interface\\data\\main_status_musician_box.bmp";
constexpr const char* kMusicianBoxAsc =
    "..\\datas\\interface\\data\\main_status_musician_box_asc.bmp";
constexpr const char* kDanHp = "..\\datas\\interface\\data\\main_gage_dan_hp.bmp";
constexpr const char* kDanMp = "..\\datas\\interface\\data\\main_gage_dan_mp.bmp";
constexpr const char* kDanSt = "..\\datas\\interface\\data\\main_gage_dan_st.bmp";
constexpr const char* kDanBlue = "..\\datas\\interface\\data\\main_status_box_dan_blue.bmp";
constexpr const char* kDanRed = "..\\datas\\interface\\data\\main_status_box_dan_red.bmp";
constexpr const char* kMusicianMarks[4] = {
    "..\\datas\\interface\\data\\main_status_musician_box_a.bmp",
    "..\\datas\\interface\\data\\main_status_musician_box_b.bmp",
    "..\\datas\\interface\\data\\main_status_musician_box_c.bmp",
    "..\\datas\\interface\\data\\main_status_musician_box_d.bmp",
};
constexpr int kDanMarkX[kDanMarkCount] = {18, 45, 72, 99, 126};
constexpr int kDanMarkY = 44;

bool OwnCharacterExists() {
    LocalPlayerLink* player = LocalPlayer();
    return player && player->PlayerObject();
}

void MoveButton(ButtonClass* b, int nx, int ny) {
    if (b)
        b->SetRect(nx, ny, nx + b->width, ny + b->height);
}

void MoveText(TextBox* t, int nx, int ny) {
    if (t) {
        t->x = nx;
        t->y = ny;
    }
}

}  // namespace

InterMainGageBar::InterMainGageBar(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    owner = newOwner;
}

InterMainGageBar::~InterMainGageBar() {
    DeleteOwnedObjects();
}

intptr_t InterMainGageBar::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kUpdate)
        ApplyJobLayout();
    else if (kind == 1006 && param)
        OnPacket(reinterpret_cast<const uint8_t*>(param));
    return 1;
}

void InterMainGageBar::OnPacket(const uint8_t* packet) {
    uint16_t opcode = 0;
    std::memcpy(&opcode, packet + 2, 2);
    if (opcode == ServerMessage::kGauges)
        UpdateDanMarks();
}

void InterMainGageBar::ApplyJobLayout() {
    if (m_bLayoutApplied || !OwnCharacterExists())
        return;
    if (ApplyDanLayout() || ApplyMusicianLayout())
        m_bLayoutApplied = 1;
}

void InterMainGageBar::SetGageImage(GageBar* gauge, const char* bitmap, int gx, int gy) {
    if (!gauge)
        return;
    int h = 0;
    int w = ImageWidth(bitmap, &h);
    gauge->Relayout(gx, gy, w, h, bitmap);
}

bool InterMainGageBar::ApplyDanLayout() {
    if (!DanStatusBox)
        return false;
    m_bDanLayout = 1;
    if (m_pStatusBox)
        m_pStatusBox->ChangeBackground(m_pStatusBox->x, m_pStatusBox->y,
                                       AscLayout ? kDanBoxAsc : kDanBox);
    MoveButton(m_pStatusBoxBtn, AscLayout ? 190 : 153, 33);
    if (m_pLevelText)
        m_pLevelText->y = 13;
    SetGageImage(m_pHpGage, kDanHp, 13, 5);
    SetGageImage(m_pMpGage, kDanMp, 13, 19);
    SetGageImage(m_pStGage, kDanSt, 13, 34);
    int h = 0;
    int w = ImageWidth(kDanBlue, &h);
    for (int i = 0; i < kDanMarkCount; ++i) {
        // The asc switch applies the layout again: the marks are replaced, never added to, and
        // the status box lets go of the old one before it is freed.
        if (m_pDanMark[i] && m_pStatusBox)
            m_pStatusBox->RemoveControl(m_pDanMark[i]);
        delete m_pDanMark[i];
        auto* mark = new CImageClass(kDanMarkX[i], kDanMarkY, kDanMarkX[i] + w, kDanMarkY + h,
                                     owner, 0, kDanBlue);
        mark->visible = 0;
        if (m_pStatusBox) {
            mark->frame = m_pStatusBox;
            mark->LinkParent(&m_pStatusBox->x, &m_pStatusBox->y);
            m_pStatusBox->AddControl(mark);
        }
        m_pDanMark[i] = mark;
    }
    return true;
}

bool InterMainGageBar::ApplyMusicianLayout() {
    if (!MusicianStatusBox)
        return false;
    m_bMusicianLayout = 1;
    if (m_pStatusBox)
        m_pStatusBox->ChangeBackground(m_pStatusBox->x, m_pStatusBox->y,
                                       AscLayout ? kMusicianBoxAsc : kMusicianBox);
    if (AscLayout) {
        MoveButton(m_pStatusBoxBtn, 253, 23);
        MoveText(m_pLevelText, 253, 6);
    } else {
        MoveButton(m_pStatusBoxBtn, 218, 23);
        MoveText(m_pLevelText, 219, 7);
    }
    SetGageImage(m_pHpGage, kDanHp, 13, AscLayout ? 5 : 6);
    SetGageImage(m_pMpGage, kDanMp, 13, AscLayout ? 19 : 20);
    SetGageImage(m_pStGage, kDanSt, 13, 34);
    if (m_pMusicianMark && OwnCharacterExists()) {
        const auto& kindOf = HudWorld().ownMusicianKind;
        const int kind = kindOf ? kindOf() : -1;
        if (kind >= 0 && kind <= 3) {
            m_pMusicianMark->SetBaseImage(kMusicianMarks[kind]);
            m_pMusicianMark->SetOverImage(kMusicianMarks[kind]);
            m_pMusicianMark->SetDownImage(kMusicianMarks[kind]);
            m_pMusicianMark->visible = 1;
        }
    }
    return true;
}

void InterMainGageBar::UpdateDanMarks() {
    if (!m_bDanLayout)
        return;
    const int count = DanMarkCount;
    for (int i = 0; i < kDanMarkCount; ++i) {
        CImageClass* mark = m_pDanMark[i];
        if (!mark)
            continue;
        mark->visible = i < count ? 1 : 0;
        mark->SetImage(count == kDanMarkCount ? kDanRed : kDanBlue, 0);
    }
}
