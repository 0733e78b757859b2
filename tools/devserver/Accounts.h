// The accounts the development server accepts, read from a small text file.
//
// One account per line: the account name, the MD5 hex of the upper-cased password (what the
// client sends), and optionally the MD5 hex of the second password. '#' starts a comment.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace devserver {

struct Account {
    std::string name;          // upper-cased
    std::string password_md5;  // lower-case hex
    std::string second_md5;    // lower-case hex; empty = no second password
};

class AccountStore {
public:
    bool LoadFile(const std::string& path, std::string* error);
    bool LoadText(std::string_view text, std::string* error);
    // Found without regard to case.
    const Account* Find(std::string_view name) const;
    // Stores a new second password (as its digest) for the rest of the run.
    void SetSecondPassword(std::string_view name, std::string_view plain);
    size_t size() const { return accounts_.size(); }

private:
    std::map<std::string, Account> accounts_;
};

std::string UpperAscii(std::string_view s);
// Compares two hex digests without regard to case, in time independent of where they differ.
bool DigestEquals(std::string_view a, std::string_view b);

}  // namespace devserver
