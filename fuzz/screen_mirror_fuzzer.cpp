// The attach client's screen mirror on any bytes a door (or a program on its
// console) could send: the cursor never leaves the screen, and the screen it
// reads, drawn again through a console view and read back, is the same screen.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "platform/console_view.hpp"
#include "platform/cp437.hpp"
#include "platform/screen_mirror.hpp"

using namespace zentar;

namespace {

bool sameScreen(const platform::VideoMemory& a, const platform::VideoMemory& b) {
    for (int row = 1; row <= platform::kScreenRows; ++row) {
        for (int column = 1; column <= platform::kScreenColumns; ++column) {
            if (platform::kCp437ToUnicode[a.character(column, row)] !=
                    platform::kCp437ToUnicode[b.character(column, row)] ||
                a.attribute(column, row) != b.attribute(column, row)) {
                return false;
            }
        }
    }
    return a.cursorVisible == b.cursorVisible &&
           (!a.cursorVisible || (a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::asText(data, size);
    platform::VideoMemory video;
    platform::ScreenMirror mirror(video);
    // Split where the first byte says: a sequence cut between two reads resumes.
    const std::size_t cut = size == 0 ? 0 : data[0] % size;
    for (const std::string_view piece : {input.substr(0, cut), input.substr(cut)}) {
        mirror.feed(piece);
        fuzz::require(platform::VideoMemory::contains(video.cursorColumn, video.cursorRow),
                      "the cursor stays on the screen");
    }
    std::string drawn;
    platform::ConsoleView view(video,
                               [&drawn](const char* bytes, std::size_t n) {
                                   drawn.append(bytes, n);
                                   return static_cast<long>(n);
                               },
                               {platform::kScreenColumns, platform::kScreenRows});
    view.refresh();
    platform::VideoMemory again;
    platform::ScreenMirror reader(again);
    reader.feed(drawn);
    fuzz::require(sameScreen(video, again), "the screen drawn again reads back the same");
    return 0;
}
