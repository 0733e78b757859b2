// The couple break-up: four confirmation boxes, one for each step, and the answers.
#include <cstring>

#include "framework/ObjectMessage.h"
#include "ui/controls/InterMsgBox.h"
#include "windows/social/couple/CoupleCommon.h"
#include "windows/social/couple/InterCouple.h"

using namespace couple_detail;

namespace {

// Falls back to one shared default record, so callers can read the state and the partner's name
// without a null test.
const CoupleRecord& Record() {
    static const CoupleRecord none;
    const CoupleRecord* r = OwnCoupleRecord();
    return r ? *r : none;
}

}  // namespace

InterCoupleBreakUp::InterCoupleBreakUp(InterCouple* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    static constexpr int kMessages[4] = {2835, 2956, 2836, 2942};
    for (int i = 0; i < 4; ++i)
        boxes[i] = new InterMsgBox(this, MainText(kMessages[i]), MainText(2883), 2, nullptr);
    partnerRequest.args[0] = -1;
}

InterCoupleBreakUp::~InterCoupleBreakUp() {
    // The pointers are nulled as the boxes go, which is the state OnMessage tests for before it
    // reads a box's slotIndex.
    for (InterMsgBox*& b : boxes) {
        delete b;
        b = nullptr;
    }
    DeleteOwnedObjects();
}

// Hiding works on any map; the closed-map and state checks apply only to showing.
void InterCoupleBreakUp::Open(int kind, bool show) {
    InterMsgBox* box = Box(kind);
    if (!box)
        return;
    if (!show) {
        box->Hide();
        return;
    }
    if (IsClosedMap(CurrentMap())) {
        SysLine(40);
        return;
    }
    const CoupleRecord& r = Record();
    const bool married = r.Married();
    const char* title = married ? InterfaceText(51) : MainText(2883);
    auto open = [&](int which, const std::string& message) {
        boxes[which]->SetTitle(title);
        boxes[which]->ShowText(message.c_str());
    };
    switch (kind) {
        case 0:
        // Kinds 0 and 1 are one request: the record's state picks the box, not the kind passed in.
        // State 1 or 3 opens box 1 even for kind 0, any other non-zero state opens box 0. State 0,
        // or a break-up state other than 0, gives just a system line.
        case 1:
            if (r.State() == 0) {
                SysLine(3186);
                return;
            }
            if (r.BreakUpState() != 0) {
                SysLine(3185);
                return;
            }
            if (r.State() == 1 || r.State() == 3)
                open(1, MainText(married ? 3230 : 2956));
            else
                open(0, MainText(married ? 3229 : 2835));
            return;
        case 2:
            // The name comes from the stored partnerRequest, so that must be set before this box
            // is opened.
            open(2, Format(MainText(married ? 3231 : 2836), {TraceArg(partnerRequest.first)}));
            return;
        case 3:
            open(3, MainText(married ? 3232 : 2942));
            return;
        default:
            return;
    }
}

// Our own name goes first and the partner's second, taken from the couple record at the moment of
// sending.
void InterCoupleBreakUp::Send(int command, int value) {
    CouplePacket p;
    p.command = command;
    p.value = value;
    p.SetNames(OwnName(), Record().Partner().c_str());
    SendCoupleRequest(p);
}

// Answer 0 is the consent in each box. Boxes 0 and 3 send nothing on another answer, while box 1
// then sends command 5 in place of 4.
void InterCoupleBreakUp::OnBoxAnswer(int box, intptr_t answer) {
    switch (box) {
        case 0:
            if (answer == 0)
                Send(4, 0);
            break;
        case 1:
            Send(answer == 0 ? 4 : 5, 0);
            break;
        case 2:
            // The value carries the choice: answer 0 sends 10, answer 1 sends 11, anything else 0.
            Send(9, answer == 0 ? 10 : answer == 1 ? 11 : 0);
            break;
        case 3:
            if (answer == 0)
                Send(6, 0);
            break;
        default:
            // Leaves before the line below, which would index the four boxes with an unknown
            // number.
            return;
    }
    boxes[box]->Hide();
}

void InterCoupleBreakUp::OnCoupleAnswer(const CouplePacket& p) {
    // Read once up front, as the wording of the lines for commands 10, 11 and 15 depends on it.
    const bool married = Record().Married();
    switch (p.command) {
        case 10:
            if (!married) {
                SysLine(2882);
                break;
            }
            SysLine(3233);
            // Reached only for a married couple; otherwise the shortcuts stay as they are.
            ClearCoupleTechniqueShortcuts();
            break;
        case 11: SysLine(married ? 3234 : 2870); break;
        case 14: SysLine(2412); break;
        case 15: SysLine(married ? 3235 : 2909); break;
        case 16: SysLine(2937); break;
        default: break;
    }
}

intptr_t InterCoupleBreakUp::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == ObjectMessageKind::kServerPacket && extra == 0) {
        CouplePacket p;
        if (ReadPacket(param, CoupleOpcode::kRequest, &p)) {
            if (p.command == 4) {
                // Stored before Open, which puts the first name of this packet into the box's
                // text.
                partnerRequest = p;
                Open(2, true);
            } else if (p.command == 6) {
                Open(3, true);
            }
        } else if (ReadPacket(param, CoupleOpcode::kAnswer, &p)) {
            OnCoupleAnswer(p);
        }
    } else if (kind == MsgBoxMessageKind::kAnswer) {
        // The answer names its box by slotIndex, which is matched back to the position 0 to 3 that
        // OnBoxAnswer expects; an answer from another box matches none and is ignored.
        for (int i = 0; i < 4; ++i)
            if (boxes[i] && param == boxes[i]->slotIndex) {
                OnBoxAnswer(i, extra);
                break;
            }
    }
    return 1;
}
