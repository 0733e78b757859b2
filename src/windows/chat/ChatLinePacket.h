#pragma once
// The chat line as it travels: opcode 8 from the client, opcode 102 from the server, one
// 164-byte payload. A plain line sends only the header, the fields up to the length byte and
// the text; whispers, auto replies and command requests send the whole record.
#include <cstdint>
#include <cstring>

#include "net/CLSock.h"

namespace ChatLine {
constexpr uint16_t kRequestOpcode = 8;
constexpr uint16_t kAnswerOpcode = 102;
constexpr int kPayloadSize = 164;
constexpr int kHeaderSize = 6;
constexpr int kType = 0;
constexpr int kName = 1;
constexpr int kNameSize = 21;
constexpr int kLength = 22;
constexpr int kText = 23;
constexpr int kTextSize = 128;
constexpr int kTextLimit = 127;
constexpr int kMarker = 151;
constexpr int kServerTextNumber = 154;
constexpr int kEventKind = 156;
constexpr int kMapNumber = 160;
// A plain line: header + the bytes up to and including the length byte + the text.
constexpr int kPlainFixedBytes = kHeaderSize + kText;
constexpr int kWholeBytes = kHeaderSize + kPayloadSize;
}  // namespace ChatLine

// The 164-byte record, field by field over its bytes.
struct ChatLinePacket {
    uint8_t payload[ChatLine::kPayloadSize] = {};

    uint8_t Type() const { return payload[ChatLine::kType]; }
    void SetType(uint8_t t) { payload[ChatLine::kType] = t; }
    // The name and the text are read bounded by their fields, whatever the sender put there.
    void Name(char* out, int size) const { Field(ChatLine::kName, ChatLine::kNameSize, out, size); }
    void SetName(const char* name, int most) { Put(ChatLine::kName, ChatLine::kNameSize, name, most); }
    void Text(char* out, int size) const { Field(ChatLine::kText, ChatLine::kTextSize, out, size); }
    // The text cut to most characters; the length byte follows it.
    void SetText(const char* text, int most) {
        Put(ChatLine::kText, ChatLine::kTextSize, text, most);
        payload[ChatLine::kLength] =
            static_cast<uint8_t>(strnlen(reinterpret_cast<const char*>(payload + ChatLine::kText),
                                         ChatLine::kTextSize - 1));
    }
    uint8_t Length() const { return payload[ChatLine::kLength]; }
    int16_t S16(int at) const {
        int16_t v;
        std::memcpy(&v, payload + at, 2);
        return v;
    }
    int32_t S32(int at) const {
        int32_t v;
        std::memcpy(&v, payload + at, 4);
        return v;
    }

    // The request as it goes on the wire (header {0, 8, 164} then the payload) into out
    // (ChatLine::kWholeBytes); returns the byte count to send: the plain count or the whole.
    int Request(uint8_t* out, bool whole) const {
        std::memset(out, 0, ChatLine::kWholeBytes);
        const uint16_t header[3] = {0, ChatLine::kRequestOpcode, ChatLine::kPayloadSize};
        std::memcpy(out, header, sizeof header);
        std::memcpy(out + ChatLine::kHeaderSize, payload, ChatLine::kPayloadSize);
        return whole ? ChatLine::kWholeBytes : ChatLine::kPlainFixedBytes + Length();
    }

private:
    void Field(int at, int fieldSize, char* out, int size) const {
        if (!out || size <= 0)
            return;
        const auto* p = reinterpret_cast<const char*>(payload + at);
        size_t n = strnlen(p, static_cast<size_t>(fieldSize));
        if (n > static_cast<size_t>(size - 1))
            n = static_cast<size_t>(size - 1);
        std::memcpy(out, p, n);
        out[n] = '\0';
    }
    void Put(int at, int fieldSize, const char* s, int most) {
        std::memset(payload + at, 0, static_cast<size_t>(fieldSize));
        if (!s)
            return;
        size_t n = strnlen(s, static_cast<size_t>(fieldSize - 1));
        if (most >= 0 && n > static_cast<size_t>(most))
            n = static_cast<size_t>(most);
        std::memcpy(payload + at, s, n);
    }
};
static_assert(sizeof(ChatLinePacket) == ChatLine::kPayloadSize);
