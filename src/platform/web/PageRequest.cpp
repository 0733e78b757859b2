// The parts of a navigation that need no engine: which addresses pages may open, the form a POST
// travels in and the header lines of a GET.
#include <cctype>
#include <cstdio>

#include "platform/base/HexDigit.h"
#include "platform/web/PageEngine.h"

namespace platform::web {

namespace {

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

// The length of "http://" or "https://" at the start, 0 for any other scheme.
size_t WebSchemeLength(std::string_view a) {
    if (StartsWithNoCase(a, "http://"))
        return 7;
    if (StartsWithNoCase(a, "https://"))
        return 8;
    return 0;
}

// One pass, so decoded output is not decoded again: "a+b%2Bc" gives "a b+c" and "%2541" gives
// "%41".
std::string FormDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && base::HexDigitValue(s[i + 1]) >= 0 &&
                   base::HexDigitValue(s[i + 2]) >= 0) {
            out += static_cast<char>(base::HexDigitValue(s[i + 1]) * 16 +
                                     base::HexDigitValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];  // a lone % stays as it is
        }
    }
    return out;
}

// Text for an attribute value in double quotes.
void AppendAttribute(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            // Line ends and tabs go as character references, since the HTML parser would turn a
            // raw CR or CR LF into a single LF.
            case '\r':
                out += "&#13;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\0':
                break;  // HTML has no way to carry it
            default:
                out += c;
        }
    }
}

bool HasControl(std::string_view s) {
    for (char c : s) {
        // As a signed char, bytes from 0x80 up would be negative and count as control characters;
        // unsigned, they pass.
        auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t') || b == 0x7F)
            return true;
    }
    return false;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

bool IsPageAddress(std::string_view a) {
    const size_t rest = WebSchemeLength(a);
    if (rest == 0 || a.size() == rest || a[rest] == '/')
        return false;
    for (char c : a) {
        auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F)
            return false;
    }
    return true;
}

// Fields are split before decoding, so an encoded & or = stays part of its text:
// "a=1&&b=x%26y%3Dz" gives (a, 1) and (b, x&y=z). Order and repeated names are kept.
std::vector<std::pair<std::string, std::string>> DecodeFormFields(std::string_view data) {
    std::vector<std::pair<std::string, std::string>> out;
    while (!data.empty()) {
        const size_t amp = data.find('&');
        std::string_view field = data.substr(0, amp);
        data = amp == std::string_view::npos ? std::string_view{} : data.substr(amp + 1);
        if (field.empty())
            continue;
        const size_t eq = field.find('=');
        if (eq == std::string_view::npos)
            out.emplace_back(FormDecode(field), std::string{});
        else
            out.emplace_back(FormDecode(field.substr(0, eq)), FormDecode(field.substr(eq + 1)));
    }
    return out;
}

// Load hands the pairs to the request in this order, replacing by name, so the last of two lines
// with the same name wins. Only the first colon splits: "X: a:b" has the value "a:b".
std::vector<std::pair<std::string, std::string>> ParseHeaderLines(std::string_view headers) {
    std::vector<std::pair<std::string, std::string>> out;
    while (!headers.empty()) {
        const size_t nl = headers.find('\n');
        std::string_view line = headers.substr(0, nl);
        headers = nl == std::string_view::npos ? std::string_view{} : headers.substr(nl + 1);
        // Just one CR is taken off; another left in the line is a control character, and the line
        // is dropped below.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view name = Trim(line.substr(0, colon));
        std::string_view value = Trim(line.substr(colon + 1));
        // A space inside the name also drops the line, but an empty value is kept.
        if (name.empty() || HasControl(name) || HasControl(value) ||
            name.find_first_of(" \t") != std::string_view::npos)
            continue;
        out.emplace_back(std::string(name), std::string(value));
    }
    return out;
}

std::string AddressOrigin(std::string_view a) {
    if (!IsPageAddress(a))
        return {};
    const size_t rest = WebSchemeLength(a);
    const size_t end = a.find_first_of("/?#", rest);
    std::string origin(a.substr(0, end == std::string_view::npos ? a.size() : end));
    for (size_t i = 0; i < rest; ++i)
        origin[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(origin[i])));
    return origin + "/";
}

// The address is not checked here; Load tests it with IsPageAddress first. Fields are decoded,
// then escaped as attributes, and the browser encodes them again when it submits.
std::string SelfSubmittingForm(std::string_view address, std::string_view postData) {
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"windows-1252\"></head><body>"
        "<form id=\"f\" method=\"post\" accept-charset=\"windows-1252\" "
        "enctype=\"application/x-www-form-urlencoded\" action=\"";
    AppendAttribute(page, address);
    page += "\">";
    for (const auto& [name, value] : DecodeFormFields(postData)) {
        page += "<input type=\"hidden\" name=\"";
        AppendAttribute(page, name);
        page += "\" value=\"";
        AppendAttribute(page, value);
        page += "\">";
    }
    // The script follows the form, so the form and its inputs are already parsed when submit runs.
    page += "</form><script>document.getElementById(\"f\").submit();</script></body></html>";
    return page;
}

}  // namespace platform::web
