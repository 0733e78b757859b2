#include "framework/MD5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MD5, Rfc1321SuiteAndPaddingBoundaries) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},  // one block with the length
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},  // the length needs a second
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},  // a whole block, then padding
        // Whole blocks straight from the text, and one byte short of a last one.
        {std::string(127, 'a'), "020406e1d05cdc2aa287641f7ae2cc39"},
        {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
        {std::string(192, 'a'), "234c07907df5019d5f40f03936939bce"},
    };
    for (const Case& c : cases) {
        CMD5* md5 = new CMD5();
        const char* hex = md5->MD5HexDigest(c.text.c_str());
        delete md5;
        EXPECT_STREQ(hex, c.digest) << c.text.size();
        EXPECT_EQ(hex, MD5HexText());  // the one shared buffer, which the login copies at once
        EXPECT_EQ(std::string(hex).size(), 32u);
    }
}

TEST(MD5, UpdatesInPiecesEqualOneUpdate) {
    const std::string text(200, 'q');
    uint8_t whole[16], pieces[16];
    MD5Context ctx;
    CMD5::Init(&ctx);
    CMD5::Update(&ctx, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    CMD5::Final(whole, &ctx);
    CMD5::Init(&ctx);
    for (size_t at = 0, step = 1; at < text.size(); at += step, step = step * 2 + 1)
        CMD5::Update(&ctx, reinterpret_cast<const uint8_t*>(text.data()) + at,
                     std::min(step, text.size() - at));
    CMD5::Final(pieces, &ctx);
    EXPECT_EQ(0, memcmp(whole, pieces, 16));
    EXPECT_EQ(ctx.state[0], 0u);  // zeroed after the final step
}

}  // namespace
