// IFManager::DispatchServerMessage: the own records, the reset target's record and the changes
// of other characters that the interface applies to their scene objects. Every handler reads
// within the packet's length: each opcode has a smallest packet, and the counts of the record
// lists are checked against the bytes each record needs.
#include <cinttypes>
#include <cstring>

#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "net/CharParser.h"
#include "net/NetHooks.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "windows/manager/AroundWindows.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ServerMessages.h"
#include "framework/LinkTables.h"
#include "windows/manager/ManagerCalls.h"

namespace {

using namespace packet_fields;

InputLogKind gWrongUserRecord("user record with a wrong id");

namespace Op = ServerMessage;
namespace Size = ServerMessageSize;
using S = InterfaceWindowSlot;

constexpr int kClassCharacter = 49;
constexpr int kClassPet = 47;
constexpr int kHudGradeMessage = 1136;

// Takes at most size - 1 bytes and writes the terminator itself, so a name that fills its packet
// field without a zero still ends. With n = 20 and size = 21 all 20 bytes are kept; with size = 20
// the last is dropped.
void Text(char* out, int size, const uint8_t* p, int n) {
    const int take = n < size - 1 ? n : size - 1;
    std::memcpy(out, p, static_cast<size_t>(take));
    out[take] = '\0';
}

bool ResetMode() {
    const auto& f = InterfaceWorld().abilityResetMode;
    return f && f();
}
// A character has two consecutive pet ids, and both count as its own. The test for own >= 0 keeps
// a negative own id from matching anything.
bool IsOwnPetId(int id) {
    const int own = OwnCharacterId();
    return own >= 0 && (id == FirstPetIdOf(own) || id == FirstPetIdOf(own) + 1);
}
OBJECT* LocalPlayerObject() {
    LocalPlayerLink* p = LocalPlayer();
    return p ? p->PlayerObject() : nullptr;
}
// Null when the parser is absent or of another type, or when it has no entry for the id, so
// callers must test the result.
PlayerRecordEntry* TableEntry(int id) {
    auto* parser = dynamic_cast<CharParser*>(CharParserObject());
    return parser ? parser->PlayerEntry(id) : nullptr;
}
// One buffer shared by the line helpers: each new line overwrites it, so AddSysMessage must follow
// the formatting at once, and the scratch text must not be an argument of its own formatting.
char* Scratch() {
    return MainTextTable().GetText(MsgTable::kScratchText2);
}
using linktables::Run;

// The character body of the user records (offsets from the body's start) into a record.
void CopyCharacterBody(CharacterInfo& info, const uint8_t* body, int job) {
    Text(info.name, sizeof info.name, body + 0, kInfoNameSize);
    info.guildId = U32(body, 16);
    Text(info.guildName, sizeof info.guildName, body + 20, kInfoGuildNameSize);
    info.guildRank = body[35];
    info.guildMark = U16(body, 36);
    info.side = static_cast<int8_t>(body[38]);
    info.level = body[39];
    info.grade = body[40];
    info.job = job;
    info.looks1 = body[42];
    info.looks2 = U16(body, 44);
    info.looks3 = body[46];
    info.looks4 = body[47];
    info.looks5 = body[48];
    info.classMark = body[49];
    // The float at 56 is skipped, so position[1] keeps its earlier value; OnFullRecord stores all
    // three.
    info.position[0] = F32(body, 52);
    info.position[2] = F32(body, 60);
}

// Both own pet ids write to the one PetInfo, so the last record copied wins. Gauges and experience
// are left alone, as they come in other messages.
void CopyPetBody(int id, const uint8_t* body) {
    PetInfo& pet = OwnPetInfo();
    pet.present = 1;
    pet.id = static_cast<uint32_t>(id);
    Text(pet.name, sizeof pet.name, body, 20);
    pet.level = body[20];
    pet.kind1 = body[21];
    pet.kind2 = body[22];
    pet.kindWord = U16(body, 24);
    for (int i = 0; i < 3; ++i)
        pet.position[i] = F32(body, 28 + 4 * i);
    for (int i = 0; i < 5; ++i)
        pet.values[i] = U32(body, 40 + 4 * i);
    pet.bytes[0] = body[60];
    pet.bytes[1] = body[61];
    for (int i = 0; i < 3; ++i)
        pet.position2[i] = F32(body, 64 + 4 * i);
    pet.lastValue = U32(body, 76);
}

// Reads side, job and grade from the record, so these must be stored before the call.
void Title(IFManager& m, CharacterInfo& info) {
    m.GetClassTitle(info.side, info.job, info.grade, info.title, kInfoTitleSize, info.titleLabel1,
                    info.titleLabel2, false);
}

// A formatted line through the scratch text, colour 9.
template <class... A>
void FormattedLine(IFManager& m, const char* format, A... a) {
    safe_sprintf(Scratch(), static_cast<int>(MsgTable::kTextSize), format, a...);
    m.AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
}
void NumberLine(IFManager& m, int text, int64_t value) {
    FormatTextNumber(Scratch(), static_cast<int>(MsgTable::kTextSize), MainText(text), value);
    m.AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
}

// Walks the records of a list (100, 5669): a pet record of 84 bytes for ids 40,000..49,999,
// else a character record of 280; a record that does not fit in the packet ends the walk.
template <class F>
void ForEachUserRecord(const uint8_t* packet, int length, F&& each) {
    if (length < Size::kRecordListHead)
        return;
    // A negative count makes the loop run zero times; a count larger than the data ends at the
    // length checks, which keep pos from passing length.
    const int32_t count = static_cast<int32_t>(U32(packet, 6));
    int pos = Size::kRecordListHead;
    for (int32_t i = 0; i < count; ++i) {
        if (length - pos < 4)
            return;
        const int id = static_cast<int>(U32(packet, pos));
        const bool pet = IsPetId(id);
        const int need = pet ? Size::kPetUserRecord : Size::kUserRecord;
        if (length - pos < need)
            return;
        // Body offsets start after the four-byte id. A pet body's last word at 76 therefore ends
        // at 4 + 76 + 4 = 84, the pet record's size.
        each(id, pet, packet + pos + 4);
        pos += need;
    }
}

}  // namespace

ServerRecordLinks& ServerRecords() {
    static ServerRecordLinks links;
    return links;
}

// Puts the value in place of the first integer conversion and drops the other conversions, so the
// text is never used as a printf format. "Lost %d of %s" with 5 gives "Lost 5 of ". A null text
// gives an empty string, and output that does not fit is cut.
void FormatTextNumber(char* out, int size, const char* text, int64_t value) {
    if (!out || size <= 0)
        return;
    int n = 0;
    bool used = false;
    auto put = [&](char c) {
        if (n < size - 1)
            out[n++] = c;
    };
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p != '%') {
            put(*p);
            continue;
        }
        if (p[1] == '%') {
            put('%');
            ++p;
            continue;
        }
        // A conversion: its flags, width, length and letter are skipped.
        const char* q = p + 1;
        // strchr also finds the terminating zero, so without the *q test the scan would run past
        // the end of the text.
        while (*q && std::strchr("-+ #0123456789.lhI", *q))
            ++q;
        if (*q == 'd' || *q == 'i' || *q == 'u') {
            if (!used) {
                char digits[24];
                std::snprintf(digits, sizeof digits, "%" PRId64, value);
                for (const char* d = digits; *d; ++d)
                    put(*d);
                used = true;
            }
        }
        // A text ending inside a conversion stops here; setting p to the zero would let the loop's
        // ++p step over it. Otherwise p rests on the conversion letter and ++p moves past it.
        if (!*q)
            break;
        p = q;
    }
    out[n] = '\0';
}

// Handlers that take no length rely on the size test in their case; OnUserRecords, OnStateList,
// OnCharacterRecord and OnFullRecord check it themselves. In reset mode the opcodes for user
// records, own gauges, experience and character record are ignored, while their target
// counterparts are handled in either mode.
void IFManager::DispatchServerMessage(const uint8_t* packet, int length) {
    if (!packet || length < 6)
        return;
    const int id = U16(packet, 0);
    const uint16_t opcode = U16(packet, 2);
    const bool reset = ResetMode();
    switch (opcode) {
        case kSpeechOrderOpcode:
            OnSpeechOrder(packet, length);
            break;
        case Op::kUserRecords:
            if (!reset)
                OnUserRecords(packet, length);
            break;
        case Op::kStateList:
            OnStateList(packet, length);
            break;
        case Op::kGauges:
            if (!reset && length >= Size::kGauges)
                OnGauges(id, packet, false);
            break;
        case Op::kTargetGauges:
            if (length >= Size::kGauges)
                OnGauges(id, packet, true);
            break;
        case Op::kExperience:
            if (!reset && length >= Size::kExperience)
                OnExperience(id, packet, false);
            break;
        case Op::kTargetExperience:
            if (length >= Size::kExperience)
                OnExperience(id, packet, true);
            break;
        case Op::kCharacterRecord:
            if (!reset)
                OnCharacterRecord(id, packet, length, false);
            break;
        case Op::kTargetRecord:
            OnCharacterRecord(id, packet, length, true);
            break;
        case Op::kMoney:
            // The header id must be the own character's even in reset mode, when OnMoney stores
            // the values in the reset target's record instead.
            if (length >= Size::kMoney && id == OwnCharacterId())
                OnMoney(packet, reset);
            break;
        case Op::kLook:
            if (length >= Size::kLook)
                OnLook(id, packet);
            break;
        case Op::kLevelUp:
            if (length >= Size::kLevelUp)
                OnLevelUp(id, packet);
            break;
        case Op::kGrade:
            if (length >= Size::kGrade && id == OwnCharacterId()) {
                CharacterInfo& own = OwnCharacterInfo();
                own.grade = packet[6];
                Title(*this, own);
                FormattedLine(*this, "%s%s %s", own.title, own.titleLabel1, MainText(32));
            }
            break;
        case Op::kSide:
            if (length >= Size::kSide && id == OwnCharacterId())
                OwnCharacterInfo().side = static_cast<int32_t>(U32(packet, 6));
            break;
        case Op::kFullRecord:
            OnFullRecord(id, packet, length);
            break;
        case Op::kTargetBaseRecord:
            if (length >= Size::kTargetBaseRecord)
                OnTargetBaseRecord(id, packet);
            break;
        case 249:
            NfyItemBuff(packet, length);
            break;
        case 8496:
            // The server clock: its seconds and the tick's seconds when they came.
            if (length >= 10) {
                m_dwServerTime = U32(packet, 6);
                m_dwServerTimeTick = platform::base::GetTickCount() / 1000u;
            }
            break;
        default:
            OnActionMessage(packet, length);
            break;
    }
}

void IFManager::OnUserRecords(const uint8_t* packet, int length) {
    const int header = U16(packet, 0);
    const int own = OwnCharacterId();
    ForEachUserRecord(packet, length, [&](int id, bool pet, const uint8_t* body) {
        // A non-pet id above 2999 is logged and skipped before any object or own data is touched;
        // the walk goes on with the next record.
        if (!pet && id > 2999) {
            char line[128];
            safe_sprintf(line, sizeof line, "AckUserInfo->wrong nid = %d", id);
            LogInputLine(gWrongUserRecord, "%s", line);
            return;
        }
        if (pet) {
            if (IsOwnPetId(id))
                CopyPetBody(id, body);
            return;
        }
        // Jobs 6 to 8 become 11 to 13 when the header id is below kFirstPetId: 7 becomes 12. The
        // body keeps the byte as sent, and only the own record receives the converted job.
        int job = static_cast<int8_t>(body[41]);
        if (header < kFirstPetId && job >= 6 && job <= 8)
            job += 5;
        if (OBJECT* object = FindObjectById(id)) {
            if (PlayerRecordEntry* entry = TableEntry(id)) {
                entry->record[40] = body[40];
                entry->record[268] = body[268];
            }
            Run(ServerRecords().applyUserState, object, body);
        }
        if (id == own) {
            CharacterInfo& info = OwnCharacterInfo();
            CopyCharacterBody(info, body, job);
            Title(*this, info);
        }
    });
}

void IFManager::OnStateList(const uint8_t* packet, int length) {
    const int header = U16(packet, 0);
    const int own = OwnCharacterId();
    ForEachUserRecord(packet, length, [&](int id, bool pet, const uint8_t* body) {
        if (pet) {
            if (IsOwnPetId(id))
                CopyPetBody(id, body);
            return;
        }
        int job = static_cast<int8_t>(body[41]);
        const bool converted = header < kFirstPetId && (job == 6 || job == 7);
        if (converted)
            job += 5;
        OBJECT* object = FindObjectById(id);
        if (object) {
            // Only character ids have a table entry; a larger id changes the object alone.
            if (PlayerRecordEntry* entry = TableEntry(id)) {
                entry->record[40] = body[40];
                entry->record[39] = body[39];
                // The entry gets the converted job. The body still holds the byte as sent, so
                // applyStateList is handed the job separately.
                entry->record[41] = static_cast<uint8_t>(job);
                entry->record[38] = body[38];
                entry->record[49] = body[49];
            }
            Run(ServerRecords().applyStateList, object, body, job);
            // Only the own job chooses the own status box.
            if (converted && id == own)
                Run(ServerRecords().gaugeLayout, job);
        }
        if (id == own) {
            CharacterInfo& info = OwnCharacterInfo();
            // Must be read before CopyCharacterBody overwrites it, or the comparison below would
            // never see a change.
            const int oldJob = info.job;
            CopyCharacterBody(info, body, job);
            Title(*this, info);
            Run(ServerRecords().refreshStatusInfo);
            // The look is rebuilt only for a changed own job, and not when the new job is 11 or
            // 12: 3 to 4 rebuilds, 4 to a sent 6 that converts to 11 does not.
            if (object && oldJob != job && job != 11 && job != 12)
                Run(ServerRecords().rebuildLook, object);
            // Silences the change lines that test this flag until the next own character record
            // sets it back to 1, so values arriving in between become the new baseline without
            // being announced as gains or losses.
            AnnounceChangesFlag = 0;
        }
    });
}

void IFManager::OnGauges(int id, const uint8_t* packet, bool target) {
    const int16_t combo = static_cast<int16_t>(U16(packet, 34));
    if (target) {
        CharacterInfo& t = ResetTargetInfo();
        t.gaugeKind = packet[6];
        for (int i = 0; i < 6; ++i)
            t.gauges[i] = U32(packet, 10 + 4 * i);
        t.comboCount = combo;
        t.comboState = 5;
        return;
    }
    if (id == OwnCharacterId()) {
        CharacterInfo& own = OwnCharacterInfo();
        own.gaugeKind = packet[6];
        for (int i = 0; i < 6; ++i)
            own.gauges[i] = U32(packet, 10 + 4 * i);
        // Compared before the store below, so only a rise is reported: 3 to 5 runs comboAcquired
        // with 5, 5 to 3 only updates the count.
        if (combo > own.comboCount && LocalPlayerObject())
            Run(ServerRecords().comboAcquired, static_cast<int>(combo));
        own.comboCount = combo;
    } else if (IsOwnPetId(id)) {
        PetInfo& pet = OwnPetInfo();
        pet.gaugeKind = packet[6];
        for (int i = 0; i < 6; ++i)
            pet.gauges[i] = U32(packet, 10 + 4 * i);
    }
}

namespace {
// Experience arithmetic wraps as 64-bit two's complement: the values come from the wire and
// their products and differences may not fit.
int64_t Wrap(uint64_t v) {
    return static_cast<int64_t>(v);
}
int64_t Mul(int64_t a, int64_t b) {
    return Wrap(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
int64_t Add(int64_t a, int64_t b) {
    return Wrap(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t Sub(int64_t a, int64_t b) {
    return Wrap(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// The fields in packet order from byte 6. OnExperience scales exp and max in place, which makes
// them comparable with the stored values.
struct ExperienceValues {
    int64_t exp, max;
    uint32_t skill, ability;
    uint16_t word1, word2;
    uint32_t counter;
};
// A loss is either nothing above the stored values, or a fall to a lower level, where exp rises
// while max shrinks. Stored 20 of 1000 and new 700 of 800 is such a fall; 950 of 1000 to 50 of
// 1200 is a gain. A repeat of the stored values also counts as a loss, with amount 0.
bool IsLoss(int64_t storedExp, int64_t storedMax, uint32_t storedAbility,
            const ExperienceValues& v) {
    return (v.exp <= storedExp && v.max <= storedMax && v.ability <= storedAbility) ||
           (v.exp > storedExp && v.max < storedMax);
}
}  // namespace

void IFManager::OnExperience(int id, const uint8_t* packet, bool target) {
    ExperienceValues v{S64(packet, 6),  S64(packet, 14), U32(packet, 22), U32(packet, 26),
                       U16(packet, 30), U16(packet, 32), U32(packet, 34)};
    const bool own = id == OwnCharacterId();
    if (!target && !own) {
        if (IsOwnPetId(id))
            OnPetExperience(v.exp, v.max);
        return;
    }
    CharacterInfo& info = target ? ResetTargetInfo() : OwnCharacterInfo();
    if (!target && info.level == 0)
        return;
    // Stored values are already scaled, so the new ones must be multiplied before IsLoss or any
    // difference. From kExpScaleLevel on, 500 of 2000 is kept as 5000 of 20000.
    m_nExpScale = info.level < kExpScaleLevel ? 1 : 10;
    v.exp = Mul(v.exp, m_nExpScale);
    v.max = Mul(v.max, m_nExpScale);
    const bool loss = IsLoss(info.experience, info.experienceMax, info.abilityPoints, v);
    // Announces only a step of exactly one: a counter going from 3 to 4 adds the line, from 3 to 6
    // it is just stored. OnFullRecord also sets the own counter.
    auto milestone = [&] {
        if (info.milestoneCounter + 1 == v.counter)
            AddSysMessage(2490, 9);
        info.milestoneWord1 = v.word1;
        info.milestoneWord2 = v.word2;
        info.milestoneCounter = v.counter;
    };
    // While the flag is clear the message, own or target, only sets the baseline; a gain or loss
    // is not reported.
    if (!m_bExpReceived) {
        info.experience = v.exp;
        info.experienceMax = v.max;
        info.skillPoints = v.skill;
        info.abilityPoints = v.ability;
        milestone();
        m_bExpReceived = 1;
        return;
    }
    const bool lines = !target && AnnounceChangesFlag == 1 && !ResetMode();
    if (!target && info.abilityPoints > v.ability)
        NumberLine(*this, 323, static_cast<int64_t>(info.abilityPoints) - v.ability);
    if (loss) {
        // The values are scaled already: a loss across a level adds the new level's part as is.
        int64_t amount = Sub(info.experience, v.exp);
        // A negative difference means the level fell. Stored 20, now 700 of 800: 20 - 700 is -680,
        // so the loss is 20 + (800 - 700) = 120.
        if (amount < 0)
            amount = Add(info.experience, Sub(v.max, v.exp));
        info.experience = v.exp;
        info.experienceMax = v.max;
        if (!target && amount != 0) {
            Run(ServerRecords().setRebirthOffer, LocalPlayerObject());
            if (lines)
                FormattedLine(*this, "%" PRId64 "%s", amount, MainText(408));
        }
        milestone();
        if (!target)
            info.abilityPoints = v.ability;
        return;
    }
    int64_t amount = Sub(v.exp, info.experience);
    // When the new exp is lower, as after a level gained, the old level's maximum is added: stored
    // 950 of 1000, now 50, gives 50 - 950 + 1000 = 100. This needs the old experienceMax, so it
    // comes before the stores.
    if (amount < 0)
        amount = Add(amount, info.experienceMax);
    const uint32_t storedAbility = info.abilityPoints;
    info.experience = v.exp;
    info.experienceMax = v.max;
    info.skillPoints = v.skill;
    if (lines && v.ability != storedAbility)
        FormattedLine(*this, "%d%s", static_cast<int>(v.ability - storedAbility), MainText(33));
    if (lines && amount != 0)
        FormattedLine(*this, "%" PRId64 "%s", amount, MainText(34));
    milestone();
    info.abilityPoints = v.ability;
}

void IFManager::OnPetExperience(int64_t exp, int64_t max) {
    PetInfo& pet = OwnPetInfo();
    const int64_t scale = pet.level < kExpScaleLevel ? 1 : 10;
    exp = Mul(exp, scale);
    max = Mul(max, scale);
    // The same rule as IsLoss without the ability points, so a repeated message is again a loss of
    // 0.
    const bool loss = (exp <= pet.experience && max <= pet.experienceMax) ||
                      (exp > pet.experience && max < pet.experienceMax);
    int64_t amount = 0;
    if (loss) {
        amount = Sub(pet.experience, exp);
        if (amount < 0)
            amount = Add(pet.experience, Sub(max, exp));
    } else {
        amount = Sub(exp, pet.experience);
        if (amount < 0)
            amount = Add(amount, pet.experienceMax);
    }
    pet.experience = exp;
    pet.experienceMax = max;
    // The values are stored by now, so the first message serves as the baseline and shows no line.
    if (!m_bPetExpReceived) {
        m_bPetExpReceived = 1;
        return;
    }
    if (amount != 0 && AnnounceChangesFlag == 1 && !ResetMode())
        FormattedLine(*this, "%s : %" PRId64, MainText(loss ? 1906 : 1604), amount);
}

void IFManager::OnCharacterRecord(int id, const uint8_t* p, int length, bool target) {
    if (!target && id != OwnCharacterId()) {
        // Pet records have their own minimum length, so they are settled before the character
        // length check.
        if (IsOwnPetId(id) && length >= Size::kPetCharacterRecord) {
            PetInfo& pet = OwnPetInfo();
            for (int i = 0; i < 6; ++i)
                pet.statusValues[i] = U16(p, 6 + 2 * i);
            pet.level = pet.statusValues[0];
            std::memset(pet.statusBlock, 0, sizeof pet.statusBlock);
            std::memcpy(pet.statusBlock, p + 18, sizeof pet.statusBlock);
            for (int i = 0; i < 5; ++i)
                pet.statusTail[i] = U32(p, 146 + 4 * i);
        }
        return;
    }
    if (length < Size::kCharacterRecord)
        return;
    CharacterInfo& info = target ? ResetTargetInfo() : OwnCharacterInfo();
    const int32_t propensity = static_cast<int32_t>(U32(p, 410));
    if (!target) {
        const bool lines = AnnounceChangesFlag == 1 && !ResetMode();
        // Widened to 64 bits because the difference of two 32-bit values of opposite sign may not
        // fit in 32. It must be taken before propensity is stored below.
        const int64_t d64 = static_cast<int64_t>(info.propensity) - propensity;
        const int64_t d = d64 < 0 ? -d64 : d64;
        // Changes of 11 to 49 and 51 to 99 print no number line. From 100 up the text depends on
        // the direction; for 1 to 10 it does not: -20 to -15 and -15 to -20 both show text 2118
        // with 5.
        if (lines && d >= 1 && d <= 10) {
            NumberLine(*this, 2118, d);
        } else if (lines && d == 50) {
            NumberLine(*this, 2119, d);
            if (m_nRebirthCount > 0) {
                Run(ServerRecords().setRebirthOffer, LocalPlayerObject());
                FormattedLine(*this, "%d%s", m_nRebirthCount, MainText(408));
            }
        } else if (lines && d >= 100) {
            NumberLine(*this, propensity > info.propensity ? 2118 : 2115, d);
        }
        // Only the step from zero or above to below zero adds these lines; a value that was
        // already negative does not repeat them.
        if (info.propensity >= 0 && propensity < 0) {
            AddSysMessage(2775, 9);
            AddSysMessage(2777, 9);
        }
    }
    info.level = p[6];
    for (int i = 0; i < 4; ++i) {
        info.statValues[i] = U16(p, 8 + 2 * i);
        info.statBonuses[i] = U16(p, 18 + 2 * i);
    }
    info.statWord = U16(p, 16);
    info.pointsWord = U16(p, 26);
    std::memcpy(info.pointsBlock, p + 28, kInfoPointsBlockSize);
    std::memcpy(info.statBlock, p + 90, kInfoStatBlockSize);
    if (!target) {
        info.extraValue1 = U32(p, 394);
        info.extraValue2 = U32(p, 398);
        info.lastValue = U32(p, 666);
    }
    info.statExtra1 = U16(p, 402);
    info.rankPoints = U32(p, 406);
    info.propensity = propensity;
    std::memcpy(info.warBlock, p + 414, kInfoWarBlockSize);
    std::memcpy(info.skillBlock2, p + 424, kInfoSkillBlock2Size);
    std::memcpy(info.skillBlock, p + 486, kInfoSkillBlockSize);
    info.tailA = U32(p, 630);
    for (int i = 0; i < 3; ++i) {
        info.tailB[i] = U32(p, 634 + 4 * i);
        // The fields are packed: tailE starts at the odd offset 649, right after the single byte
        // at 648, so the record can't be read through a naturally aligned struct.
        info.tailE[i] = U32(p, 649 + 4 * i);
    }
    info.tailC = U16(p, 646);
    info.tailD = p[648];
    info.tailF = U16(p, 661);
    info.tailG = p[663];
    info.statExtra2 = static_cast<int16_t>(U16(p, 670));
    // Set last, so this record itself was handled with the old flag: the first own record after a
    // state list is stored without number lines, later ones can show them.
    if (!target && AnnounceChangesFlag == 0)
        AnnounceChangesFlag = 1;
}

void IFManager::OnMoney(const uint8_t* p, bool reset) {
    CharacterInfo& info = reset ? ResetTargetInfo() : OwnCharacterInfo();
    info.money = S64(p, 6);
    info.weight = static_cast<int16_t>(U16(p, 14));
    info.weightLimit = static_cast<int16_t>(U16(p, 16));
    info.pointsWord = U16(p, 18);
    std::memcpy(info.pointsBlock, p + 20, kInfoPointsBlockSize);
    // Low word first: a low word of 0 and a high word of 1 give bit 32. The mask goes to
    // unlockActions in either mode.
    const uint64_t mask = static_cast<uint64_t>(U32(p, 82)) |
                          (static_cast<uint64_t>(U32(p, 86)) << 32);
    Run(ServerRecords().unlockActions, mask);
}

void IFManager::OnLook(int id, const uint8_t* p) {
    const int own = OwnCharacterId();
    const uint8_t* look = p + 6;
    if (id != own) {
        // The stored id is signed: ids of 32,768 and above never match it and always pass.
        const uint32_t now = platform::base::GetTickCount();
        // Only the last id is remembered, so a look is dropped just when the same id repeats
        // within kLookRepeatMs; ids 7, 9, 7 all pass. The unsigned difference stays right when the
        // tick count wraps to 0.
        if (static_cast<int>(m_wLastLookId) == id && now - m_dwLastLookTime < kLookRepeatMs)
            return;
        m_wLastLookId = static_cast<int16_t>(id);
        m_dwLastLookTime = now;
    }
    if (id >= kFirstPetId) {
        if (own >= 0 && PetOwnerId(id) == own)
            return;
        if (OBJECT* pet = FindObjectByIdAndClass(id, kClassPet))
            pet->OnMessage(1037, reinterpret_cast<intptr_t>(look), 1);
        return;
    }
    OBJECT* object = FindObjectByIdAndClass(id, kClassCharacter);
    // Without a scene object the own look isn't stored either, as the copy comes after this
    // return.
    if (!object)
        return;
    if (id == own)
        std::memcpy(OwnCharacterInfo().look, look, kInfoLookSize);
    Run(ServerRecords().applyLook, object, look);
}

void IFManager::OnLevelUp(int id, const uint8_t* p) {
    const uint8_t level = p[6];
    const bool flag = p[7] != 0;
    if (id == OwnCharacterId()) {
        OBJECT* object = FindObjectById(id);
        // Sent before the level test below, so the object gets the message even when the level is
        // a repeat.
        if (object)
            object->OnMessage(0, 0, 0);
        CharacterInfo& own = OwnCharacterInfo();
        // A repeated 105 with the flag, or 104 without it, prints no line and makes no offer; a
        // repeat of another level, such as 50, is still announced.
        if ((flag && level == 105 && own.level == 105) ||
            (!flag && level == 104 && own.level == 104))
            return;
        own.level = level;
        FormattedLine(*this, "[%d]%s", static_cast<int>(level), MainText(35));
        if (!flag && object)
            Run(ServerRecords().setRebirthOffer, object);
        return;
    }
    if (IsOwnPetId(id)) {
        if (!flag)
            return;
        if (OBJECT* pet = FindObjectById(id))
            pet->OnMessage(0, 0, 0);
        PetInfo& pet = OwnPetInfo();
        if (level == 105 && pet.level == 105)
            return;
        pet.level = level;
        FormattedLine(*this, "%s [%d]%s", MainText(1631), static_cast<int>(level), MainText(35));
        return;
    }
    if (OBJECT* object = FindObjectById(id))
        object->OnMessage(0, 0, 0);
}

void IFManager::OnFullRecord(int header, const uint8_t* p, int length) {
    if (length < Size::kRecordListHead)
        return;
    const int32_t count = static_cast<int32_t>(U32(p, 6));
    const int own = OwnCharacterId();
    int pos = Size::kRecordListHead;
    for (int32_t i = 0; i < count; ++i) {
        if (length - pos < 4)
            return;
        const int id = static_cast<int>(U32(p, pos));
        const bool mine = id == own;
        // Any id other than the own character's is taken as a pet record, which has its own
        // length; a wrong choice would misplace the records after it.
        const int need = mine ? Size::kOwnFullRecord : Size::kPetFullRecord;
        if (length - pos < need)
            return;
        const uint8_t* b = p + pos + 4;
        pos += need;
        if (!mine) {
            PetInfo& pet = OwnPetInfo();
            Text(pet.name, sizeof pet.name, b, 20);
            // The level is a 16-bit word here, so the kind bytes sit at 22 and 23, one later than
            // in CopyPetBody.
            pet.level = U16(b, 20);
            pet.kind1 = b[22];
            pet.kind2 = b[23];
            pet.kindWord = U16(b, 24);
            for (int k = 0; k < 3; ++k)
                pet.position[k] = F32(b, 28 + 4 * k);
            pet.values[0] = U32(b, 40);
            for (int k = 0; k < 4; ++k)
                std::memcpy(pet.blocks[k], b + 44 + 88 * k, 88);
            continue;
        }
        CharacterInfo& info = OwnCharacterInfo();
        Text(info.name, sizeof info.name, b, kInfoNameSize);
        info.guildId = U32(b, 16);
        Text(info.guildName, sizeof info.guildName, b + 20, kInfoGuildNameSize);
        info.guildRank = b[35];
        info.guildMark = U16(b, 36);
        info.side = static_cast<int8_t>(b[38]);
        // Level, grade and job lie at 40, 42 and 44, not at 39, 40 and 41, so CopyCharacterBody
        // can't read this body.
        info.level = b[40];
        info.grade = b[42];
        info.appearanceByte = b[43];
        int job = static_cast<int8_t>(b[44]);
        if (header < kFirstPetId && job >= 6 && job <= 8)
            job += 5;
        info.job = job;
        info.looks1 = b[45];
        info.looks2 = U16(b, 46);
        info.looks3 = b[48];
        info.looks4 = b[49];
        info.looks5 = b[50];
        info.classMark = b[51];
        for (int k = 0; k < 3; ++k)
            info.position[k] = F32(b, 52 + 4 * k);
        info.mapNumber = U32(b, 64);
        info.guildWord1 = U16(b, 68);
        info.guildWord2 = U16(b, 70);
        info.milestoneWord1 = U16(b, 72);
        info.milestoneWord2 = U16(b, 74);
        // Baseline for OnExperience, which announces a counter exactly one above this.
        info.milestoneCounter = U32(b, 76);
        for (int k = 0; k < 3; ++k)
            std::memcpy(info.titleRecords[k], b + 80 + kOwnTitleRecordSize * k,
                        kOwnTitleRecordSize);
        std::memcpy(info.look, b + 128, kInfoLookSize);
        Title(*this, info);
        LogLine("own record: %s level %d guild %s map %u", info.name, info.level, info.guildName,
                info.mapNumber);
        SetMiniMap(static_cast<int>(info.mapNumber));
        if (info.grade >= 6)
            if (OBJECT* hud = Window(S::kInterMAIN))
                hud->OnMessage(kHudGradeMessage, 0, 1);
        if (OBJECT* player = LocalPlayerObject())
            Run(ServerRecords().giveGuildAndTitles, player, info);
    }
}

void IFManager::OnTargetBaseRecord(int header, const uint8_t* p) {
    Run(ServerRecords().emptyTargetLists);
    // The body has the user record's layout, so CopyCharacterBody serves here too, and the title
    // follows once its fields are stored.
    const uint8_t* body = p + 14;
    int job = static_cast<int8_t>(body[41]);
    if (header < kFirstPetId && job >= 6)
        job += 5;
    CharacterInfo& t = ResetTargetInfo();
    CopyCharacterBody(t, body, job);
    Title(*this, t);
}

CLIENT_LINK_TABLE(ServerRecordLinks, ServerRecords(), applyUserState, applyStateList, gaugeLayout,
                  refreshStatusInfo, rebuildLook, applyLook, setRebirthOffer, comboAcquired,
                  giveGuildAndTitles, emptyTargetLists, unlockActions);
