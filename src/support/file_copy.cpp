#include "support/file_copy.hpp"

#include <array>

#include "platform/dos_mode.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"

namespace zentar::support {

namespace {
constexpr std::uint32_t kBlockSize = 1000;
}

void copyFile(FileAccess& files, std::string_view source, std::string_view destination) {
    RecordFile from, to;
    if (!openRecordFileShared(files, from, source, 1, platform::kAccessRead, platform::kDenyAll)) {
        files.message("unable to locate source");
        return;
    }
    if (!createRecordFileShared(files, to, destination, 1, platform::kAccessWrite,
                                platform::kDenyAll)) {
        files.message("unable to locate destination");
        from.close();
        return;
    }
    std::array<std::uint8_t, kBlockSize> buffer{};
    for (std::uint32_t p = 0;; p += kBlockSize) {
        if (lockRegion(files, from.handle(), p, kBlockSize) != 0) {
            files.message("read error:  source file");
            endProgram(0);
        }
        const std::size_t n = from.readBlock(buffer);
        if (n == 0) {
            unlockRegion(files, from.handle(), p, kBlockSize);
            break;
        }
        if (lockRegion(files, to.handle(), p, kBlockSize) != 0) {
            files.message("error reading destination file");
            unlockRegion(files, from.handle(), p, kBlockSize);
            from.close();
            to.close();
            endProgram(0);
        }
        to.writeBlock(std::span<const std::uint8_t>(buffer.data(), n));
        unlockRegion(files, from.handle(), p, kBlockSize);
        unlockRegion(files, to.handle(), p, kBlockSize);
    }
    from.close();
    to.close();
}

}  // namespace zentar::support
