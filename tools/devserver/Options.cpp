/*
 * Turns the program's argument list into a CommandLine and holds the help text. ParseArguments
 * walks the list once from left to right: switches without a value are tried first, and whatever
 * is left takes the following argument as its value. Numbers go through ParseNumber, which checks
 * form and range before the caller narrows them to a field's type. The first bad argument ends the
 * walk with a message in *error, and what earlier arguments wrote to *out stays there, so the
 * result counts only when the return value is true.
 */
#include "devserver/Options.h"

#include <cerrno>
#include <cstdlib>

#include "devserver/BadRoads.h"

namespace devserver {
namespace {

// Takes a whole decimal number between min and max, both included, and leaves *out alone on
// failure. strtol skips leading blanks and reads a sign, so " 7" and "+7" pass, while "7 " and
// "0x10" fail on the character left over.
bool ParseNumber(const std::string& s, long min, long max, long* out) {
    // strtol would turn an empty string into 0 with end already on the terminator, so without this
    // test an empty value would pass as 0.
    if (s.empty())
        return false;
    // strtol sets errno on overflow but does not clear it on success; a value left by an earlier
    // call would make a good number fail below.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // Three failures meet here: overflow (errno), leftover text, and the range. Text without
    // digits needs no test of its own: for "abc" end stays on the 'a', which is not the
    // terminator.
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    *out = v;
    return true;
}

}  // namespace

// One string literal joined from adjacent pieces, so the caller has nothing to free. The defaults
// named in it are copies: ParseArguments sets none, they come from the initial values of the
// option fields and have to be changed in both places. A new option likewise needs a line here and
// a branch there.
const char* UsageText() {
    return "usage: devserver [options]\n"
           "  --login-port N    login server port (default 24100; 0 = chosen by the system)\n"
           "  --game-port N     game server port (default 24101; 0 = chosen by the system)\n"
           "  --zone-port N     also run a second game server for zone moves (0 = chosen)\n"
           "  --accounts FILE   account file (default: accounts.txt beside the program)\n"
           "  --scenario FILE   run a scenario script for tests\n"
           "  --log FILE        write the message log to FILE instead of standard output\n"
           "  --server-id N     server id in the game login reply (default 1)\n"
           "  --map N           map of new characters (default 101)\n"
           "  --time N          time of day sent after loading (0..65535, default 10800)\n"
           "  --weather N       weather byte sent with it (0 unchanged, 1 snow, 2 clear)\n"
           "  --npcs N          NPCs around a character entering the world (default 5)\n"
           "  --npc-attack-ms N a monster within 30 units attacks every N ms (default 0, off)\n"
           "  --npc-step-ms N   every N ms one NPC's turn to step comes (default 3000, 0 never)\n"
           "  --pet KIND        the entering character has its pet of body kind 1..4 out\n"
           "  --npc-damage N    what the character's attack takes off a monster (default 40)\n"
           "  --seed-characters  the TEST account starts with two dressed characters\n"
           "  --merge           accounts first go through the server-merge screen\n"
           "  --walker          one scripted other player walking a square near the spawn\n"
           "  --walker-step-ms N  milliseconds between the walker's moves (default 3000)\n"
           "  --messenger-port N  also run the messenger server (0 = chosen by the system)\n"
           "  --level N         the characters' level (default 12; the messenger needs 20)\n"
           "  --walker-shoots-back  the walker answers the first hit once, damage 7\n"
           "  --walker-shop     the walker keeps a personal shop with two demo items\n"
           "  --autoplay-fight  the second auto-play start grants the auto-play potion; a start\n"
           "                    with it in the bag brings a monster that strikes back\n"
           "  --merchant        the town's third NPC (the merchant) beside the spawn, and the\n"
           "                    character's money at 5,000,000 and guild rank 6 (master)\n"
           "  --blood-battle    the chat line \"blood battle\" brings the blood-battle herald\n"
           "                    (NPC 6) and grade 3: today's schedule, the entry, its question\n"
           "                    and the countdown; the server list's type 3\n"
           "  --arena           the arena keeper (NPC 5) beside the spawn: the arena war's entry,\n"
           "                    offer, champion, countdown, members and end on map 25900\n"
           "  --partner         a second scripted player, Suri, who takes couple and bond offers\n"
           "  --invitation      a guest's request for a wedding invitation's hall is taken\n"
           "  --war-demo        the demo wars after the entry (the force war on map 801)\n"
           "  --war-gates       with --war-demo, the guild war's gate NPCs on map 7001\n"
           "  --quest-item      once the client is ready, a herb for demo quest 1 on the\n"
           "                    quest-item page (130) and its quest notice (324 kind 2)\n"
           "  --bad-road NAME   a road that goes wrong on the server's side: the world entry\n"
           "                    (close-on-entry, truncated-entry) or the login\n"
           "                    (login-close-after-first, login-silent)\n"
           "  --chaos SEED      a lying server: once the world has loaded, a seeded share of the\n"
           "                    game packets is cut, given a wrong size word, flipped, repeated,\n"
           "                    held back or dropped; item-use and purchase answers (59, 147)\n"
           "                    turn into other refusals on their turns; the monsters attack\n"
           "                    (every 4000 ms unless --npc-attack-ms says otherwise) and their\n"
           "                    attacks and moves (8709, 116) come short or with broken floats\n"
           "                    on their turns\n"
           "  --chaos-share N   the percent of game packets --chaos mutates (default 5)\n"
           "  --soak            a long session: once the client is ready on its map, NPCs, a player\n"
           "                    and its pet, ground items and effects come and go in a fixed cycle,\n"
           "                    and items move between the bag, the equipment, the warehouse\n"
           "                    and a trade\n"
           "  --soak-step-ms N  milliseconds between the cycle's steps (default 200)\n"
           "  --soak-step-on emote  no clock: one step of the cycle for each emote the player\n"
           "                    makes (a scripted client's own pace)\n"
           "  --help, -h        this text\n";
}

// Expects the arguments without the program's own name, which would be refused as an unknown
// option. Fields whose option is absent keep the value they came in with, and when a valued option
// is repeated the last one wins.
bool ParseArguments(const std::vector<std::string>& args, CommandLine* out, std::string* error) {
    // The index also moves inside the body, when an option takes its value.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help does not end the walk: a bad argument after it still makes the call return false,
        // with help already set.
        if (a == "--help" || a == "-h") {
            out->help = true;
            continue;
        }
        if (a == "--seed-characters") {
            out->server.seed_characters = true;
            continue;
        }
        if (a == "--merge") {
            // The game login must not send the client straight to character select.
            out->server.merge = true;
            // Only the id 1 is replaced, judged as it stands at this point of the walk: with
            // `--server-id 7 --merge` the 7 stays, while an id still at 1 becomes 2.
            if (out->server.server_id == 1)
                out->server.server_id = 2;
            continue;
        }
        if (a == "--walker") {
            out->server.walker = true;
            continue;
        }
        if (a == "--war-demo") {
            out->server.war_demo = true;
            continue;
        }
        // Recorded on its own; whether --war-demo was given as well is not checked here.
        if (a == "--war-gates") {
            out->server.war_gates = true;
            continue;
        }
        if (a == "--invitation") {
            out->server.invitation = true;
            continue;
        }
        if (a == "--partner") {
            out->server.partner = true;
            continue;
        }
        if (a == "--soak") {
            out->server.soak = true;
            continue;
        }
        if (a == "--walker-shoots-back") {
            out->server.walker_shoots_back = true;
            continue;
        }
        if (a == "--autoplay-fight") {
            out->server.autoplay_fight = true;
            continue;
        }
        if (a == "--walker-shop") {
            out->server.walker_shop = true;
            continue;
        }
        if (a == "--quest-item") {
            out->server.quest_item = true;
            continue;
        }
        if (a == "--merchant") {
            out->server.merchant = true;
            continue;
        }
        if (a == "--blood-battle") {
            out->server.blood_battle = true;
            continue;
        }
        if (a == "--arena") {
            out->server.arena = true;
            continue;
        }
        // From here on an option needs a value, so a switch without one has to be handled above
        // this test; below it, it would swallow the next argument. An unknown last argument and a
        // known option lacking its value look the same here, hence the double wording of the
        // message.
        if (i + 1 >= args.size()) {
            *error = "unknown option or missing value: " + a;
            return false;
        }
        // Stepping past the value keeps the loop from reading it as an option. It is taken as it
        // stands, even with leading dashes: `--log --walker` names a log file "--walker" and
        // starts no walker.
        const std::string& v = args[++i];
        long n = 0;
        // Shared by the four port options. It writes the error message itself, so its callers just
        // return false. 0 is a valid value, with which the system picks the port.
        auto port = [&](int* field) {
            if (!ParseNumber(v, 0, 65535, &n)) {
                *error = a + ": not a port: " + v;
                return false;
            }
            *field = static_cast<int>(n);
            return true;
        };
        if (a == "--login-port") {
            if (!port(&out->server.login_port))
                return false;
        } else if (a == "--game-port") {
            if (!port(&out->server.game_port))
                return false;
        } else if (a == "--zone-port") {
            if (!port(&out->server.zone_port))
                return false;
        } else if (a == "--messenger-port") {
            // This port lies in CommandLine, not in the server options. Its initial -1 means no
            // messenger server, and since negative numbers are refused, giving the option turns
            // the server on, also with 0.
            if (!port(&out->messenger_port))
                return false;
        } else if (a == "--level") {
            // The bounds keep the cast to uint8_t exact; 256 would otherwise wrap to 0.
            if (!ParseNumber(v, 1, 255, &n)) {
                *error = "--level: not a number from 1 to 255: " + v;
                return false;
            }
            out->server.level = static_cast<uint8_t>(n);
        } else if (a == "--chaos") {
            // The upper bound is the largest 31-bit number, which fits a long even on platforms
            // where long has 32 bits.
            if (!ParseNumber(v, 0, 2147483647L, &n)) {
                *error = "--chaos: not a seed from 0 to 2147483647: " + v;
                return false;
            }
            // A flag of its own is needed because 0 is a valid seed and can't stand for "off".
            out->server.chaos = true;
            out->server.chaos_seed = static_cast<uint64_t>(n);
        } else if (a == "--chaos-share") {
            // Stores the share without turning the mutations on; that takes --chaos, before or
            // after it.
            if (!ParseNumber(v, 0, 100, &n)) {
                *error = "--chaos-share: not a percent from 0 to 100: " + v;
                return false;
            }
            out->server.chaos_share = static_cast<int>(n);
        } else if (a == "--accounts") {
            // File names are stored unopened, so a wrong path does not show during parsing. An
            // empty value equals leaving the option out, as the empty string stands for the
            // default in CommandLine.
            out->accounts = v;
        } else if (a == "--scenario") {
            out->scenario = v;
        } else if (a == "--bad-road") {
            std::string text;
            // Called here to check the name: the scenario text it yields is dropped and just the
            // name is kept. The message takes its list from BadRoadNames, so new names need no
            // change here.
            if (!BadRoadScenario(v, &text)) {
                *error = "--bad-road: not one of " + std::string(BadRoadNames()) + ": " + v;
                return false;
            }
            out->bad_road = v;
        } else if (a == "--log") {
            out->log = v;
        } else if (a == "--server-id") {
            if (!ParseNumber(v, 0, 0x7FFFFFFF, &n)) {
                *error = "--server-id: not a number: " + v;
                return false;
            }
            out->server.server_id = static_cast<uint32_t>(n);
        } else if (a == "--map") {
            if (!ParseNumber(v, 0, 0x7FFFFFFF, &n)) {
                *error = "--map: not a number: " + v;
                return false;
            }
            out->server.start_map = static_cast<int32_t>(n);
        } else if (a == "--time") {
            // The range is that of uint16_t, so the cast loses nothing.
            if (!ParseNumber(v, 0, 65535, &n)) {
                *error = "--time: not a number from 0 to 65535: " + v;
                return false;
            }
            out->server.time_of_day = static_cast<uint16_t>(n);
        } else if (a == "--weather") {
            // Any byte value passes, not just the 0, 1 and 2 of the help text.
            if (!ParseNumber(v, 0, 255, &n)) {
                *error = "--weather: not a number from 0 to 255: " + v;
                return false;
            }
            out->server.weather = static_cast<uint8_t>(n);
        } else if (a == "--soak-step-on") {
            // Another word is an error rather than being ignored, so a typing slip can't leave the
            // cycle running on its clock unnoticed.
            if (v != "emote") {
                *error = "--soak-step-on: only \"emote\" paces the cycle: " + v;
                return false;
            }
            out->server.soak_step_on_emote = true;
        } else if (a == "--soak-step-ms") {
            // Unlike the NPC intervals below, 0 is refused: the cycle's clock has a shortest step
            // of 10 ms.
            if (!ParseNumber(v, 10, 600000, &n)) {
                *error = "--soak-step-ms: not a number from 10 to 600000: " + v;
                return false;
            }
            out->server.soak_step_ms = static_cast<int>(n);
        } else if (a == "--walker-step-ms") {
            if (!ParseNumber(v, 100, 600000, &n)) {
                *error = "--walker-step-ms: not a number from 100 to 600000: " + v;
                return false;
            }
            out->server.walker_step_ms = static_cast<int>(n);
        } else if (a == "--npcs") {
            if (!ParseNumber(v, 0, 200, &n)) {
                *error = "--npcs: not a number from 0 to 200: " + v;
                return false;
            }
            out->server.npcs = static_cast<int>(n);
        } else if (a == "--npc-attack-ms") {
            // The range starts at 0 because 0 is the value for off.
            if (!ParseNumber(v, 0, 600000, &n)) {
                *error = "--npc-attack-ms: not a number from 0 to 600000: " + v;
                return false;
            }
            out->server.npc_attack_ms = static_cast<int>(n);
        } else if (a == "--npc-step-ms") {
            if (!ParseNumber(v, 0, 600000, &n)) {
                *error = "--npc-step-ms: not a number from 0 to 600000: " + v;
                return false;
            }
            out->server.npc_step_ms = static_cast<int>(n);
        } else if (a == "--pet") {
            // 0 is accepted besides the kinds 1 to 4 of the help text.
            if (!ParseNumber(v, 0, 4, &n)) {
                *error = "--pet: not a number from 0 to 4: " + v;
                return false;
            }
            out->server.pet_kind = static_cast<int>(n);
        } else if (a == "--npc-damage") {
            if (!ParseNumber(v, 0, 100, &n)) {
                *error = "--npc-damage: not a number from 0 to 100: " + v;
                return false;
            }
            out->server.npc_damage = static_cast<int>(n);
        } else {
            *error = "unknown option: " + a;
            return false;
        }
    }
    return true;
}

}  // namespace devserver
