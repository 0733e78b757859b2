/*
 * Loads the quest file into one process-wide list of records. LoadQuestTable checks the plain
 * header, turns the payload into text through the decode table, and lets ReadQuest and ReadStep
 * pull numbers and texts from it in a fixed order, so one failed read ends the load.
 * BuildQuestDecodeTable has to run first, because until then the table maps each byte to 0. A
 * change counter lets derived data notice that the list may have changed.
 */
#include "framework/QuestTable.h"

#include <cstring>
#include <string_view>

#include "framework/DataContract.h"
#include "framework/Log.h"
#include "platform/fs/FileSystem.h"

namespace {

uint64_t g_changes = 0;  // see QuestListChanges

std::vector<QuestRecord>& List() {
    static std::vector<QuestRecord> list;
    return list;
}

uint8_t g_decode[256];

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The decoded payload read as a stream of white-space separated tokens and raw texts. Every
// read is bounded by the payload; a malformed number or a text past the end fails the load.
class QuestStream {
public:
    explicit QuestStream(std::string_view text) : s_(text) {}

    // Stops on the white space behind the token without consuming it, which Text and the header's
    // Position rely on. A token longer than maxLen is cut and its rest left for the next read. out
    // points into the text and lives no longer than it.
    bool Token(std::string_view& out, size_t maxLen = 4096) {
        while (p_ < s_.size() && IsSpace(s_[p_]))
            ++p_;
        size_t b = p_;
        while (p_ < s_.size() && !IsSpace(s_[p_]) && p_ - b < maxLen)
            ++p_;
        out = s_.substr(b, p_ - b);
        return !out.empty();
    }

    bool Signed(int64_t& v) {
        std::string_view t;
        return Token(t) && ParseSigned(t, v);
    }
    bool Unsigned(uint32_t& v) {
        int64_t w;
        if (!Signed(w) || w < -0xFFFFFFFFll || w > 0xFFFFFFFFll)
            return false;
        v = static_cast<uint32_t>(w);  // as the stream reads "-1" into an unsigned
        return true;
    }
    bool Int(int32_t& v) {
        int64_t w;
        if (!Signed(w) || w < INT32_MIN || w > INT32_MAX)
            return false;
        v = static_cast<int32_t>(w);
        return true;
    }
    // A token of at most 63 characters converted by its leading digits.
    bool LeadingDigits64(int64_t& v) {
        std::string_view t;
        if (!Token(t, 63))
            return false;
        if (p_ < s_.size() && !IsSpace(s_[p_]))
            return false;  // longer than 63 characters
        // Conversion stops at the first non-digit: "12ab" gives 12, "-7x" gives -7, and a token
        // without leading digits gives 0 instead of failing.
        size_t i = 0;
        bool neg = false;
        if (i < t.size() && (t[i] == '-' || t[i] == '+'))
            neg = t[i++] == '-';
        uint64_t acc = 0;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
            acc = acc * 10 + static_cast<unsigned>(t[i] - '0');
        v = neg ? -static_cast<int64_t>(acc) : static_cast<int64_t>(acc);
        return true;
    }

    // A decimal length L and, when L is not 0, one blank and L raw bytes; the text keeps at
    // most 4,095 bytes, up to its first NUL.
    bool Text(std::string& out) {
        uint32_t len;
        out.clear();
        if (!Unsigned(len))
            return false;
        if (len == 0)
            return true;
        // Exactly one blank is skipped, as the text itself may begin with white space.
        if (p_ >= s_.size() || s_[p_] != ' ')
            return false;
        ++p_;
        // Compared with what is left, so a huge length cannot overflow p_ + len.
        if (len > s_.size() - p_)
            return false;
        std::string_view raw = s_.substr(p_, len);
        // Moves past the whole stored text before it is cut to the buffer size, so that the next
        // read starts in the right place.
        p_ += len;
        if (raw.size() > kQuestTextBufferSize - 1)
            raw = raw.substr(0, kQuestTextBufferSize - 1);
        size_t nul = raw.find('\0');
        out.assign(raw.substr(0, nul));
        return true;
    }

    size_t Position() const { return p_; }

private:
    static bool ParseSigned(std::string_view t, int64_t& v) {
        size_t i = 0;
        bool neg = false;
        if (i < t.size() && (t[i] == '-' || t[i] == '+'))
            neg = t[i++] == '-';
        // A lone sign fails. Nineteen digits at most keep acc from wrapping, since
        // 9999999999999999999 still fits 64 unsigned bits.
        if (i == t.size() || t.size() - i > 19)
            return false;
        uint64_t acc = 0;
        for (; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            acc = acc * 10 + static_cast<unsigned>(t[i] - '0');
        }
        // The negative range reaches one further: 9223372036854775808 passes only with a minus
        // sign, and subtracting it from 0 unsigned avoids overflowing a signed negation.
        if (acc > static_cast<uint64_t>(INT64_MAX) + (neg ? 1 : 0))
            return false;
        v = neg ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
        return true;
    }

    std::string_view s_;
    size_t p_ = 0;
};

bool ReadStep(QuestStream& in, QuestStep& st) {
    uint32_t count;
    if (!in.LeadingDigits64(st.id) || !in.Signed(st.value) || !in.Unsigned(st.code))
        return false;
    if (!in.Int(st.slotA) || !in.Int(st.slotB))
        return false;
    // The cast covers both ends: -1 becomes 4294967295 and fails just as 512 does.
    if (static_cast<uint32_t>(st.slotA) > kQuestSlotMax)
        return false;
    if (st.slotB < 0 || st.slotB > kQuestSlotMax)
        return false;
    if (!in.Unsigned(count))
        return false;
    // Entries are added as they parse, with no reserve from count, so an inflated count fails at
    // the end of the payload and not in a huge allocation.
    for (uint32_t e = 0; e < count; ++e) {
        QuestStepEntry en;
        if (!in.LeadingDigits64(en.id) || !in.Signed(en.value) || !in.Unsigned(en.code) ||
            !in.Int(en.slot) || !in.Int(en.extra))
            return false;
        if (static_cast<uint32_t>(en.slot) > kQuestSlotMax)
            return false;
        st.entries.push_back(en);
    }
    for (auto& t : st.textsA)
        if (!in.Text(t))
            return false;
    for (auto& t : st.textsB)
        if (!in.Text(t))
            return false;
    return in.Text(st.textC);
}

bool ReadQuest(QuestStream& in, QuestRecord& q) {
    if (!in.Unsigned(q.id) || !in.Text(q.name))
        return false;
    static constexpr int kSlotOfStreamNumber[8] = {0, 1, 2, 3, 4, 6, 5, 7};
    for (int i = 0; i < 8; ++i) {
        int64_t v;
        if (!in.Signed(v))
            return false;
        // Keeps the low byte without a range check: 256 becomes 0 and -1 becomes 255.
        q.values[kSlotOfStreamNumber[i]] = static_cast<uint8_t>(v);
    }
    if (!in.Text(q.text2) || !in.Text(q.text3) || !in.Text(q.text4) || !in.Text(q.text5))
        return false;
    for (char& c : q.text5)
        if (c == '\r')
            c = ' ';
    uint32_t count;
    if (!in.Unsigned(count))
        return false;
    for (uint32_t r = 0; r < count; ++r) {
        QuestReward rw;
        if (!in.LeadingDigits64(rw.id) || !in.Signed(rw.value))
            return false;
        q.rewards.push_back(rw);
    }
    if (!in.Unsigned(count))
        return false;
    for (uint32_t s = 0; s < count; ++s) {
        QuestStep st;
        if (!ReadStep(in, st))
            return false;
        q.steps.push_back(std::move(st));
    }
    return true;
}

}  // namespace

// The counter rises at the call, not at the write, so a caller has to fetch the reference again
// for each round of changes instead of keeping it.
std::vector<QuestRecord>& QuestList() {
    ++g_changes;
    return List();
}
const std::vector<QuestRecord>& QuestRecords() {
    return List();
}
uint64_t QuestListChanges() {
    return g_changes;
}
void ResetQuestList() {
    ++g_changes;
    List().clear();
}

const uint8_t* QuestDecodeTable() {
    return g_decode;
}
void BuildQuestDecodeTable() {
    for (int b = 0; b < 256; ++b)
        g_decode[b] = datacontract::QuestDecodeByte(static_cast<uint8_t>(b));
}

bool LoadQuestTable(const char* fileName) {
    platform::fs::TextReader reader;
    if (!fileName || !reader.Open(fileName))
        return false;
    const int64_t size = platform::fs::FileSize(fileName);
    const std::string& text = reader.Text();

    // Header: two words and the count, white-space separated.
    QuestStream header(text);
    std::string_view word1, word2;
    if (!header.Token(word1) || !header.Token(word2))
        return false;
    if (word2 != datacontract::kQuestFileStamp)
        return false;
    uint32_t count = 0;
    if (!header.Unsigned(count))
        return false;
    // The payload starts right behind the count: the separator byte, then the stored bytes.
    const size_t pos = header.Position();
    // Without a payload only a count of 0 succeeds. Returns up to here leave the list and the
    // counter untouched.
    if (size < datacontract::kQuestHeaderBytes + 1)
        return count == 0;
    const size_t payload = static_cast<size_t>(size - datacontract::kQuestHeaderBytes);
    // buffer[0] receives the separator, so decoding starts at buffer[1] and its last step reads
    // buffer[payload], which the padding provides as 0.
    std::vector<uint8_t> buffer(payload + 2, 0);
    for (size_t i = 0; i < payload && pos + i < text.size(); ++i)
        buffer[i] = static_cast<uint8_t>(text[pos + i]);
    const uint8_t* decode = QuestDecodeTable();
    std::string decoded(payload, '\0');
    for (size_t i = 0; i < payload; ++i)
        decoded[i] = static_cast<char>(decode[buffer[i + 1]]);

    QuestStream in(decoded);
    ++g_changes;
    List().clear();
    for (uint32_t n = 0; n < count; ++n) {
        QuestRecord q;
        if (!ReadQuest(in, q)) {
            LogLine("TRq.cfg: quest %u of %u is malformed", n + 1, count);
            return false;
        }
        // A quest without steps is still parsed to move the stream on, but is not stored, so the
        // list may be shorter than count after a successful load.
        if (!q.steps.empty())
            List().push_back(std::move(q));
    }
    return true;
}
