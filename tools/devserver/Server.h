// The development server: a login server and one or two game servers on 127.0.0.1, served by
// one poll() loop. It keeps the accounts' characters in memory for the run.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devserver/Accounts.h"
#include "devserver/Chaos.h"
#include "devserver/ByteIo.h"
#include "devserver/Scenario.h"
#include "devserver/Walker.h"

namespace devserver {

// The character's money with --merchant: five items' lock fees.
constexpr uint64_t kMerchantMoney = 5000000;
// The character's money otherwise.
constexpr uint64_t kPlainMoney = 1000;

struct ServerOptions {
    // 0 = chosen by the system. zone_port < 0 = no second game server.
    int login_port = 24100;
    int game_port = 24101;
    int zone_port = -1;
    uint32_t server_id = 1;  // reply 2: 1 goes straight to character select
    uint32_t channel_id = 1;
    int32_t start_map = 101;  // the demo install's map
    // The time change (opcode 128) after the client's loading-finished notice: the u16 time of
    // day at byte 6 and the weather byte at 9 (0 unchanged, 1 snow, 2 clear).
    uint16_t time_of_day = 10800;
    uint8_t weather = 0;
    int npcs = 5;  // NPCs around a character that enters the world
    // --npc-attack-ms: every N ms a monster within 30 units attacks the character (0: never).
    int npc_attack_ms = 0;
    static constexpr int kChaosNpcAttackMs = 4000;
    // --npc-step-ms: every N ms one NPC's turn to step comes (0: the NPCs keep their places).
    int npc_step_ms = 3000;
    // --pet KIND: the entering character has its pet of body kind 1..4 out (0: none; Pets.cpp).
    int pet_kind = 0;
    // --npc-damage: what the character's attack takes off a monster's 100 hit points.
    int npc_damage = 40;
    uint8_t level = 12;  // of every character (--level)
    float start_x = 0, start_y = 20, start_z = 0;
    // The TEST account starts with two dressed characters (SeedCharacters.cpp).
    bool seed_characters = false;
    // The account's first next-scene request leads to the server-merge screen
    // (MergeServers.cpp); the game login reply then carries a server id other than 1.
    bool merge = false;
    // --walker: one scripted other player on the start map (Walker.h), a move every
    // walker_step_ms.
    bool walker = false;
    int walker_step_ms = 3000;
    // --walker-shoots-back: after the character's first hit the walker answers once with its own
    // attack result on the character.
    bool walker_shoots_back = false;
    bool walker_shop = false;  // the walker keeps a personal shop (its sign follows it)
    // --autoplay-fight: the second auto-play start grants the auto-play potion; a start while
    // it is in the bag brings a monster beside the character that strikes back when hit, and
    // the potion heals (AutoPlay.cpp).
    bool autoplay_fight = false;
    // --merchant: the third town NPC (kind 3, the merchant) stands beside the spawn, after every
    // other NPC so that their ids stay as they are, and the character starts with the money
    // his item lock asks for.
    bool merchant = false;
    // --blood-battle: the blood-battle herald (NPC 6) has a place after every other NPC and
    // comes in on the chat line "blood battle" with the grade his talk needs; the server's kind
    // is 3 (the entry needs it); BloodBattle.cpp answers the herald's window.
    bool blood_battle = false;
    // --arena: the arena keeper (NPC 5) stands beside the spawn after every other NPC; his
    // arena entry (function kind 168) runs the arena war's answers (Arena.cpp).
    bool arena = false;
    // --partner: a second scripted other player, Suri (Partner.h), who takes couple and bond
    // offers.
    bool partner = false;
    // --invitation: a guest's request for the hall of a wedding invitation is taken without
    // --partner (the invitation itself comes from a scenario).
    bool invitation = false;
    // --war-demo: the demo wars' messages after the entry (War.cpp).
    bool war_demo = false;
    // --war-gates: with --war-demo, the guild war of map 7001 places its two gate NPCs (15350,
    // 15349) beside the character when it begins; an attack fells one and its gate opens.
    bool war_gates = false;
    // --quest-item: once the client is ready, one herb for demo quest 1 on the quest-item page
    // (130) and the quest notice naming it (324 kind 2, Quests.cpp).
    bool quest_item = false;
    // --chaos SEED: a seeded share (--chaos-share, percent) of the game packets sent once the
    // world has loaded is mutated (Chaos.h); the road into the world stays true, so that the lies
    // meet the world's traffic. The monsters attack under it (every kChaosNpcAttackMs unless
    // npc_attack_ms says otherwise), so that their attacks are lied about too.
    bool chaos = false;
    uint64_t chaos_seed = 0;
    int chaos_share = 5;
    // --soak: once the client is ready on its map, a fixed cycle of comings and goings, one
    // step every soak_step_ms (Soak.cpp), or, with --soak-step-on emote, one step for each of
    // the player's emotes, so that a scripted client paces the cycle by its own frames.
    bool soak = false;
    int soak_step_ms = 200;
    bool soak_step_on_emote = false;
    // Milliseconds of a monotonic clock; tests drive their own.
    std::function<uint64_t()> clock;
};

using LogSink = std::function<void(const std::string&)>;

// A character name the server takes: 4 to 14 letters or digits (bytes from 0x80 count as
// letters). The creation's name check and the name change read it.
bool ValidName(const std::string& name);

class Server {
public:
    Server(ServerOptions options, AccountStore accounts, LogSink log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void SetScenario(Scenario scenario) { scenario_ = std::move(scenario); }

    // Binds and listens on 127.0.0.1. False with a reason when a port cannot be had.
    bool Start(std::string* error);
    int login_port() const { return login_port_; }
    int game_port() const { return game_port_; }
    int zone_port() const { return zone_port_; }

    // One round of the loop: waits at most timeout_ms for something to do, then does it.
    void Step(int timeout_ms);
    size_t connection_count() const { return connections_.size(); }

private:
    enum class Listener { kLogin, kGame, kZone };

    struct Character {
        std::string name;
        uint8_t class_id = 1;
        uint8_t kind = 1;
        uint16_t colour = 0;
        uint8_t second = 1, fourth = 1, voice = 1;
        int32_t map = 1;
        float x = 0, y = 0, z = 0;
        int32_t pose = 0;
        int32_t block_word = 0;
        std::array<int64_t, 30> equipment{};  // item ids of the 30 equipment entries
        // What the name plate shows: the guild, one title (slot -1: none) and a shop sign sent
        // after entering (empty: none).
        uint32_t guild_id = 0;
        std::string guild_name;
        int title_slot = -1;
        uint32_t title_type = 0, title_number = 0, title_colour_a = 0, title_colour_b = 0;
        std::string shop_sign;
    };
    struct AccountData {
        std::array<std::optional<Character>, 4> slots;
    };
    struct ScriptStep {
        const ScenarioAction* action;
        Bytes packet;  // the message that started the block (for reply)
    };
    struct Connection {
        int fd = -1;
        Listener listener = Listener::kGame;
        uint32_t serial = 0;
        Bytes in;
        Bytes out;
        bool closed = false;
        // scenario output pipeline
        bool holding = false;
        Bytes held;
        bool bundling = false;
        std::vector<Bytes> bundle;
        std::optional<Bytes> chaos_held;  // a packet a reorder keeps back
        bool loaded = false;  // the world's loading answered: --chaos lies from here on
        // --soak: whether the cycle may run, its next step, when that is due, the cycles done
        // and where the character stood when the first began (the visitors' places are kept
        // from it).
        bool soak_ready = false;  // the client said it is ready on the map (224)
        bool soak_started = false;  // the origin is taken
        int soak_step = 0;
        uint64_t soak_next = 0;
        int soak_cycles = 0;
        float soak_origin[3] = {0, 0, 0};
        std::deque<ScriptStep> script;
        uint64_t resume_at = 0;
        uint64_t next_npc_move = 0;  // in the world: when the next NPC move goes out
        int npc_moves = 0;
        uint32_t drops_taken = 0;  // bit i: demo drop i was picked up
        // The NPCs' hit points and when a dead one comes back (0: alive), by index.
        std::vector<int32_t> npc_hp;
        std::vector<uint64_t> npc_back_at;
        std::vector<uint64_t> npc_dies_at;  // the death (136) of a struck-down NPC, when due
        uint64_t next_npc_attack = 0;
        float npc_origin_x = 0, npc_origin_z = 0;  // where the character entered the world
        std::vector<int> npc_attacks;  // each NPC's attacks so far: its hit-or-miss turn
        std::set<size_t> fired;
        // login session
        std::string account;
        bool logged_in = false;
        bool second_verified = false;
        bool identity_ok = false;
        int second_failures = 0;
        // game session
        bool game_logged_in = false;
        uint16_t id = 0;
        bool in_world = false;
        int war_step = 0;        // the demo wars' next step (-1 when done)
        uint64_t war_next = 0;   // when it goes out
        int war_gates_up = 0;    // the guild war's gate NPCs standing: bit 0 15350, bit 1 15349
        int arena_step = 0;      // the arena war's next timed answer (0: none due)
        uint64_t arena_next = 0; // when it goes out
        bool event_notice_sent = false;  // the event notice goes out once a connection
        bool debuff_sent = false;        // so does the demo debuff
        bool buffs_sent = false;         // the benefit state and the skill buff, once
        bool walker_attacked = false;    // the character has hit the walker
        bool walker_shot_back = false;   // and the walker has answered (once)
        bool after_walk_sent = false;    // the walker's look and state (once)
        bool arrival_sent = false;       // the emote and the mark at the walk's end (once)
        bool map_move_sent = false;      // the move within the map that follows (once)
        float walk_to[2] = {0, 0};       // where the walk after the fight went (x, z)
        uint64_t quick_bar[30] = {};     // the item registered on each quick slot, 0 none
        // --autoplay-fight (AutoPlay.cpp): the auto-play starts so far, the fight monster's
        // hit points (-1: not there), whether it has struck back, when its death is due.
        int autoplay_starts = 0;
        bool autoplay_potion_granted = false;
        bool supply_run = false;  // between auto-play's supply steps 1 and 3 (310)
        int32_t autoplay_monster_hp = -1;
        bool autoplay_struck = false;
        uint64_t autoplay_monster_dies_at = 0;
        uint16_t bag_counts[66] = {};    // the counts of the bag as last sent
        std::string saved_places[30];    // the teleport charms' places 10..39 (Charms.cpp)
        // Where each saved place lies (the character's spot when it was saved).
        struct PlaceSpot {
            float x = 0, z = 0;
            int32_t map = 0;
        };
        PlaceSpot saved_spots[30];
        bool bag_moved[66] = {};         // a demo bag item moved onto the equipment
        uint64_t equipped[15] = {};      // items put on by a move (over the seeded look)
        bool bag_counts_set = false;
        uint32_t enhance_slot = 0;       // the item last placed on an enhancement window
        uint64_t enhance_item = 0;
        int enchant_goes = 0;            // the enchant window's go requests so far
        uint32_t costume_slot = 0;       // the costume last placed on a costume window
        uint64_t costume_item = 0;
        int costume_goes = 0;            // the costume windows' go requests so far
        int aging_goes = 0;              // and the aging's, the pet enchant's, the accessories'
        int pet_enchant_goes = 0;
        int pet_yongmuldan_goes = 0;     // the pet item use's
        int accessory_goes = 0;
        int combination_goes = 0;
        int union_goes = 0;              // the manufacture union's combinations so far
        int profession_taken = 0;        // the craft profession taken at an NPC (0 none)
        // The synthesis tools' windows (Synthesis.cpp): the items each placement named by its
        // sub-command (the go removes them), the go requests so far, the granted tools.
        uint32_t synthesis_slots[256] = {};
        uint64_t synthesis_items[256] = {};
        int ghost_goes = 0, disassembly_goes = 0, soul_goes = 0;
        bool ghost_items_granted = false;
        uint32_t ring_expiry = 0;        // the demo ring's expiry (server seconds; ItemResults.cpp)
        bool first_move_records_sent = false;  // and the gauges and experience after a step
        bool walker_shouted = false;     // the walker shouts after the first plain line
        // The NPC services (NpcServices.cpp): what the shop sold into empty bag slots, the
        // limited goods' stock, the warehouse pages' money.
        uint64_t bag_bought[66] = {};
        // The pet the items road's pet look stage brings out (Looks.cpp): its body kind (0 none)
        // and its look.
        int looks_pet_kind = 0;
        int looks_pet_look = 0;
        // The costume the costume change put on (Looks.cpp; 0 none): the character's records
        // carry it as their body item, under an equipment version one higher for each change.
        int64_t worn_costume = 0;
        uint32_t equipment_version = 0;
        // The consignment market (Shop.cpp): the entries this character registered, in order.
        struct MarketSale {
            int64_t sale_id = 0;
            uint64_t item = 0;
            uint16_t count = 0;
            int64_t total = 0;
        };
        std::vector<MarketSale> market_sales;
        int64_t market_next_sale = 61;
        // What the walker's personal shop took for its goods (Shop.cpp): the money reported
        // after it is that much lower.
        uint64_t shop_spent = 0;
        // The item care (ItemCare.cpp): the item registered for repair, the unlock-item stack
        // named last and the number-card game's tries left.
        struct ItemCareState {
            int32_t repair_slot = 0;
            uint64_t repair_id = 0;
            uint16_t unlock_item_slot = 0;
            int tries_left = 10;
            // The durability of a granted bag item (0: the record's full durability).
            int16_t durability[66] = {};
        } care;
        uint64_t ticket_masks[66] = {};  // the numbers of a lottery ticket sold into the slot
        // Crafting (Crafting.cpp): the recipe of the last ready request, the mixtures' cost.
        uint64_t craft_ready = 0;
        int64_t craft_spent = 0;
        int32_t shop_stock = 5;
        // The trade with the walker (Trade.cpp): open, the own item offered and its bag slot,
        // the walker's item placed.
        struct TradeState {
            bool open = false;
            int ownSlot = -1;
            uint64_t ownItem = 0;
            bool walkerPlaced = false;
        } trade;
        // The demo quests' steps (Quests.cpp): quest 1 at step 1, quest 2 finished, quest 3 to take.
        int32_t quest_steps[4] = {0, 1, 2, 0};
        int64_t store_money[2] = {2500, 0};
        // The pet storage's two slots (item id, serial; 0 empty) and the pet's learned skill.
        uint64_t pet_store[2][2] = {};
        uint32_t pet_learned = 0;
        // The learn entries the status windows work on (Status.cpp): levels and invested points
        // of the two skills, and the free skill points.
        struct LearnState {
            uint8_t level[2] = {3, 2};
            uint8_t invested[2] = {3, 2};
            uint16_t free = 3;
        } learn;
        int slot = -1;
        // The martial arts (Skills.cpp): the learned technique of each page slot, the skill
        // points and the registered combos.
        std::array<uint32_t, 76> learned{};
        int32_t skill_points = 3;
        std::array<uint32_t, 16> combo{};
    };
    struct ZoneTicket {
        std::string account;
        int slot;
        std::array<int32_t, 4> values;
    };

    uint64_t Now() const;
    int Listen(int port, int* bound, std::string* error);
    void Accept(int listen_fd, Listener listener);
    void Read(Connection& c);
    void WriteOut(Connection& c);
    void Close(Connection& c, const std::string& why);
    void Log(const Connection& c, const std::string& text);
    void LogSend(const Connection& c, const Bytes& packet);
    void WriteNow(Connection& c, const uint8_t* data, size_t n);

    // Output through the scenario pipeline.
    void EmitBytes(Connection& c, const Bytes& bytes);
    void EmitGame(Connection& c, uint16_t id, uint16_t opcode, const Bytes& payload);
    void EmitGamePacket(Connection& c, const Bytes& packet);
    void EmitSession(Connection& c, uint16_t opcode, const Bytes& body);
    // The generic error reply for a request refused in the session's state.
    void RefuseSession(Connection& c);
    void FlushHeld(Connection& c);

    // Scenario.
    bool Trigger(Connection& c, TriggerKind trigger, uint16_t opcode, const Bytes& packet);
    void RunScript(Connection& c);
    void RunAction(Connection& c, const ScriptStep& step);

    // Login server.
    void OnSessionMessage(Connection& c, const Bytes& packet);
    void HandleSession(Connection& c, const Bytes& packet);
    void SendServerList(Connection& c);
    // Game server.
    void OnGameMessage(Connection& c, const Bytes& packet);
    void HandleGame(Connection& c, const Bytes& packet);
    void GameLogin(Connection& c, const Bytes& packet);
    void SendCharacterList(Connection& c);
    static void SeedCharacters(AccountData& data, int32_t map, float x, float y, float z);
    void CreateCharacter(Connection& c, const Bytes& packet);
    void DeleteCharacter(Connection& c, const Bytes& packet);
    void EnterWorld(Connection& c, int slot);
    void LeaveWorld(Connection& c);
    // The NPCs and drops of a character's surroundings (WorldNpcs.cpp).
    void SendNpcWorld(Connection& c);
    void SendNpcEntryWalk(Connection& c);
    void NpcTick(Connection& c);
    void SendNpcsLeave(Connection& c);
    // An attack request on one of the NPCs (false: not an NPC of this server).
    bool NpcAttacked(Connection& c, uint16_t target, int32_t skill, float x, float z);
    void NpcTalk(Connection& c, const Bytes& packet);
    void PickUpDrop(Connection& c, const Bytes& packet);
    // The enhancement windows (Enhance.cpp): a charm's opening (false: not a charm's type) and
    // the upgrade requests.
    bool CharmTalk(Connection& c, uint32_t type);
    void EnhanceRequest(Connection& c, uint32_t sub, uint32_t keySlot, uint64_t key, uint32_t slot,
                        uint64_t item, const uint32_t (&options)[5]);
    // The smith's costume windows (80 subs 210 to 219) and the item seal (6018), Costume.cpp.
    void CostumeRequest(Connection& c, uint32_t sub, uint32_t slot, uint64_t item,
                        const uint32_t (&options)[5]);
    bool CostumeSealRequest(Connection& c, const Bytes& packet);
    // The demo costume and the upgrade stone put into the bag when the costume upgrade is chosen.
    void GrantCostumeItems(Connection& c);
    // The plain enchant stone put into the bag when the smith's enchant is chosen (once).
    void GrantEnchantStone(Connection& c);
    // The aging's material, put into the bag when the aging is chosen (once).
    void GrantAgingMaterial(Connection& c);
    void GrantOnce(Connection& c, uint64_t id, const char* what);
    // The item into the given bag slot when it is free (nothing sent; the caller sends the bag).
    bool GrantInSlot(Connection& c, int slot, uint64_t id, const char* what);
    // The smith's repair choice hands over the worn blade, and for the unlock a locked blade
    // and the unlock charm.
    void GrantItemCareItems(Connection& c);
    // The use of a granted unlock charm: answered with mode value 2, which opens the unlock
    // window; the charm stays (the code's success is what frees the item). False for any other
    // item.
    bool UnlockCharmUse(Connection& c, int slot, uint64_t item);
    // The aging, pet enchant and accessory windows' requests (EnhanceRequest hands them on).
    void NpcUpgradeRequest(Connection& c, uint32_t sub, uint32_t slot, uint64_t item,
                           const uint32_t (&options)[5]);
    // The ghost and soul-stone tools and the items they combine (Synthesis.cpp): into free bag
    // slots when the warehouse is first chosen; the tools' talks and the windows' requests
    // (false: not a synthesis window's).
    void GrantSynthesisItems(Connection& c);
    bool SynthesisTalk(Connection& c, uint32_t type);
    bool SynthesisRequest(Connection& c, uint32_t sub, uint32_t slot, uint64_t item,
                          const uint32_t (&options)[5]);
    // The bag record's bytes 2 and 26 of an item the demo gives them (the ghost's main item).
    static void SynthesisRecord(uint64_t item, uint8_t* byte2, uint16_t* word26);
    // The manufacture union's requests (80 subs 80 to 89) and the craft profession (5944).
    void UnionRequest(Connection& c, uint32_t sub, uint32_t slot, uint64_t item,
                      const uint32_t (&options)[5]);
    void CraftProfessionRequest(Connection& c, const Bytes& packet);
    // The smith's enchant window's requests (EnhanceRequest hands them on).
    void EnchantRequest(Connection& c, uint32_t sub, uint32_t slot, uint64_t item,
                        const uint32_t (&options)[5]);
    // The own pet (Pets.cpp): its entry in 100 and the answers to its requests.
    // Appends the pet's entry to a 100 payload and counts it.
    void AppendOwnPet(Connection& c, Bytes& records);
    bool PetRequest(Connection& c, uint16_t opcode, const Bytes& packet);
    // The pet windows (PetWindows.cpp): the pet's equipment, bag, record, gauges and details
    // once the client is ready, its learn (69) and naming (4182) requests, the pet storage's list.
    void SendPetWindows(Connection& c);
    bool PetWindowRequest(Connection& c, uint16_t opcode, const Bytes& packet);
    void SendPetStoreContents(Connection& c, uint32_t action, uint64_t id, uint64_t serial);
    bool PartnerRequest(Connection& c, uint16_t opcode, const Bytes& packet);
    void Marriage(Connection& c, int32_t command, const Bytes& packet, const std::string& own);
    void SendPartner(Connection& c);
    // The wedding hall (Partner.cpp): the chat line "wedding hall" takes the character to map
    // 9001 (121); once the client is ready there the officiant (NPC 4), Suri, the invitation
    // with its card and the hall's costume come; the officiant's application (kind 137) asks
    // the halls' state (12 -> 38 38 38).
    bool WeddingHallCall(Connection& c);
    void SendWeddingHall(Connection& c);
    // The item results beyond the bag (ItemResults.cpp): the demo ring's time limit and the
    // clock it is warned against, the pet's summon (4176) and the item operation (6422).
    uint32_t DemoServerClock(Connection& c);
    void PutOnDemoRing(Connection& c);
    void SendTimeLimits(Connection& c);
    bool ItemResultRequest(Connection& c, uint16_t opcode, const Bytes& packet);
    // The status windows (Status.cpp): the character record (107) and the learn, status-reset
    // and skill-slot reset requests (67, 4097, 12405).
    using LearnState = Connection::LearnState;
    Bytes OwnCharacterRecord(const Connection& c);
    bool StatusRequest(Connection& c, uint16_t opcode, const Bytes& packet);
    // The quests (Quests.cpp): the lists once the interface exists, and the quest request 131.
    void SendQuestLists(Connection& c);
    void SendQuestItemFound(Connection& c);
    bool QuestRequest(Connection& c, uint16_t opcode, const Bytes& packet);
    // The scripted walker (Walker.cpp).
    void SendWalker(Connection& c);
    // The event notice at the first move in the world (Notices.cpp).
    void SendEventNotice(Connection& c);
    // The demo debuff at the first move in the world (Debuffs.cpp).
    void SendDemoDebuff(Connection& c);
    // The own bag and the server clock on entry, and the quick bar's registrations (Items.cpp).
    void SendBagAndClock(Connection& c);
    // The demo bag's counts, once per connection.
    void SetBagCounts(Connection& c);
    // The benefit state (249: premium kind 1 for two hours) and a skill buff (4234: skill 5001
    // for 60 s) once the interface exists (OwnRecords.cpp).
    void SendBenefitAndBuff(Connection& c);
    // The extended item use (225), decoded field by field and logged (Debuffs.cpp).
    void ExtendedItemUse(Connection& c, const Bytes& packet);
    void ShortcutRequest(Connection& c, const Bytes& packet);
    // An item use (58): a bag item's cool-time group (8497) and the bag with its count one
    // lower (113), each logged; a count already 0 gets no answer. The discard (14), the targeted
    // use (5645) and the name change's check (12403) are decoded and logged (Items.cpp).
    void ItemUse(Connection& c, const Bytes& packet);
    void ItemRequestLogged(Connection& c, const Bytes& packet);
    void SendBag(Connection& c);
    // The inventory window's messages (Inventory.cpp): its lists once the client is ready, the
    // move (26 -> 27 and 124) and the requests 12582, 5724 and 5744 (false for another opcode).
    void SendInventory(Connection& c);
    void SendMoneyWeight(Connection& c);
    void MoveItem(Connection& c, const Bytes& packet);
    bool InventoryRequest(Connection& c, const Bytes& packet);
    // The town NPCs' menus (NpcServices.cpp): a choice (144 of sub-command kind + 2), the shop's
    // buy and sale (146 -> 147 and the bag), the warehouse (148 -> 149) and the warp (209);
    // false for another opcode.
    void NpcChoice(Connection& c, uint32_t type, uint32_t npc);
    bool NpcServiceRequest(Connection& c, const Bytes& packet);
    // The herald's schedule of today (6322) after his window's grant; the entry (6321) and the
    // question's answer (6330).
    void SendBloodBattleSchedule(Connection& c);
    // The chat line "blood battle" (--blood-battle): the own grade 3 (126) and the herald (103).
    void CallBloodBattleHerald(Connection& c);
    bool BloodBattleRequest(Connection& c, const Bytes& packet);
    // The item care at the town NPCs (ItemCare.cpp): the outfit exchange (5916), the repair
    // (12580), the lock service (222) and the number-card game (5696, 5698); false for another
    // opcode. The unlock code the development server accepts.
    static constexpr char kUnlockCode[] = "246810";
    bool ItemCareRequest(Connection& c, const Bytes& packet);
    // The item in a bag slot as the server sees it now (what was bought or exchanged there).
    uint64_t BagItemNow(const Connection& c, int slot) const;
    // The lottery and the lucky box (Lottery.cpp).
    bool LotteryRequest(Connection& c, const Bytes& packet);
    bool LotteryTicketSale(Connection& c, uint64_t id, uint64_t mask);
    void LuckyBoxPrize(Connection& c, uint64_t tool);
    void PutEquipmentRecords(Bytes& look, const Character& ch, const Connection& c);
    Bytes OwnFullRecord(const Connection& c, const Character& ch);
    // The id of the demo bag's item in a slot (0 for none).
    static uint64_t DemoBagItem(int slot);
    // The pet item the pet item use's first choice grants, and its first option code (an option
    // of kind 3 for the pet: the code's digits above the five lowest).
    static constexpr uint64_t kDemoPetItem = 800000080;
    static constexpr uint32_t kDemoPetItemOption = 300025;
    // The martial-arts window's requests (Skills.cpp); false for another opcode.
    bool SkillRequest(Connection& c, const Bytes& packet);
    // Crafting (Crafting.cpp): the manufacture talk (144 sub-command 110 or 111) and the make,
    // material, catalyst, medicine and mixture requests.
    void CraftTalk(Connection& c, uint32_t type);
    bool CraftRequest(Connection& c, const Bytes& packet);
    // The demo wars (War.cpp): the timed messages and the answers and challenges.
    static constexpr int kWarAwaitAnswer = 4, kWarEnding = 20, kWarAwaitLeave = 21,
                         kWarDungeon = 22, kWarAwaitGuildWar = 29, kWarGuildWar = 30,
                         kWarAwaitWarTwo = 33, kWarTwo = 34;
    // The chat line "guild war" after the war announcement (or the warp NPC's 209 to map 7001)
    // takes the character to the guild war of map 7001; after it "war two" (or 209 to map
    // 4001) to the second stage of the force war on map 4001.
    bool WarCall(Connection& c, uint32_t map);
    // With --war-gates: the gate NPCs come in (103) at the guild war's start and stand again
    // (123) a step later; an attack (10) on a standing one fells it (136). True when the attack
    // was on a gate NPC.
    void PlaceWarGates(Connection& c, uint16_t opcode);
    bool WarGateAttacked(Connection& c, uint16_t target);
    void WarTick(Connection& c);
    bool WarRequest(Connection& c, const Bytes& packet);
    // The arena war's requests (289) and its timed answers (290); Arena.cpp.
    bool ArenaRequest(Connection& c, const Bytes& packet);
    // The chat line "arena" (with --arena): the arena keeper comes in beside the character
    // (103), wherever it is, so that a world without NPCs (--npcs 0) reaches him too.
    void ArenaCall(Connection& c);
    // A hit on the called keeper (damage 0, so that the client asks for his talk); true when it
    // was on him.
    bool ArenaKeeperAttacked(Connection& c, uint16_t target, int32_t skill, float x, float z);
    void ArenaTick(Connection& c);
    // The own experience record (106).
    void SendExperience(Connection& c);
    // The mailbox's requests (Mail.cpp); false for another opcode.
    bool MailRequest(Connection& c, const Bytes& packet);
    // The party search board, its chats, the chat's teleports and the guild mark
    // (PartySearch.cpp); false for another opcode.
    bool PartySearchRequest(Connection& c, const Bytes& packet);
    // The teleport charms (Charms.cpp): the saved places on entry, saving, deleting, travelling.
    void SendSavedPlaces(Connection& c);
    bool CharmRequest(Connection& c, const Bytes& packet);
    // The move a used charm makes (121), after its 4104.
    void CharmTravel(Connection& c, int destination);
    // The look items (Looks.cpp): the hair change and the hair dye.
    bool LooksRequest(Connection& c, const Bytes& packet);
    // The pet look item put into the bag and a pet brought out for it (Looks.cpp), and the
    // pet look change (4186 -> 4187, 4188 to the others on the map).
    void GrantLooksPet(Connection& c);
    bool PetLookRequest(Connection& c, const Bytes& packet);
    // The name change (Looks.cpp): the item's check (12403 -> 12404 usable), the window's open
    // and close (144 types 47 and 48 -> 145) and the change (5654 -> 5656; the character's
    // records carry the new name from then on).
    void NameChangeUsable(Connection& c, const Bytes& packet);
    bool NameChangeTalk(Connection& c, uint32_t type);
    bool NameChangeRequest(Connection& c, const Bytes& packet);
    // The name change item handed into bag slot 25 (the bag is sent again) before the pet look
    // change's done answer: the items road goes on with it.
    void GrantNameChangeItem(Connection& c);
    // The costume change's extended item use (225 with item 1008000020) puts the costume on:
    // the character's record goes out again (to the others on the map too), then 225 answers
    // result 0 with the costume's id (Looks.cpp).
    void CostumeChangeAnswer(Connection& c, int64_t item, int slot, int64_t costume);
    // The costume change item and a costume handed into bag slots 27 and 30 (not sent: the
    // caller sends the bag) with the name change's done answer.
    void GrantCostumeChange(Connection& c);
    // The premium items (Premium.cpp): the choice box handed over, its use (4115 -> 4116).
    void GrantPremiumChoiceBox(Connection& c);
    bool PremiumRequest(Connection& c, const Bytes& packet);
    bool PremiumCashRequest(Connection& c, const Bytes& packet);
    // The trade with the walker and the parcel post (Trade.cpp).
    void TradeCommand(Connection& c, uint32_t command, uint32_t target);
    void TradeOffer(Connection& c, uint32_t slot, uint64_t serial, uint64_t item, int64_t count);
    bool ParcelRequest(Connection& c, const Bytes& packet);
    void SendParcelNotice(Connection& c);
    // The personal shop and the consignment market (Shop.cpp); false for another opcode.
    bool ShopRequest(Connection& c, const Bytes& packet);
    bool MarketRequest(Connection& c, const Bytes& packet);
    void SendWalkerShopSign(Connection& c);
    void SendAutoPlayNotice(Connection& c);
    bool AutoPlayRequest(Connection& c, const Bytes& packet);
    void SupplyStep(Connection& c, const Bytes& packet);
    void AutoPlayFight(Connection& c);
    bool AutoPlayMonsterAttacked(Connection& c, uint16_t target, int32_t skill, float x, float z);
    bool AutoPlayPotionUse(Connection& c, int slot, uint64_t item);
    void AutoPlayTick(Connection& c);
    // The HUD's requests (HudRequests.cpp); false for another opcode.
    bool HudRequest(Connection& c, const Bytes& packet);
    // The party (Party.cpp): invitations (48) and their answers (50, 52), leaving (54), the
    // member commands (40), the kind (42) and the sharing rule (6433), the loot answer (5700);
    // false for another opcode. A member leaving the world leaves the party; the walker's HP
    // in a party falls at each walker step; party lines reach the other members.
    bool PartyRequest(Connection& c, const Bytes& packet);
    void PartyLeft(Connection& c);
    void PartyWalkerStep();
    void PartyChat(Connection& c, const Bytes& payload, const std::string& text);
    void SendMemberLists();
    void PartyToAll(uint16_t opcode, const Bytes& payload, const Connection* except);
    Connection* InWorldById(uint16_t id);
    // The guild's requests (Guild.cpp); false for another opcode.
    bool GuildRequest(Connection& c, const Bytes& packet);
    // The guild services at the NPCs and the title change (GuildServices.cpp).
    bool GuildServiceRequest(Connection& c, const Bytes& packet);
    void WearSynthesis(Connection& c);
    // Walker, asked in a whisper, hands the guild's title and call items into bag slots 6 and 7.
    void HandGuildItems(Connection& c);
    // Walker, whispered "guild call", calls the guild: the call's notice 5685 from his id.
    void WalkerCallsTheGuild(Connection& c);
    bool GuildMembership(Connection& c, ByteReader& r);
    void GuildWarp(Connection& c, uint16_t opcode, ByteReader& r);
    void GuildChat(Connection& c, const Bytes& payload);
    void GuildToMembers(uint16_t opcode, uint16_t from, const Bytes& payload, const Connection* except);
    // A character leaving the world leaves the guild's members, invitations and grades.
    void GuildLeft(Connection& c);
    // A guild member's grade (1 unless 238 changed it) and a joined player in the world by name.
    int GradeOf(const std::string& name) const;
    uint16_t MemberNamed(const std::string& name);
    std::string guild_notice_ = "Welcome";
    struct GuildState {
        uint16_t master = 0;                 // the first asker; 0: none yet
        std::vector<uint16_t> members;       // joined players besides the master (grade 1)
        std::map<uint16_t, uint16_t> invited;  // invitee -> inviter
        int32_t honour = 500;
        std::map<std::string, int> grades;  // by name: grades given by 238 (else 1)
        int16_t mark_version = 1;           // the demo mark's until an upload (236)
        Bytes mark;                         // the uploaded 770 bytes; empty: the demo mark
    } guild_;
    // The player count notice once the client is ready on its map (Notices.cpp).
    void SendPlayersNotice(Connection& c);
    // After the fight and the walk: the walker's look and state, an emote and a mark; at the
    // move after that a move within the map (AfterWalk.cpp).
    void AfterTheFight(Connection& c, const Bytes& move);
    void SendAfterWalk(Connection& c);
    void SendOnArrival(Connection& c);
    void SendMapMove(Connection& c);
    void WalkerTick();
    // The next step of the --soak cycle, when it is due by the clock (Soak.cpp).
    void SoakTick(Connection& c);
    // With --soak-step-on emote: the next step, for the player's emote of this motion.
    void SoakOnEmote(Connection& c, int motion);
    // The cycle's start: the visitors' places are kept from where the character stands.
    void SoakBegin(Connection& c, const Character& ch);
    // Plays the cycle's next step to the connection.
    void SoakStep(Connection& c, const Character* ch);
    // An attack request: one on the walker gets a result of fixed damage and one hit.
    void WalkerAttack(Connection& c, const Bytes& packet);
    void Move(Connection& c, const Bytes& packet);
    // Chat lines, whispers and the walker's answer and shout (ChatLines.cpp).
    void Chat(Connection& c, const Bytes& packet);
    void Whisper(Connection& c, const Character& from, const std::string& target,
                 const std::string& text);
    void ZoneLogin(Connection& c, const Bytes& packet, bool confirm);
    void SendZoneOrder(Connection& c, const std::string& host, int port);

    // The server-merge road (MergeServers.cpp).
    bool MergePending(const Connection& c) const;
    void MergeList(Connection& c);
    void MergeDetails(Connection& c, const Bytes& packet);
    void MergeChoose(Connection& c, const Bytes& packet);

    Bytes CharacterRecord(const Connection& c) const;
    void SendShopSign(Connection& c, const Character& ch);
    // The own records after the world entry's 100: the full record (160), then the gauges,
    // experience, character record and money (105 to 108) of the character (OwnRecords.cpp).
    void SendOwnRecords(Connection& c, const Character& ch);
    // At the first move: the life the step cost and the experience it brought (105, 106).
    void SendFirstMoveRecords(Connection& c);
    Character* CharacterOf(const Connection& c);
    bool NameTaken(const std::string& name) const;
    uint16_t AllocateId();
    std::vector<Connection*> InWorldOnMap(int32_t map, const Connection* except);
    std::string RandomHex(size_t digits);

    ServerOptions options_;
    std::optional<Chaos> chaos_;
    AccountStore accounts_;
    LogSink log_;
    Scenario scenario_;
    int login_fd_ = -1, game_fd_ = -1, zone_fd_ = -1;
    int login_port_ = 0, game_port_ = 0, zone_port_ = 0;
    uint32_t next_serial_ = 1;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::map<std::string, AccountData> characters_;
    // Accounts that passed the login server and may log in to the game server once.
    std::set<std::string> game_grants_;
    // Session keys handed out at login; accepted again in place of the password digest.
    std::map<std::string, std::string> session_keys_;
    std::vector<ZoneTicket> zone_tickets_;
    std::set<uint16_t> used_ids_;
    std::set<std::string> merged_accounts_;
    WalkerState walker_;
    // The one party of the run: its members (connection ids, the walker's id for the walker),
    // leader, kind and sharing rule, the invitations waiting for an answer (invitee -> inviter)
    // and the walker's HP while it is a member.
    struct PartyData {
        std::vector<uint16_t> members;
        uint16_t leader = 0;
        uint16_t kind = 1;
        int8_t rule = 0;
        int16_t value = 1;
        std::map<uint16_t, uint16_t> invited;
        int walker_hp = 100;
    };
    PartyData party_;
    uint16_t next_id_ = 1;
};

// The merge road's payloads as the server sends them (MergeServers.cpp): the old servers'
// characters, one character's details (empty for a server or name it does not know) and the
// answer to a choice.
Bytes MergeListPayload();
Bytes MergeDetailsPayload(int32_t server, const std::string& name, int32_t start_map);
Bytes MergeReplyPayload(bool ok);
// The 103 payload of n NPCs standing on a ring around (x, y, z), ids from 10,001 (WorldNpcs.cpp).
Bytes NpcsAppearPayload(int n, bool merchant, float x, float y, float z, bool arena = false);
// A monster's attack on a character (8709): the 28-byte record of the target, the attack motion,
// the mode, the monster's point, the damage and the result (0 hit, 1 miss) (WorldNpcs.cpp).
Bytes NpcAttackPayload(uint16_t target, uint16_t motion, uint16_t mode, float x, float y, float z,
                       int32_t damage, int32_t result);
// The attack result (10) of the character's hit on an NPC (WorldNpcs.cpp).
Bytes NpcHitPayload(uint16_t target, int32_t damage, int32_t skill, float x, float y, float z);
// The own gauges (105) at the given life, the rest as every character has them (OwnRecords.cpp).
Bytes OwnGaugesPayload(uint32_t life);
// The 103 payload of one NPC of the kind at (x, y, z) with hp of its 100 hit points.
Bytes OneNpcAppearPayload(uint16_t id, int16_t kind, float x, float y, float z, int32_t hp);
// The id the chat line "arena" brings the arena keeper in under (Arena.cpp).
constexpr uint16_t kArenaKeeperId = 10960;
// The name check's answer: 1 when the name is free, then the name in 15 bytes (Server.cpp).
Bytes NameCheckReplyPayload(bool ok, const std::string& name);

// Whether the upgrade request's sub-command is the enchant window's.
bool IsEnchant(uint32_t sub);
bool IsCostumeSub(uint32_t sub);
// Whether the object id is a town NPC's (WorldNpcs.cpp).
bool IsTownNpcId(uint16_t id, const ServerOptions& options);

}  // namespace devserver
