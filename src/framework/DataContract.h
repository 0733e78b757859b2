#pragma once
// The data contract between the client's readers and the data tool's writers: every key,
// permutation and table that the stored files are scrambled with, the file names and the
// version and code words. Reader and writer both take them from here and nowhere else.
//
// None of this is a secret. The scrambling only keeps the files from being read as plain text;
// anyone holding the client can undo it.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace datacontract {

// File names as the client opens them (relative to the working directory).
inline constexpr const char* kItemFile = "TRi.cfg";
inline constexpr const char* kDropFile = "TRdrop.cfg";
inline constexpr const char* kSettingsFile = "TRc.cfg";
inline constexpr const char* kSetItemFile = "SetItem.cfg";
inline constexpr const char* kQuestFile = "TRq.cfg";
inline constexpr const char* kCoolTimeFile = "Cooltime.cfg";
inline constexpr const char* kExpansionOptionFile = "ExpansionOption.Cfg";
inline constexpr const char* kMainTextFile = "trmsg.cfg";
inline constexpr const char* kInterfaceTextFile = "Intermsg.cfg";
inline constexpr const char* kTraceWorkbookFile = "TqLog.xls";
// The 20 pet stage names, one code-page-949 line each (species 1..4, stages 1..5).
inline constexpr const char* kPetStageFile = "PetStage.txt";
inline constexpr const char* kCoupleTooltipScript = "..\\datas\\Scriptor\\COUPLE_TOOLTIP_DATA.CFL";
inline constexpr const char* kPartySearchScript = "..\\datas\\Scriptor\\PARTY_SEARCH_REGION.CFL";

// Version and code words.
inline constexpr uint32_t kItemTableVersion = 130207;
inline constexpr uint32_t kItemTableMinVersion = 120000;
inline constexpr uint32_t kArchiveFileCode = 4688;  // Cooltime.cfg and ExpansionOption.Cfg
inline constexpr std::string_view kQuestFileStamp = "20100210";
inline constexpr int kQuestHeaderBytes = 20;  // header words, blanks, count and separator

// The XOR key of MemArchive::Descramble (Cooltime.cfg, ExpansionOption.Cfg and the window
// data files read the same way) and that of ScrambleConfigData (the Scriptor files).
std::string_view ArchiveScrambleKey();
std::string_view ConfigScrambleKey();

// The per-32-bit-word transform of the game data tables: result bit WordBitTarget(mode)[i]
// takes source bit i. Mode 0 is the reader's; mode 1 is its inverse, used by the writer.
inline constexpr int kWordModeLoad = 0;
inline constexpr int kWordModeStore = 1;
const uint8_t* WordBitTarget(int mode);  // 32 entries

// The byte substitution of TRq.cfg: each bit of a stored byte moves to its place in the plain
// byte. QuestDecodeByte is the reader's table, QuestEncodeByte the writer's.
uint8_t QuestDecodeByte(uint8_t stored);
uint8_t QuestEncodeByte(uint8_t plain);
// A quest file is read in text mode, so no stored byte may be 0x1A (end of input) or 0x0D
// (the first half of a line break). The plain bytes that would encode to them cannot be
// stored; the writer refuses texts holding them.
bool QuestPlainByteStorable(uint8_t plain);

}  // namespace datacontract

namespace datacontract {

// The game tips file (Client\TRti.cti): every stored byte is the plain byte minus this amount,
// modulo 256 (so a stored 0 at a record's text start, which ends the list, is the plain byte
// of the same value).
inline constexpr uint8_t kTipByteShift = 0x9D;
inline constexpr int kTipRecordSize = 92;
inline constexpr int kTipTextSize = 88;
inline constexpr int kTipMaxRecords = 512;

// Interface script records (InterLib): every 32-bit word is stored through WordBitTarget
// (kWordModeStore) and read back through WordBitTarget(kWordModeLoad).
inline constexpr int kInterScriptRecordSize = 896;

// The hair-style tables "Scriptor\HairIndex.HIF": two counts, then 72-byte records whose 18
// words are each stored with their bits moved by HairIndexBitTarget(kWordModeStore) and read
// back with HairIndexBitTarget(kWordModeLoad). The order is this project's own: files made
// for another client hold their words in another order and do not read here.
inline constexpr const char* kHairIndexFile = "..\\datas\\Scriptor\\HairIndex.HIF";
inline constexpr int kHairStyleRecordSize = 72;
const uint8_t* HairIndexBitTarget(int mode);  // 32 entries: result bit [i] takes source bit i
uint32_t HairIndexWord(uint32_t word, int mode);

}  // namespace datacontract
