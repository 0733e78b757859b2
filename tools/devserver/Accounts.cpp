/*
 * Parses a text of accounts into a map keyed by the upper-cased name and answers lookups from it.
 * Loading from a file reads it whole and hands the text to the parser, which checks each line
 * before storing it. Lookups and password changes upper-case the name they are given in the same
 * way, so they meet the stored keys.
 */
#include "devserver/Accounts.h"

#include <fstream>
#include <sstream>

#include "devserver/Md5.h"

namespace devserver {

std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

static std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Takes hex digits of either case; the loader lowers them afterwards.
static bool IsDigest(std::string_view s) {
    if (s.size() != 32)
        return false;
    for (char c : s) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

bool DigestEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // Differences pile up over the whole length with no early exit, so the time taken doesn't show
    // where the first mismatch lies.
    unsigned diff = 0;
    // Exact: digests are lower-case hex on the wire and in the table (lowered when loaded).
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned>(static_cast<unsigned char>(a[i]) ^
                                      static_cast<unsigned char>(b[i]));
    return diff == 0;
}

bool AccountStore::LoadFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return LoadText(ss.str(), error);
}

bool AccountStore::LoadText(std::string_view text, std::string* error) {
    // Filled aside and moved into place only at the end, so a bad line leaves the accounts loaded
    // before untouched.
    std::map<std::string, Account> loaded;
    std::istringstream in{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream fields(line);
        std::string name, password, second, extra;
        // Blank and comment-only lines end here, yet they still count in the line number of an
        // error.
        if (!(fields >> name))
            continue;
        // A missing field stays empty: an empty password then fails the digest check, while an
        // empty second password is allowed.
        fields >> password >> second >> extra;
        auto fail = [&](const std::string& what) {
            *error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        if (!extra.empty())
            return fail("too many fields");
        if (name.size() > 30)
            return fail("account name longer than 30 characters");
        if (!IsDigest(password))
            return fail("password is not 32 hexadecimal digits");
        if (!second.empty() && !IsDigest(second)) {
            return fail("second password is not 32 hexadecimal digits");
        }
        Account a{UpperAscii(name), LowerAscii(password), LowerAscii(second)};
        // The key is the upper-cased name, so "Bob" and "BOB" clash.
        if (!loaded.emplace(a.name, a).second)
            return fail("account listed twice");
    }
    accounts_ = std::move(loaded);
    return true;
}

// Null for an unknown name. The pointer leads into the map, so a later successful load invalidates
// it.
const Account* AccountStore::Find(std::string_view name) const {
    auto it = accounts_.find(UpperAscii(name));
    return it == accounts_.end() ? nullptr : &it->second;
}

// An unknown name is silently ignored, and the account file isn't rewritten.
void AccountStore::SetSecondPassword(std::string_view name, std::string_view plain) {
    auto it = accounts_.find(UpperAscii(name));
    if (it != accounts_.end())
        it->second.second_md5 = Md5Hex(plain);
}

}  // namespace devserver
