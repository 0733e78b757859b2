// Action state 7: emotes (an expression, often with a short motion) and the scripted
// performances the server starts by step number: the fixed programs, the costume steps and the
// costume dances described by the part table. Only the local character sends packets, plays or
// stops music and blocks input; other characters only move.
#include <cstdio>
#include <cstring>

#include "app/Startup.h"
#include "character/Pinokio.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/AddOn.h"
#include "model/D3DModel.h"
#include "net/CLSock.h"
#include "platform/base/Clock.h"

namespace {

// UpdateEmote compares its end code with this value to learn that the running motion has reached
// its end; the steps that wait for their motion leave the record as it is on other codes.
constexpr int kEndLoop = 0xFFFF;
constexpr uint16_t kPerformanceOpcode = 36;
constexpr uint32_t kHeldExpressionMs = 6000;
// Two length bytes, two opcode bytes, two bytes left at 0, the step at offset 6 and the eight
// costume bytes at 7 to 14 make 15.
constexpr int kDanceReportSize = 15;
// Step 183 looks its dance up under the costume code plus this offset, so one costume can have two
// table entries: code 12 gives 12 for step 163 and 90012 for step 183.
constexpr int64_t kSecondDanceOffset = 90000;

// A row is found by the emote number less one. Expression 0 goes with a motion that has no face of
// its own, as in emote 10; motion 0 makes UpdateEmote hold the face by time instead of waiting for
// a motion to end.
struct EmoteRow {
    uint8_t expression;
    int16_t motion;  // 0: none
};
// Emotes 1..19.
constexpr EmoteRow kEmotes[19] = {
    {1, 0},    {2, 0},    {3, 0},    {4, 0},    {5, 801},  {6, 802},  {7, 803},
    {8, 804},  {9, 805},  {0, 806},  {1, 807},  {1, 808},  {3, 809},  {4, 810},
    {10, 811}, {3, 812},  {11, 813}, {12, 814}, {13, 0},
};

// Value 0 is what the cancelling paths of UpdateEmote send; the other values acknowledge a costume
// step. Without a connection nothing is sent, and the caller is not told.
void SendPerformanceByte(uint8_t value) {
    uint8_t p[7] = {};
    std::memcpy(p + 2, &kPerformanceOpcode, 2);
    p[6] = value;
    if (CLSock* sock = GameConnection())
        sock->SendPacket(p, sizeof p);
}

// The costume code starts at the odd offset 7, so it is copied bytewise and not stored through a
// pointer.
void SendDanceReport(uint8_t step, int64_t costume) {
    uint8_t p[kDanceReportSize] = {};
    std::memcpy(p + 2, &kPerformanceOpcode, 2);  // the length word stays 0
    p[6] = step;
    std::memcpy(p + 7, &costume, 8);
    if (CLSock* sock = GameConnection())
        sock->SendPacket(p, sizeof p);
}

void MusicButton(int button) {
    if (const auto& b = PinokioAround().musicPlayerButton)
        b(button);
}

// Both hooks are optional and are tried on their own, so the button is still reported when no stop
// function is installed.
void StopMusic() {
    if (const auto& stop = PinokioAround().stopMusic)
        stop();
    MusicButton(4);
}

// The format takes the install root first and the name second. A path longer than the buffer is
// cut at 511 characters and still terminated.
void PlayLooped(const char* fileFormat, const char* name = nullptr) {
    char path[512];
    if (name)
        std::snprintf(path, sizeof path, fileFormat, InstallRoot(), name);
    else
        std::snprintf(path, sizeof path, fileFormat, InstallRoot());
    MusicButton(5);
    if (const auto& play = PinokioAround().playMusic)
        play(path);
}

// When an emote starts, UpdateEmote tests the step of the saved action with this; a match means
// the idle motion, the weapon and the music have to be put right first.
bool SavedPerformance(uint32_t step) {
    return (step >= 107 && step <= 109) || step == 114 || step == 115 || step == 117 ||
           step == 118 || step == 163;
}

// Emote 0 and numbers above 19 give null, so the index stays within the table; emote 5 reads row
// 4, which is expression 5 with motion 801.
const EmoteRow* EmoteRowFor(uint32_t emote) {
    return emote >= 1 && emote <= 19 ? &kEmotes[emote - 1] : nullptr;
}

}  // namespace

// On false the two outputs are left untouched. Both pointers must be valid when the emote exists.
bool EmoteTableRow(uint32_t emote, uint8_t* expression, int* motion) {
    const EmoteRow* row = EmoteRowFor(emote);
    if (!row)
        return false;
    *expression = row->expression;
    *motion = row->motion;
    return true;
}

// Runs the record one call at a time. Step 0 starts an emote, step 1 waits for the motion's end,
// step 2 waits on the clock, and the steps from 99 on are performances, most of which lead back to
// step 1. It answers 1 while the action goes on and 0 once the record has been ended; after a 0
// the record may already hold the saved action again.
uint8_t Pinokio::UpdateEmote(ActionRecord& a, int endCode) {
    const bool local = IsLocal();
    const uint32_t now = platform::base::GetTickCount();
    PinokioSharedState& shared = PinokioShared();
    // Only the model's own reference is dropped. m_storedWeapon stays, and restoreWeapon needs its
    // name to load the mesh again.
    auto hideWeapon = [&] {
        if (m_instance && m_instance->weaponAddOn) {
            if (D3DAddOn* addOns = AddOnManager())
                addOns->Release(m_instance->weaponAddOn);
            m_instance->weaponAddOn = nullptr;
        }
    };
    // Does nothing while a weapon is still attached, so calling it without a preceding hideWeapon
    // takes no second reference.
    auto restoreWeapon = [&] {
        if (m_instance && !m_instance->weaponAddOn && m_storedWeapon)
            if (D3DAddOn* addOns = AddOnManager())
                m_instance->weaponAddOn = addOns->Load(m_storedWeapon->name);
    };
    // With stateZero the record leaves state 7 as well; without it only the activity, skill and
    // step are cleared. The face returns to 0 either way.
    auto endRecord = [&](bool stateZero) {
        a.active = 0;
        a.skill = 0;
        a.step = 0;
        if (stateZero)
            a.state = 0;
        m_expression = 0;
    };
    auto standMotion = [&] {
        m_motionState.movement = 0;
        // The weapon word follows the attached mesh, not the stored one: while the weapon is
        // hidden it is 0, even if m_weaponFlag is 1.
        m_motionState.weapon =
            static_cast<uint16_t>(m_instance && m_instance->weaponAddOn ? m_weaponFlag : 0);
        SetMotion(8, m_instance, kPlayLoop);
    };
    // The local character's cancel of a performance it may not run.
    auto cancel = [&](bool stopMusic) {
        if (stopMusic)
            StopMusic();
        SendPerformanceByte(0);
        // The copy is taken before the step changes, so the saved action keeps the performance's
        // step, which SavedPerformance looks at later.
        m_savedAction = a;
        a.step = 1;
    };
    // The choices below go by the step at entry. A new a.step therefore takes effect on the next
    // call and cannot run two steps in one frame.
    const uint32_t step = a.step;

    // Emotes.
    if (step == 0) {
        if (a.skill == 100) {
            m_motionState.movement = 15;
            SetMotion(15, m_instance, kPlayLoop);
            a.step = 1;
            return 1;
        }
        // The slot number is checked against the list size before it is used as an index. With no
        // object there the motion is left out, but the record still moves to step 1.
        if (a.skill == 101) {
            a.step = 1;
            if (a.target < static_cast<uint32_t>(kObjectListSize) &&
                ObjectAt(static_cast<int>(a.target))) {
                m_motionState.movement = 35;
                SetMotion(35, m_instance, kPlayLoop);
                m_emoteTick = now;
            }
            return 1;
        }
        if (m_savedAction.state == 7 && SavedPerformance(m_savedAction.step)) {
            PlayIdleMotion();
            restoreWeapon();
            // The emote's own record, still at step 0, replaces the saved performance, so this
            // cleanup does not match again for it.
            m_savedAction = a;
            if (local)
                StopMusic();
        }
        const EmoteRow* row = EmoteRowFor(a.skill);
        a.stepTick = static_cast<int32_t>(now);
        if (!row) {
            a.step = 1;  // no expression, no motion: ends at the next loop end
            return 1;
        }
        m_expression = row->expression;
        // An emote with a motion lasts as long as the motion, one without it lasts by the clock:
        // emote 5 plays 801 and ends in step 1, emote 1 shows face 1 and ends in step 2.
        if (row->motion) {
            PlayNumberedMotion(row->motion, kPlayLoop);
            a.step = 1;
        } else {
            a.step = 2;
        }
        return 1;
    }
    // This must stand before the general ending of step 1, which would return first. Once the
    // model header counts a mark and the target exists, the target gets its message and step 51
    // keeps it from being sent twice.
    if (step == 1 && a.skill == 100 && local) {
        const int hits = m_instance ? m_instance->header[modelfiles::kAniMarkCountOffset] : 0;
        OBJECT* target = a.target < static_cast<uint32_t>(kObjectListSize)
                             ? ObjectAt(static_cast<int>(a.target))
                             : nullptr;
        if (hits > 0 && target) {
            target->OnMessage(1025, 0, 0);
            a.step = 51;
            a.skill = 0;
        }
        return 1;
    }
    if (step == 51 || step == 1) {
        if (endCode == kEndLoop) {
            PlayIdleMotion();
            endRecord(false);
            if (local)
                StopMusic();
            // The record is cleared first and the saved action copied over it afterwards; the
            // other way round would wipe the restored action. Clearing the saved copy's active
            // byte lets it be taken back only once.
            if (m_savedAction.active) {
                a = m_savedAction;
                m_savedAction.active = 0;
            }
            return 0;
        }
        return 1;
    }
    if (step == 2) {
        // The unsigned difference stays right when the tick counter wraps. Exactly 6000 ms still
        // holds the face; the next millisecond ends it.
        if (now - static_cast<uint32_t>(a.stepTick) > kHeldExpressionMs) {
            endRecord(false);
            return 0;
        }
        return 1;
    }

    // Steps that act at once, whatever the end code.
    switch (step) {
        case 99:
            PlayNumberedMotion(827, kPlayLoop);
            a.step = 1;
            return 1;
        case 100:
            if (local)
                PlayLooped("%s\\datas\\sound\\korea.mp3");
            // Step 105 counts its repeats here, so a performance started again must begin from 0.
            m_repeatCount = 0;
            PlayNumberedMotion(815, kPlayLoop);
            hideWeapon();
            a.step = 101;
            return 1;
        case 107:
            if (local)
                PlayLooped("%s\\datas\\sound\\military.mp3");
            PlayNumberedMotion(828, kPlayLoop);
            a.step = 108;
            return 1;
        case 111:
            PlayNumberedMotion(827, kPlayLoop);
            a.step = 112;
            return 1;
        case 118:
            if (m_costumeCode == 8) {
                // A body kind other than 1 counts as 2. Step 119 derives the value the same way,
                // so the effect is switched off with the number it was switched on with.
                const int gender = m_look.bodyKind == 1 ? 1 : 2;
                PlayNumberedMotion(gender == 1 ? 337 : 312, kPlayLoop);
                if (const auto& fig = PinokioAround().figureEffect)
                    fig(*this, gender, true);
                a.step = 119;
            }
            return 1;
        default:
            break;
    }

    // The costume steps cancel on any frame when the costume does not match.
    if (local && (step == 114 || step == 115 || step == 117)) {
        const int64_t c = m_costumeCode;
        const bool ok = step == 114 ? (c == 5 || c == 8 || c == 10) : step == 115 ? c == 6 : c == 7;
        if (!ok) {
            // Of these three steps only 114 starts music, so only its cancel stops it.
            cancel(step == 114);
            return 1;
        }
    }
    if (step == 114 || step == 115 || step == 117) {
        if (step == 114 && (m_costumeCode == 5 || m_costumeCode == 8 || m_costumeCode == 10)) {
            if (m_costumeCode != 10) {
                if (local)
                    PlayLooped("%s\\datas\\sound\\x-mas_2008.mp3");
                hideWeapon();
            }
            // The last motion serves as the memory of this step, which does not advance here: the
            // first call starts 826, and later calls find it and do not start it again. The local
            // character then sends its byte.
            if (local && m_lastMotion == 826)
                SendPerformanceByte(154);
            else if (m_lastMotion != 826)
                PlayNumberedMotion(826, kPlayLoop);
        } else if (step == 115 && m_costumeCode == 6) {
            // Body kind 1 plays 325 and the others 309, and the two go on differently: 325 is
            // reported by the local character, while 309 leads back to standing with the weapon in
            // hand.
            if (local && m_lastMotion == 325) {
                SendPerformanceByte(160);
            } else if (m_lastMotion == 309) {
                standMotion();
                restoreWeapon();
            } else if (m_lastMotion != 325) {
                const int gender = m_look.bodyKind;
                PlayNumberedMotion(gender == 1 ? 325 : 309, kPlayLoop);
                if (gender == 2)
                    if (const auto& fx = PinokioAround().createEffect)
                        fx(*this, 1002, 0, -1);
            }
        } else if (step == 117 && m_costumeCode == 7) {
            if (local && m_lastMotion == 819) {
                SendPerformanceByte(162);
            } else if (m_lastMotion != 819) {
                // The weapon is hidden only on the call that starts the motion, as later calls
                // find 819 already set.
                hideWeapon();
                PlayNumberedMotion(819, kPlayLoop);
            }
        }
        return 1;
    }

    // Costume dances.
    if ((step == 163 || step == 183) && endCode == kEndLoop && m_costumeCode != 0) {
        // A dance starts only at the end of the motion before it, and only with a costume code to
        // look up.
        D3DModel* m = ModelManager();
        const PartTableEntry* entry =
            m ? m->FindPartA(step == 163 ? m_costumeCode : m_costumeCode + kSecondDanceOffset)
              : nullptr;
        if (!entry) {
            // Only the own character cancels: another player's missing dance is not ours to
            // report, nor does it stop our music.
            if (local)
                cancel(true);
            else
                a.step = 1;
            m_costumeCode = 0;
            return 1;
        }
        int32_t program = 0, effect = 0;
        std::memcpy(&program, entry->record.data() + 24, 4);
        std::memcpy(&effect, entry->record.data() + 28, 4);
        // One byte more than the 64 copied, all zero at first, so a name that fills its field is
        // still terminated.
        char music[65] = {};
        std::memcpy(music, entry->record.data() + 96, 64);
        if (program == 0)
            return 1;
        if (local) {
            // The local character dances only the entry it asked for. On a mismatch the costume
            // code is cleared too, which keeps this block from being entered again, and input is
            // released.
            if (entry->id != m_requestedDance) {
                cancel(true);
                m_costumeCode = 0;
                shared.inputBlocked = 0;
                return 1;
            }
            std::string path;
            if (music[0] && JoinDataName("%s\\datas\\sound\\%s", music, path)) {
                MusicButton(5);
                if (const auto& play = PinokioAround().playMusic)
                    play(path.c_str());
            }
            shared.inputBlocked = static_cast<uint8_t>(program / 100000);
        }
        // The program number packs four values. 131820 gives input block 1 (the hundred
        // thousands), count 3, end digit 1 and first motion 820.
        const int32_t p = program % 100000;
        const int32_t first = p % 1000;
        PlayMotionNumber(first);
        if (effect)
            if (const auto& fx = PinokioAround().createEffect)
                fx(*this, effect, 0, -1);
        const int32_t count = p / 10000, endDigit = (p / 1000) % 10;
        if (count > 0) {
            // With count 3 from step 163 the last step is 166: step 164 waits for 820, 165 for 821
            // and 166 for 822, so the count is the number of motions played.
            m_danceLastStep = static_cast<int32_t>(step) + count;
            m_danceCounter = first;
            m_danceEndCancel = endDigit != 0;
            a.step = step + 1;
        } else if (endDigit == 0) {
            // A single motion with end digit 0 is reported at once by the local character. Another
            // character keeps its step, so its dance starts over at the next motion end.
            if (local) {
                a.step = 1;
                SendDanceReport(static_cast<uint8_t>(step), m_costumeCode);
            }
        } else {
            a.step = 174;
        }
        return 1;
    }
    if (step == 174) {
        if (endCode == kEndLoop) {
            standMotion();
            endRecord(true);
            if (local)
                shared.inputBlocked = 0;
            restoreWeapon();
            return 0;
        }
        return 1;
    }
    // m_danceLastStep is 0 unless a dance of several motions is under way, which keeps its steps
    // apart from other uses of the same numbers.
    if (m_danceLastStep && step >= 164 && static_cast<int32_t>(step) <= m_danceLastStep) {
        if (endCode != kEndLoop)
            return 1;
        if (static_cast<int32_t>(step) < m_danceLastStep) {
            PlayMotionNumber(++m_danceCounter);
            a.step = step + 1;
            return 1;
        }
        PlayNumberedMotion(8, kPlayLoop);
        const bool cancelAtEnd = m_danceEndCancel != 0;
        m_danceLastStep = 0;
        m_danceCounter = 0;
        a.step = 1;
        // The end of a dance is reported by the character that danced it, never by a watcher.
        if (local) {
            StopMusic();
            // The end digit of the program decides here: non-zero sends the cancel byte and gives
            // input back, zero reports the dance with its costume.
            if (cancelAtEnd) {
                SendPerformanceByte(0);
                shared.inputBlocked = 0;
            } else {
                SendDanceReport(163, m_costumeCode);
            }
        }
        return 1;
    }

    // The steps that act on the end of their motion.
    if (endCode == kEndLoop) {
        if (step >= 101 && step <= 105) {
            // Steps 101 to 105 play motions 816 to 820.
            PlayNumberedMotion(static_cast<int>(step) + 715, kPlayLoop);
            // The counter moves only in step 105, because the first test settles the earlier
            // steps. Motion 820 is thus started four times before step 106 follows.
            if (step < 105 || ++m_repeatCount >= 4)
                a.step = step + 1;
            return 1;
        }
        if (step == 106) {
            if (local)
                StopMusic();
            PlayNumberedMotion(0, kPlayLoop);
            endRecord(true);
            return 0;
        }
        if (step >= 108 && step <= 110) {
            // Step 107 has played 828 once and each of these three steps plays it again, four
            // times in all. Losing costume 2 on the way sends the record to step 1 early.
            if (m_costumeCode == 2) {
                PlayNumberedMotion(828, kPlayLoop);
                a.step = step == 110 ? 1 : step + 1;
            } else {
                a.step = 1;
                if (local)
                    StopMusic();
            }
            return 1;
        }
        if (step == 112) {
            // There is no count here: 828 repeats at each motion end for as long as costume 4 is
            // worn.
            if (m_costumeCode == 4)
                PlayNumberedMotion(828, kPlayLoop);
            else
                a.step = 1;
            return 1;
        }
        if (step == 119) {
            if (const auto& fig = PinokioAround().figureEffect)
                fig(*this, m_look.bodyKind == 1 ? 1 : 2, false);
            standMotion();
            endRecord(false);
            restoreWeapon();
            return 0;
        }
        if (step == 116) {
            standMotion();
            endRecord(true);
            PlayRestMotion(m_mapSeen == 9201);
            return 0;
        }
    }

    // A local performance without a costume is cancelled.
    if (local && step != 1 && step != 51 && m_costumeCode == 0 && step >= 99) {
        // Performances that are still waiting for their motion get here, as the branches above
        // return at its end. It does the same as cancel(true) and also releases input.
        StopMusic();
        SendPerformanceByte(0);
        shared.inputBlocked = 0;
        m_savedAction = a;
        a.step = 1;
    }
    return 1;
}
