#pragma once
// Whether a descriptor number a BBS hands over is really a socket. BBSes write
// the caller's socket number into DOOR32.SYS, but some write 0, -1 or a number
// that is no socket at all (a pseudo-terminal on standard input); a door that
// took such a number on trust would talk to the wrong thing.

namespace zentar::platform {

// True when `fd` is open, is a socket (fstat) and answers as one (SO_TYPE).
bool isSocketDescriptor(int fd);

}  // namespace zentar::platform
