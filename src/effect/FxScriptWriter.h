#pragma once
// Writes effect scripts from field values: the one writer of ".fx" files, shared by the data
// tool's demo install, the tests and the fuzz seeds. Each kind's keywords are added as lines;
// numbers are written in their shortest exact form, the same in every locale.
#include <initializer_list>
#include <string>
#include <vector>

struct FxScriptFields {
    struct Line {
        std::string keyword;
        std::vector<std::string> values;
    };
    std::string header;  // "SPRITE:", "PARTICLE_VERTEX:", "PARTICLE:"
    std::vector<Line> lines;
    bool end = true;     // false leaves "END" out

    FxScriptFields& Add(std::string keyword, std::initializer_list<float> numbers);
    FxScriptFields& AddWords(std::string keyword, std::initializer_list<std::string> words);
};

// The number as the scripts write it ("0.5", "-2", "1e+20").
std::string FxNumber(float value);

// The file's text: header, "BEGIN", one line per entry (keyword and values separated by one
// blank), "END"; every line ends with lineEnd.
std::string WriteFxScript(const FxScriptFields& fields, const std::string& lineEnd = "\n");
