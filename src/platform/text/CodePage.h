#pragma once
// Code pages. Game texts are bytes of code page 1258 (Vietnamese) and are converted by our own
// one-byte-to-one-UTF-16-unit table, so byte counts survive the round trip; code page 949
// (Korean developer texts) goes through iconv; UTF-8 is what the font and the window system use.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::text {

constexpr unsigned CP_ACP = 0;  // the client's active code page: 1258
constexpr unsigned CP_949 = 949;
constexpr unsigned CP_1258 = 1258;
constexpr unsigned CP_UTF8 = 65001;

// MultiByteToWideChar and WideCharToMultiByte as the game calls them: srcLen -1 means up to and
// including the terminating NUL; dstLen 0 asks for the needed count; the result is the count
// written (or needed), 0 on failure (a destination too small or an unknown code page).
// Characters that code page 1258 cannot hold become '?'.
int MultiByteToWideChar(unsigned codePage, const char* src, int srcLen, char16_t* dst, int dstLen);
int WideCharToMultiByte(unsigned codePage, const char16_t* src, int srcLen, char* dst, int dstLen);

std::u16string Cp1258ToUtf16(std::string_view bytes);
std::string Utf16ToCp1258(std::u16string_view text);
std::string Cp1258ToUtf8(std::string_view bytes);
std::string Utf8ToCp1258(std::string_view text);

// For text from the user (IME results, the clipboard): a precomposed letter the code page has no
// byte for becomes its base letter and a combining tone mark, the form the code page holds it in
// ("\u1EBF" e with circumflex and acute gives 0xEA 0xEC). Everything else as Utf16ToCp1258.
std::string Utf16ToCp1258Decomposed(std::u16string_view text);
std::string Utf8ToCp1258Decomposed(std::string_view text);

std::string Cp949ToUtf8(std::string_view bytes);
std::string Utf8ToCp949(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// True when the bytes are well-formed UTF-8 (the empty text and plain ASCII included).
bool IsValidUtf8(std::string_view text);

}  // namespace platform::text
