#pragma once
// A secret handed to the process on a descriptor (a pipe from the launcher) rather than in its
// arguments, which every local user can read in /proc.
#include <cstddef>

namespace platform::base {

// Reads from fd until a line break, the end, or size - 1 bytes, whichever comes first, then
// closes fd. The text (without the line break) is NUL-terminated in out; false when nothing
// could be read. The bytes read stay nowhere else.
bool ReadSecretFromDescriptor(int fd, char* out, size_t size);

// Overwrites the argument strings from `first` on with zeros: /proc/<pid>/cmdline no longer
// shows them.
void ClearArguments(int argc, char** argv, int first);

}  // namespace platform::base
