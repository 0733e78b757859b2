#include "platform/base/SecretDescriptor.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::base {

bool ReadSecretFromDescriptor(int fd, char* out, size_t size) {
    if (out == nullptr || size == 0)
        return false;
    out[0] = '\0';
    if (fd < 0)
        return false;
    size_t n = 0;
    // One byte at a time: nothing past the line break is taken from the pipe.
    while (n + 1 < size) {
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            break;
        out[n++] = c;
    }
    out[n] = '\0';
    ::close(fd);
    return n > 0;
}

void ClearArguments(int argc, char** argv, int first) {
    if (argv == nullptr)
        return;
    for (int i = first < 0 ? 0 : first; i < argc; ++i) {
        if (argv[i] != nullptr) {
            // volatile: the stores must happen although nothing reads the bytes afterwards.
            volatile char* p = argv[i];
            while (*p != '\0')
                *p++ = '\0';
        }
    }
}

}  // namespace platform::base
