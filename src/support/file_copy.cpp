#include "support/file_copy.hpp"

#include <cstdint>
#include <optional>
#include <span>

#include "platform/dos_mode.hpp"
#include "platform/page_buffer.hpp"
#include "support/locked_region.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"

namespace zentar::support {

namespace {

// The copy's bytes are locked as the 1000-byte blocks they fall in, as a copy
// block by block would lock them one after the other.
constexpr std::uint32_t kBlockSize = 1000;

std::uint32_t blocksOf(std::uint32_t bytes) {
    return (bytes + kBlockSize - 1) / kBlockSize * kBlockSize;
}

}  // namespace

platform::Status copyFile(FileAccess& files, std::string_view source, std::string_view destination,
                          std::optional<std::string_view> sourceBytes,
                          platform::FileStamp* destinationStamp) {
    RecordFile from, to;
    if (platform::Status opened =
            openRecordFileShared(files, from, source, 1, platform::kAccessRead, platform::kDenyAll);
        !opened.ok()) {
        files.message("unable to locate source");
        return opened;
    }
    if (platform::Status opened = openOrCreateRecordFileShared(
            files, to, destination, 1, platform::kAccessWrite, platform::kDenyAll);
        !opened.ok()) {
        files.message("unable to locate destination");
        from.close();
        return opened;
    }
    const std::uint32_t size = from.byteSize();
    // The source's range also covers the block just past its end, where a block
    // by block copy learns that nothing is left.
    const std::uint32_t sourceRange = blocksOf(size) + kBlockSize;
    const std::uint32_t destinationRange = blocksOf(size);
    LockedRegion sourceLock(files, from, 0, sourceRange, "read error:  source file");
    platform::PageBuffer read;
    std::span<const std::uint8_t> bytes;
    if (sourceBytes && sourceBytes->size() == size) {
        bytes = {reinterpret_cast<const std::uint8_t*>(sourceBytes->data()), sourceBytes->size()};
    } else {
        read.resize(size);
        read.resize(from.readBlock(read.span()));
        bytes = read.span();
    }
    std::optional<LockedRegion> destinationLock;
    if (!bytes.empty())
        destinationLock.emplace(files, to, 0, destinationRange, "error reading destination file");
    to.reserve(static_cast<std::uint32_t>(bytes.size()));
    to.writeBlock(bytes);
    to.truncate();
    to.sync();
    if (destinationStamp) {
        if (const auto stamp = platform::fileStamp(to.handle())) *destinationStamp = *stamp;
    }
    sourceLock.unlock();
    if (destinationLock) destinationLock->unlock();
    from.close();
    to.close();
    return {};
}

}  // namespace zentar::support
