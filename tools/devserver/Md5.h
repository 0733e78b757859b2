// MD5 (RFC 1321), used to keep second passwords as digests rather than in the clear.
#pragma once

#include <string>
#include <string_view>

namespace devserver {

// The digest of the bytes as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view data);

}  // namespace devserver
