#pragma once
// A DOOR.SYS as the end-to-end tests hand it to the program: John Doe of
// Springfield, security level 50, 44 minutes, on `port` ("COM1:", "COM0:" for a
// call at the console) at `speed`, with line 20 `graphics` ("GR" for an ANSI
// terminal, "NG" for none).

#include <string>
#include <vector>

namespace zentar::helpers {

inline std::string doorSys(const std::string& port, const std::string& speed,
                           const std::string& graphics) {
    const std::vector<std::string> lines = {port,
                                            speed,
                                            "8",
                                            "1",
                                            "0",
                                            "Y",
                                            "N",
                                            "N",
                                            "N",
                                            "John Doe",
                                            "Springfield, IL",
                                            "555-123-4567",
                                            "555-123-4567",
                                            "X",
                                            "50",
                                            "12",
                                            "07/03/25",
                                            "2640",
                                            "44",
                                            graphics,
                                            "24",
                                            "N",
                                            "1,2,3",
                                            "0",
                                            "12/31/99",
                                            "7",
                                            "Y",
                                            "0",
                                            "0",
                                            "0"};
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

}  // namespace zentar::helpers
