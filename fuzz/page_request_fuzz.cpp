// In-game page requests: the address, the form data and the header lines a page is opened with
// (server text reaches all three), separated by NUL bytes in the input. Each part goes through
// what the browser host does with it before an engine sees it: the address check and its origin,
// the form fields, the header lines and the self-submitting form page. The form page must keep
// every field inside its attribute: one element per field beyond the page's own, whatever the
// field holds, or the target stops.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "platform/web/PageEngine.h"
#include "windows/trade/web/InterWeb.h"

namespace {

namespace web = platform::web;

volatile size_t gSink;

std::string_view NextPart(std::string_view& rest) {
    const size_t cut = rest.find('\0');
    const std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    return part;
}

size_t Elements(const std::string& page) {
    return static_cast<size_t>(std::count(page.begin(), page.end(), '<'));
}

std::vector<uint8_t> Seed(const std::string& address, const std::string& post,
                          const std::string& headers) {
    std::string s = address;
    s += '\0';
    s += post;
    s += '\0';
    s += headers;
    return {s.begin(), s.end()};
}

// The shop's sign-in page with the shop's own header line, a page by its address as the server
// names it, and forms with escapes, empty fields and markup in their values.
std::vector<std::vector<uint8_t>> Seeds() {
    return {
        Seed("http://shop.example.net/game_login/mall_login.qvx", "", kShopPageHeaders),
        Seed("https://Example.NET:8080/event?id=3#top", "", ""),
        Seed("http://example.net/post", "user=hero&item=100%25+off&&flag&x=%zz%4",
             "Content-Type: application/x-www-form-urlencoded\r\nX-A:\tb \r\nbad line\n:x\n"),
        Seed("http://example.net/\"><script>", "a=\"><b>&<c>=&#10;\r\n\t", "Name With Space: v"),
        Seed("javascript:alert(1)", "", ""),
        Seed("file:///etc/passwd", "", ""),
    };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const size_t kPageElements = Elements(web::SelfSubmittingForm("", ""));
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view address = NextPart(rest);
    const std::string_view post = NextPart(rest);
    const std::string_view headers = rest;

    size_t sum = web::IsPageAddress(address) ? 1 : 0;
    sum += web::AddressOrigin(address).size();
    const auto fields = web::DecodeFormFields(post);
    for (const auto& [name, value] : fields)
        sum += name.size() + value.size();
    for (const auto& [name, value] : web::ParseHeaderLines(headers))
        sum += name.size() + value.size();
    const std::string page = web::SelfSubmittingForm(address, post);
    if (Elements(page) != kPageElements + fields.size())
        __builtin_trap();  // a field or the address broke out of its attribute
    gSink = sum + page.size();
    return 0;
}
