// A second node for the multi-process file tests: holds DOS files open and locked
// on command. Reads one command a line on standard input and answers one line on
// standard output ("ok", or "err N" with " conflict" for a sharing conflict):
//   open SLOT MODE NAME      MODE in hexadecimal, e.g. 20 for read + deny write
//   create SLOT MODE NAME
//   lock SLOT OFFSET LENGTH
//   unlock SLOT OFFSET LENGTH
//   close SLOT
//   ping
// It ends at the end of its input.

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/dos_file.hpp"

namespace {

using zentar::platform::DosFile;
using zentar::platform::Status;

std::string answer(const Status& status) {
    return status.ok() ? "ok" : "err " + std::to_string(status.dosError());
}

// An open also tells whether it failed for another open's sharing.
std::string openAnswer(const Status& status) {
    return answer(status) + (status.retryMayHelp() ? " conflict" : "");
}

}  // namespace

int main() {
    DosFile files[8];
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::string reply = "err 1";
        unsigned slot = 0;
        if (command == "ping") {
            reply = "ok";
        } else if (in >> slot && slot < 8) {
            DosFile& file = files[slot];
            if (command == "open" || command == "create") {
                unsigned mode = 0;
                std::string name;
                in >> std::hex >> mode >> std::dec;
                std::getline(in >> std::ws, name);
                const auto m = static_cast<std::uint8_t>(mode);
                reply = openAnswer(command == "open" ? file.open(name, m) : file.create(name, m));
            } else if (command == "lock" || command == "unlock") {
                std::uint32_t offset = 0, length = 0;
                in >> offset >> length;
                reply = answer(command == "lock" ? file.lock(offset, length)
                                                 : file.unlock(offset, length));
            } else if (command == "close") {
                reply = answer(file.close());
            }
        }
        std::cout << reply << std::endl;
    }
    return 0;
}
