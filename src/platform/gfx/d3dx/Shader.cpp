/*
 * Turns a shader source file into a small token stream that identifies the file rather than
 * containing compiled instructions. The file is read whole, its leading version is parsed, and a
 * buffer is built from the version, a comment token with the bare file name, and an end token.
 * Success also passes that name to SetShaderName; failure leaves the shader output null.
 */
#include "platform/gfx/d3dx/Shader.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/fs/FileSystem.h"
#include "platform/gfx/d3dx/TextureFiles.h"

namespace platform::gfx {

namespace {

constexpr DWORD kNameTag = 0x454D414Eu;  // "NAME"
constexpr DWORD kEndToken = 0x0000FFFFu;

// The buffer starts with one reference, which passes to the caller.
ID3DXBuffer* MakeBuffer(const void* data, size_t size) {
    auto* b = new ID3DXBuffer(size);
    if (size)
        std::memcpy(b->GetBufferPointer(), data, size);
    return b;
}

void SetErrors(ID3DXBuffer** errors, const std::string& text) {
    // The extra byte copies the terminating zero, so the buffer can be read as a C string.
    if (errors)
        *errors = MakeBuffer(text.c_str(), text.size() + 1);
}

// The version token of the first instruction: "vs.1.1", "vs_1_1", "ps.1.4"...
bool VersionToken(std::string_view text, DWORD* token) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (text.substr(i, 2) == "//" || c == ';' || c == '#') {
            // Stops at the newline, which the next round skips as white space.
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (text.substr(i, 2) == "/*") {
            size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
        } else {
            break;
        }
    }
    std::string_view v = text.substr(i, 6);
    // The length test comes first because the later tests index up to v[5]. Both separators must
    // agree: "vs.1.1" and "vs_1_1" pass, "vs.1_1" does not.
    if (v.size() < 6 || (v[2] != '.' && v[2] != '_') || v[4] != v[2])
        return false;
    char kind = char(std::tolower(static_cast<unsigned char>(v[0])));
    if ((kind != 'v' && kind != 'p') || std::tolower(static_cast<unsigned char>(v[1])) != 's' ||
        !std::isdigit(static_cast<unsigned char>(v[3])) ||
        !std::isdigit(static_cast<unsigned char>(v[5]))) {
        return false;
    }
    // Major goes in the second byte and minor in the lowest: "vs.1.1" gives 0xFFFE0101 and
    // "ps.1.4" gives 0xFFFF0104.
    DWORD major = DWORD(v[3] - '0'), minor = DWORD(v[5] - '0');
    *token = (kind == 'v' ? 0xFFFE0000u : 0xFFFF0000u) | (major << 8) | minor;
    return true;
}

HRESULT Assemble(std::string_view text, const std::string& name, ID3DXBuffer** shader,
                 ID3DXBuffer** errors) {
    DWORD version = 0;
    if (!VersionToken(text, &version)) {
        SetErrors(errors, (name.empty() ? std::string("(memory)") : name) +
                              "(1): error X5000: missing shader version");
        return D3DXERR_INVALIDDATA;
    }
    // Version, a comment token holding the name, the end token.
    size_t nameWords = (name.size() + 4) / 4;
    std::vector<DWORD> tokens;
    tokens.push_back(version);
    // The upper half counts the words that follow: the tag and the name. A 7-character name takes
    // (7 + 4) / 4 = 2 words, so the token is 0x0003FFFE; an 8-character name takes 3, which always
    // leaves room for a zero byte.
    tokens.push_back(DWORD((1 + nameWords) << 16) | 0xFFFEu);
    tokens.push_back(kNameTag);
    size_t at = tokens.size();
    tokens.resize(at + nameWords, 0);
    std::memcpy(&tokens[at], name.data(), name.size());
    tokens.push_back(kEndToken);
    *shader = MakeBuffer(tokens.data(), tokens.size() * sizeof(DWORD));
    SetShaderName(name.c_str());
    return D3D_OK;
}

}  // namespace

uint32_t ID3DXBuffer::Release() {
    uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT D3DXAssembleShaderFromFileA(const char* file, const void*, void*, DWORD,
                                    ID3DXBuffer** shader, ID3DXBuffer** errors) {
    // Cleared before the other checks, so a missing file leaves errors null rather than stale.
    if (errors)
        *errors = nullptr;
    if (!file || !shader)
        return D3DERR_INVALIDCALL;
    *shader = nullptr;
    std::vector<uint8_t> bytes;
    if (!fs::ReadWholeFile(file, bytes))
        return D3DXERR_INVALIDDATA;
    std::string_view path(file);
    size_t slash = path.find_last_of("\\/");
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    return Assemble(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    name, shader, errors);
}

}  // namespace platform::gfx
