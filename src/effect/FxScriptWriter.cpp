/*
 * Collects script lines as text and joins them into one string in the order they were added,
 * without checking keywords or values.
 */
#include "effect/FxScriptWriter.h"

#include <charconv>

FxScriptFields& FxScriptFields::Add(std::string keyword, std::initializer_list<float> numbers) {
    Line line{std::move(keyword), {}};
    for (float v : numbers)
        line.values.push_back(FxNumber(v));
    lines.push_back(std::move(line));
    return *this;
}

FxScriptFields& FxScriptFields::AddWords(std::string keyword,
                                         std::initializer_list<std::string> words) {
    lines.push_back(Line{std::move(keyword), std::vector<std::string>(words)});
    return *this;
}

std::string FxNumber(float value) {
    char text[32];
    // Without a precision, to_chars gives the shortest text that reads back as the same float. It
    // writes no NUL, so the string's length comes from result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string WriteFxScript(const FxScriptFields& fields, const std::string& lineEnd) {
    std::string out = fields.header + lineEnd + "BEGIN" + lineEnd;
    for (const FxScriptFields::Line& line : fields.lines) {
        out += line.keyword;
        for (const std::string& v : line.values)
            out += " " + v;
        out += lineEnd;
    }
    if (fields.end)
        out += "END" + lineEnd;
    return out;
}
