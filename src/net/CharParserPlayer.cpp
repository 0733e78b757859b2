// Player records and the character packets: SpawnCharacter, moves (101), leaves (99), equipment,
// grade, side, status values, name colour, countdowns, renames, scale, riding, shop signs with
// their word filter, and guild marks.
#include <cmath>
#include <cstdio>

#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "net/CharParser.h"
#include "net/CharParserDetail.h"
#include "net/KarmaColours.h"
#include "net/MapNumberLink.h"
#include "net/NetHooks.h"
#include "platform/base/Clock.h"

using namespace charparser;

namespace {

// Keeps player records and shop signs by player id and applies them, and the packets that change
// them, to the character objects in the world. A record can arrive before its object exists:
// StorePlayerRecord saves it, several packets patch it in place, and SpawnCharacter later builds
// or refreshes the object from it. Handlers therefore often write to the record and to the object
// separately, each only if it is found. Signs follow the same path, with a pending mark that
// SpawnCharacter consumes, and the filter words decide which captions are shown. Leaving the world
// retires the record but keeps its bytes.
InputLogKind gEquipmentError("equipment of an unknown character");

constexpr int kWarMap = 4001;

// The low byte may be 0 or 1 and the high byte 0, 1, 2 or 5, for example 1281 = 5 * 256 + 1.
// Handle101 splits the word into these two parts.
bool ValidStyleWord(int32_t w) {
    switch (w) {
        case 0:
        case 1:
        case 256:
        case 257:
        case 512:
        case 513:
        case 1280:
        case 1281:
            return true;
        default:
            return false;
    }
}

// The 16 name bytes may fill the field without a terminator, so the 17th byte of out supplies one.
void NameOf(const uint8_t* rec, char out[17]) {
    std::memcpy(out, rec, 16);
    out[16] = 0;
}

// A band colour of 0 means there is no colour to apply; change then comes back false and the
// caller leaves the name as it is.
uint32_t KarmaColor(int32_t karma, bool* change) {
    const uint32_t colour = KarmaBandColour(karma);
    *change = colour != 0;
    return colour;
}

OBJECT* CharacterObject(int32_t id) {
    return FindObjectByIdAndClass(id, ObjectClassId::kPlayerCharacter);
}

}  // namespace

// Only fills the record and marks it present; no object is made or moved here. The integer height
// is derived from the position's y at offset 56 and is what a newly created character is placed
// with.
void CharParser::StorePlayerRecord(int32_t id, const uint8_t* rec) {
    PlayerRecordEntry* e = PlayerEntry(id);
    if (!e || !rec)
        return;
    // The record's position and destination place and move the character: a record off the
    // world is dropped.
    if (!WorldPointOrLog("character record", id, F32(rec, 52), F32(rec, 56), F32(rec, 60)) ||
        !WorldPointOrLog("character destination", id, F32(rec, 132), F32(rec, 136),
                         F32(rec, 140)))
        return;
    e->present = 1;
    std::memcpy(e->record, rec, kCharacterRecordSize);
    e->height = WorldCoordinateToInt(F32(rec, 56), 0);
}

// Marks the player as gone and forgets its object slot, but leaves the record bytes. The object
// itself is deleted by the caller.
void CharParser::RetirePlayer(int32_t id) {
    if (PlayerRecordEntry* e = PlayerEntry(id)) {
        e->present = 0;
        e->spawned = 0;
        e->slot = kNoSlot;
    }
}

// Works for a first appearance and for a repeat. An existing object only gets side, equipment and
// place again, while a new one is also loaded, named and given its guild. The values, effects and
// movement after that are applied in both cases. Pet ids are passed on to SpawnPet.
void CharParser::SpawnCharacter(int32_t id) {
    if (IsPetId(id)) {
        SpawnPet(id);
        return;
    }
    PlayerRecordEntry* e = PlayerEntry(id);
    if (!e)
        return;
    const uint8_t* rec = e->record;
    const uint32_t flags = U32(rec, 128);
    const int side = SideOfFlags(flags);
    char name[17];
    NameOf(rec, name);
    CharacterLink& ch = *L().character;
    OBJECT* o = CharacterObject(id);
    if (o) {
        e->spawned = 1;
        ch.SetSide(o, side);
        ch.ApplyEquipment(o, rec, 1);
        Place(o, F32(rec, 52), F32(rec, 56), F32(rec, 60));
    } else {
        o = ch.CreateCharacter(id);
        if (!o)
            return;
        // The id is set at once, since later lookups such as CharacterObject find the object by
        // it.
        o->objectId = id;
        ch.LoadCharacter(o, rec);
        ch.SetPlateMarks(o, flags & 0x100);
        char guild[16];
        // The guild text is 15 bytes at offsets 20 to 34; the byte at 35 is a separate value
        // passed on below.
        std::memcpy(guild, rec + 20, 15);
        guild[15] = 0;
        ch.SetGuild(o, guild, U32(rec, 16), S16(rec, 36), rec[35], U16(rec, 168), U16(rec, 170));
        ch.SetSide(o, side);
        ch.ApplyEquipment(o, rec, 1);
        Place(o, F32(rec, 52), static_cast<float>(e->height), F32(rec, 60));
        ch.SetName(o, name);
        e->spawned = 1;
        e->slot = SlotOf(o);
        ++spawnCounter;
    }
    CharacterCopy copy;
    copy.riding = rec[184];
    copy.statusByte = rec[240];
    copy.value268 = rec[268];
    copy.value39 = rec[39];
    copy.side = static_cast<uint8_t>(side);
    copy.statusA = S32(rec, 144);
    copy.height = e->height;
    copy.value156 = static_cast<int8_t>(rec[156]);
    copy.value273 = rec[273];
    copy.moveA = static_cast<int8_t>(rec[48]);
    copy.moveB = static_cast<int8_t>(rec[49]);
    ch.CopyValues(o, copy);
    ch.SetTitles(o, rec + 192);
    const uint32_t buffs = U32(rec, 188);
    // Bit k switches on buff k + 1, so a mask of 5 gives buffs 1 and 3. A clear bit switches
    // nothing off.
    for (int k = 0; k < 16; ++k)
        if (buffs & (1u << k))
            ch.SetItemBuff(o, k + 1, true);
    ch.SetGradeUpEffect(o, rec[272] != 0);
    ShopSignEntry& sign = signs_[static_cast<size_t>(id)];
    // A sign that came in before this spawn is shown now, once: clearing pending keeps a later
    // spawn from setting the caption again until Handle202 marks it anew.
    if (sign.signId != -1 && sign.pending) {
        sign.pending = 0;
        if (SignPassesFilter(id))
            ch.SetCaption(o, sign.signId, sign.text);
        else
            ch.SetCaption(o, -1, "");
    }
    // The first set bit wins in the order written, so flags of 0x3000 give set 1 and not 2. With
    // none of the four bits the set is -1.
    ch.SetEffectSet(o, flags & 0x0008   ? 0
                       : flags & 0x1000 ? 1
                       : flags & 0x2000 ? 2
                       : flags & 0x4000 ? 3
                                        : -1);
    ch.SetEffectSetB(o, flags & 0x20);
    if (!(flags & 0x20) && (flags & 0x4))
        ch.SetStripFlag(o);
    ch.SetGradeEffects(o, rec[116], rec[270] - 1, rec[271], rec[269], S32(rec, 100));
    if (!(flags & 0x2))
        ch.ResetSecondMoveFlag(o);
    const float px = F32(rec, 52), pz = F32(rec, 60);
    const float dx = F32(rec, 132), dy = F32(rec, 136), dz = F32(rec, 140);
    // One of these is chosen, in this order: bit 0x1 starts the skill action even if a destination
    // differs, and the meditation bits count only for a character that stands still. Height is
    // left out of the comparison, so a difference in y alone starts no walk.
    if (flags & 0x1) {
        ch.StartSkillAction(o, 1);
    } else if (px != dx || pz != dz) {
        ch.SetMoveMode(o, (flags >> 1) & 1);
        ch.SetMoveStyle(o, 0);
        MoveOrder m{dx, dy, dz, kNoSlot, 1, 1};
        o->OnMessage(ParserMessage::kWalkTo, reinterpret_cast<intptr_t>(&m), 2);
    } else if (flags & 0x200) {
        ch.ShowMeditation(o, 1);
    } else if (flags & 0x400) {
        ch.ShowMeditation(o, 3);
    }
    ch.SetRemainSeconds(o, S32(rec, 180));
    // The marks depend on the overlay's two bearers, so they are set only on this map and while
    // the overlay exists; a character who is neither bearer gets 0.
    if (NetCurrentMapNumber() == kWarMap && L().windows->WarOverlayExists()) {
        const int mark = id == L().windows->SideBearer(0)   ? 1
                         : id == L().windows->SideBearer(1) ? 2
                                                            : 0;
        ch.SetSideMark(o, mark);
    }
}

// Routes one move by its id. The own character only has its echo flag taken, a pet gets the move
// or has its record changed, and another player is moved as an object if present or in the record
// if not. The style word and both points are checked before any of this.
void CharParser::Handle101(const uint8_t* p, int len, uint16_t id) {
    if (len < 44)
        return;
    const uint8_t type = p[6];
    const float dx = F32(p, 10), dy = F32(p, 14), dz = F32(p, 18);
    const float sx = F32(p, 22), sy = F32(p, 26), sz = F32(p, 30);
    const int32_t style = S32(p, 34);
    const float speed = F32(p, 38);
    const uint16_t targetId = U16(p, 42);
    if (!ValidStyleWord(style) || type == 66)
        return;
    // Both points go into the records and to the objects.
    if (!WorldPointOrLog("move", id, dx, dy, dz) || !WorldPointOrLog("move start", id, sx, sy, sz))
        return;
    if (id == OwnObjectId()) {
        if (OBJECT* own = OwnCharacter())
            L().character->TakeEchoFlag(own);
        return;
    }
    if (IsPetId(id)) {
        if (OBJECT* pet = FindObjectByIdAndClass(id, ObjectClassId::kPet)) {
            // The pet object receives a pointer into the packet, starting at the type byte, not a
            // copy of the fields.
            pet->OnMessage(ParserMessage::kPetMove, reinterpret_cast<intptr_t>(p + 6), 0);
        } else if (auto it = pets_.find(id); it != pets_.end()) {
            // The pet's stored position takes the destination and its destination the start.
            PutF32(it->second->record, 28, dx);
            PutF32(it->second->record, 32, dy);
            PutF32(it->second->record, 36, dz);
            PutF32(it->second->record, 64, sx);
            PutF32(it->second->record, 68, sy);
            PutF32(it->second->record, 72, sz);
        }
        return;
    }
    PlayerRecordEntry* e = PlayerEntry(id);
    if (!e)
        return;
    OBJECT* o = CharacterObject(id);
    // Without an object the move goes into the record, so that SpawnCharacter later places the
    // character at the start and walks it to the destination.
    if (!o) {
        PutF32(e->record, 132, dx);
        PutF32(e->record, 136, dy);
        PutF32(e->record, 140, dz);
        PutF32(e->record, 52, sx);
        PutF32(e->record, 56, sy);
        PutF32(e->record, 60, sz);
    }
    const int32_t petState = S32(e->record, 152);
    if (petState == 0 || petState == 3) {
        // Both pet ids of this player are tried. Their stored records take the owner's start and
        // destination, so a pet spawned later appears beside the owner's path rather than at its
        // old point.
        for (int32_t petId : {FirstPetIdOf(id), FirstPetIdOf(id) + 1}) {
            auto it = pets_.find(petId);
            if (it == pets_.end())
                continue;
            PutF32(it->second->record, 28, sx);
            PutF32(it->second->record, 32, sy);
            PutF32(it->second->record, 36, sz);
            PutF32(it->second->record, 64, dx);
            PutF32(it->second->record, 68, dy);
            PutF32(it->second->record, 72, dz);
        }
    }
    if (!o)
        return;
    OBJECT* target = FindObjectById(targetId);
    const int32_t targetSlot = target ? target->slotIndex : kNoSlot;
    if (type == 2 || type == 4 || type == 84) {
        // A style of 513 gives move mode 2 and move style 0; 512 gives mode 2 and style 1.
        L().character->SetMoveMode(o, style / 256);
        L().character->SetMoveStyle(o, (style & 0xFF) ? 0 : 1);
        MoveOrder m{dx, dy, dz, targetSlot, 1, 1};
        o->OnMessage(ParserMessage::kWalkTo, reinterpret_cast<intptr_t>(&m), type);
    }
    if (type == 2) {
        float pos[3];
        PositionOf(o, pos);
        const float d = Planar(pos, dx, dz);
        if (d > 0) {
            // The factor is the distance left to the destination divided by speed, held between 1
            // and 3: 10 units at speed 4 give 2.5, and 40 units give 3. A speed of 0 makes the
            // quotient infinite, which also ends at 3.
            float factor = d / speed;
            // Written as a negated comparison so that a NaN factor, which fails every ordered
            // comparison, becomes 1 as well.
            if (!(factor >= 1.0f))
                factor = 1.0f;
            if (factor > 3.0f)
                factor = 3.0f;
            o->OnMessage(ParserMessage::kSpeedFactor, reinterpret_cast<intptr_t>(&factor), 0);
        }
    }
}

// Takes a list of leaving ids. Players lose their object, slot and sign, pets are removed in full,
// and the own id is skipped so that the own character stays.
void CharParser::Handle99(const uint8_t* p, int len) {
    if (len < 10)
        return;
    // The count in the packet is cut to the four-byte entries that fit after the ten-byte header;
    // the id is the first two bytes of an entry.
    const int n = EntriesThatFit(S32(p, 6), len, 10, 4);
    for (int i = 0; i < n; ++i) {
        const int32_t id = U16(p, 10 + 4 * i);
        if (id == OwnObjectId())
            continue;
        if (PlayerRecordEntry* e = PlayerEntry(id)) {
            DeleteObjectByIdAndClass(id, ObjectClassId::kPlayerCharacter);
            RetirePlayer(id);
            // Copies the position over the destination, so a spawn from this old record finds them
            // equal and does not start a walk.
            std::memcpy(e->record + 132, e->record + 52, 12);
            signs_[static_cast<size_t>(id)].signId = -1;
        } else if (IsPetId(id)) {
            RemovePet(id, 1);
        }
    }
}

// Any one word is enough, and the match is case-sensitive and may lie inside a longer word. Empty
// words are skipped because strstr finds an empty string in every text. With no filter set the
// loop does not run and the answer is false, so callers test filterLast_ first.
bool CharParser::TextHasFilterWord(const char* text) const {
    for (int i = 0; i <= filterLast_; ++i)
        if (filter_[i][0] && std::strstr(text, filter_[i]))
            return true;
    return false;
}

// The filter picks the signs to show, not the ones to hide: 1 means the text contains a filter
// word, or that no filter is set.
int CharParser::SignPassesFilter(int32_t id) const {
    if (filterLast_ < 0)
        return 1;
    if (!IsPlayerId(id))
        return 0;
    return TextHasFilterWord(signs_[static_cast<size_t>(id)].text) ? 1 : 0;
}

// The pointer leads into filter_ itself, so the text behind it changes with the next
// SetShopSignFilter. An index past the last word gives null.
const char* CharParser::GetShopSignFilterWord(int i) const {
    if (i < 0 || i > filterLast_)
        return nullptr;
    return filter_[i];
}

// Reads entries of varying size: id and sign id take 8 bytes, and unless the sign id is -1 a
// two-byte length and the text follow. A sign with a 5-byte text thus takes 15 bytes, a closing
// one 8.
void CharParser::Handle202(const uint8_t* p, int len) {
    if (len < 10)
        return;
    const int32_t count = S32(p, 6);
    int at = 10;
    for (int32_t i = 0; i < count && at + 8 <= len; ++i) {
        const int32_t id = S32(p, at);
        const int32_t signId = S32(p, at + 4);
        at += 8;
        ShopSignEntry* sign = ShopSign(id);
        OBJECT* o = sign ? CharacterObject(id) : nullptr;
        if (signId == -1) {
            if (sign) {
                sign->pending = 0;
                sign->signId = -1;
            }
            if (o)
                L().character->SetCaption(o, -1, "");
            continue;
        }
        if (at + 2 > len)
            return;
        const int16_t textLength = S16(p, at);
        at += 2;
        // A negative length or one past the packet ends the list.
        if (textLength < 0 || at + textLength > len)
            return;
        const char* text = reinterpret_cast<const char*>(p + at);
        // The offset moves past the whole text before the id is judged, so an unknown id or a
        // shortened copy does not put the next entry out of step.
        at += textLength;
        if (!sign)
            continue;
        const int keep = textLength < kShopSignTextSize - 1 ? textLength : kShopSignTextSize - 1;
        ZeroFillCopy(sign->text, text, keep, static_cast<int>(sizeof sign->text));
        // Set even if the character is absent, so that SpawnCharacter can show the caption later.
        sign->pending = 1;
        sign->signId = signId;
        if (!o)
            continue;
        // With no filter each sign is shown. With one, a sign shows if its text matches or if it
        // belongs to the own character; other texts clear the caption, and an empty text leaves it
        // alone.
        if (filterLast_ < 0)
            L().character->SetCaption(o, signId, sign->text);
        else if (sign->text[0] && (TextHasFilterWord(sign->text) || o == OwnCharacter()))
            L().character->SetCaption(o, signId, sign->text);
        else if (sign->text[0])
            L().character->SetCaption(o, -1, "");
    }
}

// Splits text at semicolons into at most kShopSignFilterWords words, such as "ring;sword" into
// two. Returns 1 on success. On failure it returns 0 and sets error to 1 for an empty text or
// word, or to 2 for a word that is too long. Error is not written on success, so the caller has to
// preset it.
int CharParser::SetShopSignFilter(const char* text, int* error) {
    std::memset(filter_, 0, sizeof filter_);
    filterLast_ = -1;
    int dummy = 0;
    int& err = error ? *error : dummy;
    if (!text || !*text) {
        err = 1;
        return 0;
    }
    // Runs while filterLast_ is -1, so it puts back the captions that an earlier filter had
    // hidden.
    RefreshShopSigns();
    char copy[128];
    std::snprintf(copy, sizeof copy, "%s", text);
    const char* word = copy;
    for (int k = 0; k < kShopSignFilterWords; ++k) {
        const char* end = std::strchr(word, ';');
        const size_t n = end ? static_cast<size_t>(end - word) : std::strlen(word);
        // Two semicolons in a row, or one at the very end, leave an empty word and stop here.
        if (n == 0) {
            err = 1;
            return 0;
        }
        if (n > kShopSignFilterMaxWord) {
            err = 2;
            return 0;
        }
        std::memcpy(filter_[k], word, n);
        filterLast_ = k;
        if (!end)
            return 1;
        word = end + 1;
    }
    return 1;
}

// Without a filter each character present gets its stored sign again. With one, only signs that
// have text but no filter word are touched: the own character keeps its caption and others lose
// theirs. The text is tested before the object lookup, so signs that need no change cost no
// search.
void CharParser::RefreshShopSigns() {
    OBJECT* own = OwnCharacter();
    for (int id = 0; id < kPlayerRecordCount; ++id) {
        const ShopSignEntry& s = signs_[static_cast<size_t>(id)];
        OBJECT* o = nullptr;
        if (filterLast_ < 0) {
            if (!(o = CharacterObject(id)))
                continue;
            L().character->SetCaption(o, s.signId, s.text);
        } else if (s.text[0] && !TextHasFilterWord(s.text)) {
            if (!(o = CharacterObject(id)))
                continue;
            if (o == own)
                L().character->SetCaption(o, s.signId, s.text);
            else
                L().character->SetCaption(o, -1, "");
        }
    }
}

// Requires a 14-byte header and 770 bytes of data, so 784 bytes in all, before it reads anything.
// A valid mark is saved first and then set on the characters of that guild who are in the world.
void CharParser::HandleGuildMark(const uint8_t* p, int len, uint16_t opcode) {
    if (len < 14 + 770)
        return;
    const uint32_t guild = U32(p, 6);
    const int16_t mark = S16(p, 12);
    if (guild == 0)
        return;
    if (opcode == 161 && mark == 0)
        return;
    // For this opcode a mark of 0 or less carries a result instead of a mark: -2 and -1 each bring
    // up a notice, other values pass silently, and nothing is saved.
    if (opcode == 235 && mark <= 0) {
        if (mark == -2)
            L().windows->BroadcastGuildMarkNotice(527, 9);
        else if (mark == -1)
            L().windows->BroadcastGuildMarkNotice(528, 9);
        return;
    }
    L().character->SaveGuildMark(guild, mark, p + 14);
    ObjectClassIterator it;
    for (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kPlayerCharacter, it); o;
         o = FindNextObjectOfClass(it))
        if (L().character->GuildIdOf(o) == guild)
            L().character->SetGuildMark(o, mark);
}

// Here e belongs to the id parameter and may be null, so each case tests it before use. Cases 140,
// 155, 5642, 5643, 5657 and 12546 take their target from the packet body instead. Each case checks
// the length it needs before it reads.
void CharParser::HandlePlayerOpcode(uint8_t* p, int len, uint16_t opcode, uint16_t id) {
    CharacterLink& ch = *L().character;
    PlayerRecordEntry* e = PlayerEntry(id);
    switch (opcode) {
        case 118: {
            if (IsPetId(id)) {
                auto it = pets_.find(id);
                if (len < 22 || it == pets_.end())
                    return;
                // These 16 bytes are the values SpawnPet sends to a new pet object; only the
                // record is changed here.
                std::memcpy(it->second->record + 44, p + 6, 16);
                return;
            }
            if (!e) {
                if (id >= kPlayerRecordCount)
                    LogInputLine(gEquipmentError, "UserEquipment error :%d", id);
                return;
            }
            if (len < 990)
                return;
            // Pairs of packet offset and record offset for 8 bytes each. The last pair ends at 982
            // + 8 = 990, which is the length required above.
            static constexpr int kSlots[][2] = {{14, 68},  {102, 76},  {190, 84}, {278, 100},
                                                {366, 92}, {454, 108}, {982, 120}};
            for (const auto& s : kSlots)
                std::memcpy(e->record + s[1], p + s[0], 8);
            return;
        }
        case 126: {
            if (!e || len < 7)
                return;
            e->record[40] = p[6];
            const PlayerRecordEntry* own = PlayerEntry(OwnObjectId());
            // The own character is recognised by name, not by id. The test of the first byte keeps
            // two empty names from counting as equal.
            if (own && e->record[0] &&
                std::strncmp(reinterpret_cast<const char*>(own->record),
                             reinterpret_cast<const char*>(e->record), 16) == 0)
                L().windows->StoreOwnJobGrade(static_cast<int8_t>(p[6]));
            if (OBJECT* o = CharacterObject(id)) {
                ch.ApplyEquipment(o, e->record, 1);
                ch.Redress(o);
            }
            return;
        }
        case 134: {
            if (!e || len < 7)
                return;
            e->record[38] = p[6];
            OBJECT* o = CharacterObject(id);
            // A value of 0 is stored in the record but does not dress the object. The grade used
            // below is the byte that case 126 stores at offset 40.
            if (o && p[6] != 0) {
                ch.DressSide(o, p[6], static_cast<int8_t>(e->record[40]));
                ch.Redress(o);
            }
            return;
        }
        case 107: {
            OBJECT* o = CharacterObject(id);
            if (!o || len < 420 || S32(p, 414) != 6)
                return;
            const int16_t v = S16(p, 418);
            // The value is a percentage, so 250 gives a scale of 2.5; 10 or less falls back to
            // normal size.
            ch.SetModelScale(o, v > 10 ? v / 100.0f : 1.0f);
            return;
        }
        case 8198: {
            OBJECT* o = CharacterObject(id);
            if (!o || len < 18)
                return;
            const int32_t v = S32(p, 14);
            ch.SetModelScale(o, v > 10 ? static_cast<float>(v) / 100.0f : 1.0f);
            return;
        }
        case 8197:
            if (OBJECT* o = CharacterObject(id); o && len >= 14)
                ch.SetRiding(o, S32(p, 10));
            return;
        case 140: {
            if (len < 18)
                return;
            const int32_t cid = S32(p, 6);
            if (cid < 0 || cid >= kFirstPetId)
                return;
            OBJECT* o = CharacterObject(cid);
            const int32_t action = S32(p, 14);
            if (o && (action == 0 || action == 1))
                ch.SetItemBuff(o, S32(p, 10), action == 1);
            return;
        }
        case 155: {
            if (U16(p, 4) != 8 || len < 14)
                return;
            OBJECT* o = FindObjectById(S32(p, 6));
            if (!o)
                return;
            if (o->classId == ObjectClassId::kNpc)
                L().npc->SetStateMask(o, S32(p, 10));
            else if (o->classId == ObjectClassId::kPlayerCharacter)
                ch.SetStatusB(o, S32(p, 10));
            return;
        }
        case 188:
            if (len < 10)
                return;
            // Offset 144 is the statusA that SpawnCharacter copies, so the value also reaches a
            // character who appears later.
            if (e)
                Put32(e->record, 144, S32(p, 6));
            if (OBJECT* o = CharacterObject(id))
                ch.SetStatusA(o, S32(p, 6));
            return;
        case 4130:
            if (OBJECT* o = CharacterObject(id); o && len >= 10)
                ch.SetOnOffFlag(o, S32(p, 6) != 0);
            return;
        case 8193:
            if (len < 8)
                return;
            if (OBJECT* o = CharacterObject(id))
                ch.SetStatusByte(o, S16(p, 6));
            // SpawnCharacter reads bit 0x4 to set the strip flag, so the state carries over to an
            // object created later.
            if (e)
                Put32(e->record, 128, static_cast<int32_t>(U32(e->record, 128) | 0x4));
            return;
        case 5642: {
            if (len < 14)
                return;
            const int32_t cid = S32(p, 6), ms = S32(p, 10);
            if (OBJECT* o = CharacterObject(cid)) {
                ch.SetCountdownActive(o, ms != 0);
                ch.SetRemainSeconds(o, ms);
            }
            PlayerRecordEntry* ce = PlayerEntry(cid);
            // The old value is read before it is overwritten, because the messages below depend on
            // the change.
            const int32_t before = ce ? S32(ce->record, 180) : 0;
            if (ce)
                Put32(ce->record, 180, ms);
            if (cid == OwnObjectId()) {
                // Only a change between zero and a positive value is announced: 30 to 0 gives
                // 2117, 0 to 30 gives 2114, and 30 to 20 gives nothing.
                if (before > 0 && ms == 0)
                    L().windows->AddSysMessage(2117, 9);
                else if (before == 0 && ms > 0)
                    L().windows->AddSysMessage(2114, 9);
            }
            return;
        }
        case 5643: {
            if (len < 14)
                return;
            const int32_t cid = S32(p, 6), karma = S32(p, 10);
            if (PlayerRecordEntry* ce = PlayerEntry(cid))
                Put32(ce->record, 176, karma);
            bool change = false;
            const uint32_t color = KarmaColor(karma, &change);
            if (OBJECT* o = CharacterObject(cid); o && change)
                ch.SetNameColor(o, color);
            return;
        }
        case 5657: {
            if (len < 24)
                return;
            OBJECT* o = CharacterObject(S32(p, 6));
            if (!o)
                return;
            char name[15];
            // The name is 14 bytes without a guaranteed terminator, so the 15th byte adds one. The
            // linked pet shows its owner's name and has to be renamed too.
            std::memcpy(name, p + 10, 14);
            name[14] = 0;
            ch.SetName(o, name);
            if (OBJECT* pet = ch.PetOf(o))
                L().npc->SetPetOwnerName(pet, name);
            return;
        }
        case 12546: {
            if (len < 22)
                return;
            OBJECT* o = FindObjectById(S32(p, 6));
            if (!o)
                return;
            // The current tick count goes in with the mark when it is switched on; switching it
            // off passes zeros.
            if (p[14])
                ch.SetMarkC(o, true, S32(p, 18), platform::base::GetTickCount());
            else
                ch.SetMarkC(o, false, 0, 0);
            return;
        }
        default:
            return;
    }
}
