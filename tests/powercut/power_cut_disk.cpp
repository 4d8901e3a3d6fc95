/*
 * Records the file calls made under a directory as ordered events, replays them in a model of
 * cache and disk, and writes out one state a power cut could leave. PowerCutDisk passes most calls
 * to the kernel and appends an event for them, while syncs are only recorded. DiskModel must be
 * given the events in that order, since each write or truncate builds on the state before it. At a
 * chosen point cutPower asks a Chooser about each file with anything pending, and writeFiles puts
 * the result in another directory.
 */
#include "powercut/power_cut_disk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace zentar::powercut {

namespace fs = std::filesystem;

namespace {

// The unit in which a cut mixes old and new bytes: within one sector the bytes come from a single
// state.
constexpr std::size_t kSector = 512;

// "DROP/NWORK/DOORS.TMP" gives "DROP/NWORK" and "SLOTS" gives "", which is also how
// PowerCutDisk::relative spells the root, so a directory's sync event can be matched against it.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The distinct values of `states` in order, with the index of `states[durable]`
// and of the last state among them.
struct Candidates {
    std::vector<std::string> values;
    std::size_t durable = 0;
    std::size_t latest = 0;
};

// States A, B, A give the values A, B with durable and latest both 0, so a Chooser is never
// offered the same outcome twice. `states` must not be empty, as front() and back() are read; the
// callers pass at least the durable state.
Candidates candidatesOf(const std::vector<std::string>& states) {
    Candidates c;
    std::vector<std::size_t> index(states.size());
    for (std::size_t i = 0; i < states.size(); ++i) {
        const auto found = std::find(c.values.begin(), c.values.end(), states[i]);
        index[i] = static_cast<std::size_t>(found - c.values.begin());
        if (found == c.values.end()) c.values.push_back(states[i]);
    }
    c.durable = index.front();
    c.latest = index.back();
    return c;
}

// A state that ends inside or before the sector is filled up with zeros: of 700 bytes, sector 1
// gets the 188 bytes from 512 on and 324 zeros. The test of `at` is needed because replace throws
// when its start lies past the end of the source.
std::string sectorOf(const std::string& bytes, std::size_t sector) {
    std::string s(kSector, '\0');
    const std::size_t at = sector * kSector;
    if (at < bytes.size()) s.replace(0, std::min(kSector, bytes.size() - at), bytes, at, kSector);
    return s;
}

// Leaves offset, bytes and length at their defaults; write and ftruncate fill in the ones the
// model needs.
DiskEvent eventOf(DiskEvent::Kind kind, std::string call, std::string path) {
    DiskEvent event;
    event.kind = kind;
    event.call = std::move(call);
    event.path = std::move(path);
    return event;
}

}  // namespace

// Keys use forward slashes relative to `root`, the same form as the event paths. Directories
// without a file in them do not appear, so writeFiles does not make them again.
Files readFiles(const fs::path& root) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), root).generic_string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

void writeFiles(const fs::path& root, const Files& files) {
    for (const auto& entry : fs::directory_iterator(root))
        fs::remove_all(entry.path());
    for (const auto& [name, bytes] : files) {
        const fs::path path = root / name;
        // Names may hold subdirectories, which were removed with everything else above, so they
        // are made before the file is opened.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

// ---- PowerCutDisk ------------------------------------------------------------------

PowerCutDisk::PowerCutDisk(fs::path root) : root_(fs::weakly_canonical(root)) {
    initial_ = readFiles(root_);
}

// Resolves `path` against the current directory and compares it by its text with root_, which the
// constructor has made canonical. A path outside the root starts with ".." and gives nullopt; the
// root itself gives "", not ".".
std::optional<std::string> PowerCutDisk::relative(const char* path) const {
    const fs::path full = fs::absolute(path).lexically_normal();
    const fs::path rel = full.lexically_relative(root_);
    if (rel.empty() || *rel.begin() == "..") return std::nullopt;
    const std::string text = rel.generic_string();
    return text == "." ? std::string() : text;
}

// Null both for a descriptor that was not opened through this object and for one opened outside
// the root, so callers need only one test before they record a change.
const PowerCutDisk::Open* PowerCutDisk::openOf(int fd) const {
    const auto found = opens_.find(fd);
    return found == opens_.end() || !found->second.inside ? nullptr : &found->second;
}

std::string PowerCutDisk::nameOf(int fd) const {
    const Open* open = openOf(fd);
    if (!open) return "fd " + std::to_string(fd);
    return open->path.empty() ? std::string("the data directory") : open->path;
}

int PowerCutDisk::open(const char* path, int flags, mode_t mode) {
    const std::optional<std::string> rel = relative(path);
    // Must be asked before the kernel's open, which may create the file itself; afterwards a new
    // file could not be told from an old one.
    const bool existed = fs::exists(fs::absolute(path));
    const int fd = SystemCalls::open(path, flags, mode);
    if (fd < 0) return fd;
    struct stat info {};
    ::fstat(fd, &info);
    // Overwrites whatever was held under this number, since the kernel hands out closed descriptor
    // numbers again.
    Open& open = opens_[fd];
    open = {rel.value_or(""), rel.has_value(), S_ISDIR(info.st_mode)};
    const std::string name = rel ? (rel->empty() ? std::string(".") : *rel) : std::string(path);
    if (rel && !existed && (flags & O_CREAT) != 0) {
        note(eventOf(DiskEvent::Kind::create, "open(" + name + ", O_CREAT) creating it", *rel));
    } else {
        note(eventOf(DiskEvent::Kind::other, "open(" + name + ")", {}));
    }
    return fd;
}

int PowerCutDisk::close(int fd) {
    // The name is taken before the erase, which would leave only "fd N" for the event.
    note(eventOf(DiskEvent::Kind::other, "close(" + nameOf(fd) + ")", {}));
    opens_.erase(fd);
    return SystemCalls::close(fd);
}

ssize_t PowerCutDisk::read(int fd, void* buffer, size_t size) {
    note(eventOf(DiskEvent::Kind::other, "read(" + nameOf(fd) + ")", {}));
    return SystemCalls::read(fd, buffer, size);
}

ssize_t PowerCutDisk::write(int fd, const void* buffer, size_t size) {
    // Read before the write, which moves the position on; it goes straight to ::lseek so that no
    // event is recorded for it.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const ssize_t put = SystemCalls::write(fd, buffer, size);
    const Open* open = openOf(fd);
    if (put > 0 && open) {
        DiskEvent event = eventOf(DiskEvent::Kind::write,
                                  "write(" + nameOf(fd) + ", " + std::to_string(put) +
                                      " bytes at " + std::to_string(at) + ")",
                                  open->path);
        event.offset = static_cast<std::uint64_t>(at);
        // Takes the count the kernel accepted, not `size`: a write of 512 bytes that stored 300
        // replays as 300.
        event.bytes.assign(static_cast<const char*>(buffer), static_cast<std::size_t>(put));
        note(std::move(event));
    } else {
        note(eventOf(DiskEvent::Kind::other, "write(" + nameOf(fd) + ") refused", {}));
    }
    return put;
}

off_t PowerCutDisk::lseek(int fd, off_t offset, int whence) {
    note(eventOf(DiskEvent::Kind::other, "lseek(" + nameOf(fd) + ")", {}));
    return SystemCalls::lseek(fd, offset, whence);
}

int PowerCutDisk::ftruncate(int fd, off_t length) {
    const int result = SystemCalls::ftruncate(fd, length);
    const Open* open = openOf(fd);
    // Only a truncate that succeeded inside the root may change the model; others are kept as
    // events without effect.
    if (result == 0 && open) {
        DiskEvent event =
            eventOf(DiskEvent::Kind::truncate,
                    "ftruncate(" + nameOf(fd) + ", " + std::to_string(length) + ")", open->path);
        event.length = static_cast<std::uint64_t>(length);
        note(std::move(event));
    } else {
        note(eventOf(DiskEvent::Kind::other, "ftruncate(" + nameOf(fd) + ")", {}));
    }
    return result;
}

int PowerCutDisk::fallocate(int fd, int mode, off_t offset, off_t length) {
    note(eventOf(DiskEvent::Kind::other, "fallocate(" + nameOf(fd) + ")", {}));
    return SystemCalls::fallocate(fd, mode, offset, length);
}

// Shared by fdatasync and fsync, which differ here only in the name recorded. Whether the
// descriptor was opened on a directory decides if the model makes bytes durable or names. It
// reports success without calling the kernel.
int PowerCutDisk::sync(int fd, const char* call) {
    const Open* open = openOf(fd);
    if (!open) {
        note(eventOf(DiskEvent::Kind::other, std::string(call) + "(" + nameOf(fd) + ")", {}));
    } else if (open->directory) {
        note(eventOf(DiskEvent::Kind::syncDirectory,
                     std::string(call) + "(" + nameOf(fd) + ", a directory)", open->path));
    } else {
        note(eventOf(DiskEvent::Kind::syncFile, std::string(call) + "(" + nameOf(fd) + ")",
                     open->path));
    }
    return 0;
}

int PowerCutDisk::fdatasync(int fd) {
    return sync(fd, "fdatasync");
}

int PowerCutDisk::fsync(int fd) {
    return sync(fd, "fsync");
}

int PowerCutDisk::fstat(int fd, struct stat* info) {
    note(eventOf(DiskEvent::Kind::other, "fstat(" + nameOf(fd) + ")", {}));
    return SystemCalls::fstat(fd, info);
}

int PowerCutDisk::stat(const char* path, struct stat* info) {
    note(eventOf(DiskEvent::Kind::other, "stat(" + std::string(path) + ")", {}));
    return SystemCalls::stat(path, info);
}

int PowerCutDisk::unlink(const char* path) {
    const std::optional<std::string> rel = relative(path);
    const int result = SystemCalls::unlink(path);
    if (result == 0 && rel) {
        note(eventOf(DiskEvent::Kind::remove, "unlink(" + *rel + ")", *rel));
    } else {
        note(eventOf(DiskEvent::Kind::other, "unlink(" + std::string(path) + ")", {}));
    }
    return result;
}

int PowerCutDisk::fcntlLock(int fd, int command, struct flock* lock) {
    note(eventOf(DiskEvent::Kind::other, "fcntl(" + nameOf(fd) + ", a lock)", {}));
    return SystemCalls::fcntlLock(fd, command, lock);
}

int PowerCutDisk::fcntlInt(int fd, int command, int argument) {
    note(eventOf(DiskEvent::Kind::other, "fcntl(" + nameOf(fd) + ")", {}));
    return SystemCalls::fcntlInt(fd, command, argument);
}

// ---- Choosers ----------------------------------------------------------------------

std::size_t EveryChoice::pick(const std::string&, Choice, std::size_t count, std::size_t,
                              std::size_t) {
    // A position reached for the first time gets digit 0 and remembers its count; later cuts
    // replay the digit. This needs each cut to ask the same questions in the same order, so the
    // model must not change between them; cutPower asks about length and sectors even when the
    // name is lost.
    if (at_ == digits_.size()) {
        digits_.push_back(0);
        radix_.push_back(count);
    }
    return digits_[at_++];
}

// With counts 2 and 3 the cuts run 00, 01, 02, 10, 11, 12; the next call carries out of the first
// digit and returns false, with all digits back at 0. Call it after a cut, since the digits only
// exist once pick has made them.
bool EveryChoice::next() {
    at_ = 0;
    for (std::size_t i = digits_.size(); i-- > 0;) {
        if (++digits_[i] < radix_[i]) return true;
        digits_[i] = 0;
    }
    return false;
}

// ---- DiskModel ---------------------------------------------------------------------

DiskModel::DiskModel(const Files& initial) {
    // Every file starts with a durable name and no later states, so a cut before any event gives
    // back exactly `initial`.
    for (const auto& [name, bytes] : initial)
        files_[name] = File{true, false, bytes, {}};
}

void DiskModel::apply(const DiskEvent& event, bool ignoreSync) {
    using Kind = DiskEvent::Kind;
    switch (event.kind) {
        case Kind::other:
            return;
        case Kind::create:
            // A create for a file that is still there changes nothing, so its durable bytes and
            // pending states are kept.
            if (!files_.contains(event.path) || files_[event.path].removed)
                files_[event.path] = File{false, false, {}, {}};
            return;
        case Kind::remove: {
            const auto found = files_.find(event.path);
            if (found == files_.end()) return;
            // A name never on the disk goes with nothing left; one that is, only
            // at its directory's sync.
            if (!found->second.nameDurable) {
                files_.erase(found);
            } else {
                found->second.removed = true;
            }
            return;
        }
        case Kind::write: {
            File& file = files_[event.path];
            std::string next = file.now();
            // A write past the end leaves a gap of zeros: 10 bytes at 200 in a file of 100 make
            // 210 bytes, with 100 to 199 zero.
            if (next.size() < event.offset + event.bytes.size())
                next.resize(event.offset + event.bytes.size(), '\0');
            next.replace(event.offset, event.bytes.size(), event.bytes);
            // The whole file is kept for each write, so a cut can take any sector from any moment
            // since the last sync.
            file.since.push_back(std::move(next));
            return;
        }
        case Kind::truncate: {
            File& file = files_[event.path];
            std::string next = file.now();
            // Also covers a length that grows, where the added bytes are zeros.
            next.resize(event.length, '\0');
            file.since.push_back(std::move(next));
            return;
        }
        case Kind::syncFile: {
            if (ignoreSync) return;
            File& file = files_[event.path];
            // The copy comes before the clear because now() refers to the last entry of `since`.
            // Only the bytes become durable; a new file's name still waits for its directory's
            // sync.
            file.durable = file.now();
            file.since.clear();
            return;
        }
        case Kind::syncDirectory:
            if (ignoreSync) return;
            for (auto it = files_.begin(); it != files_.end();) {
                // Only direct children count: a sync of "" settles "SLOTS" but not
                // "DROP/NWORK/DOORS.TMP". Removed entries go for good here, and erase supplies the
                // next iterator.
                if (parentOf(it->first) == event.path && it->second.removed) {
                    it = files_.erase(it);
                    continue;
                }
                if (parentOf(it->first) == event.path) it->second.nameDurable = true;
                ++it;
            }
            return;
    }
}

Files DiskModel::current() const {
    Files now;
    for (const auto& [name, file] : files_)
        if (!file.removed) now[name] = file.now();
    return now;
}

std::vector<std::string> DiskModel::pendingFiles() const {
    std::vector<std::string> names;
    // The same test as `pending` in cutPower, so these are the files a Chooser is asked about.
    for (const auto& [name, file] : files_)
        if (!file.nameDurable || file.removed || !file.since.empty()) names.push_back(name);
    return names;
}

namespace {

// The states a file's cut chooses among: its durable bytes, then each since.
std::vector<std::string> statesOf(const std::string& durable,
                                  const std::vector<std::string>& since) {
    std::vector<std::string> states{durable};
    states.insert(states.end(), since.begin(), since.end());
    return states;
}

// Rounded up from the longest state: 1100 bytes make 3 sectors, and states that are all empty make
// none.
std::size_t sectorsOf(const std::vector<std::string>& states) {
    std::size_t most = 0;
    for (const std::string& s : states)
        most = std::max(most, s.size());
    return (most + kSector - 1) / kSector;
}

// Lengths become text so that candidatesOf can find the distinct ones; cutPower turns the chosen
// one back into a number.
std::vector<std::string> lengthTexts(const std::vector<std::string>& states) {
    std::vector<std::string> lengths;
    for (const std::string& s : states)
        lengths.push_back(std::to_string(s.size()));
    return lengths;
}

std::vector<std::string> sectorStates(const std::vector<std::string>& states, std::size_t sector) {
    std::vector<std::string> sectors;
    for (const std::string& s : states)
        sectors.push_back(sectorOf(s, sector));
    return sectors;
}

}  // namespace

// Multiplies the same counts that cutPower hands to pick, so below `limit` it is the number of
// cuts EveryChoice goes through.
std::uint64_t DiskModel::choiceCount(std::uint64_t limit) const {
    std::uint64_t count = 1;
    const auto times = [&](std::size_t n) {
        // Compares by division so the product cannot overflow: with a limit of 1000, 600 times 2
        // is caught because 600 is more than 500.
        count = count > limit / std::max<std::size_t>(n, 1) ? limit : count * n;
    };
    for (const auto& [name, file] : files_) {
        if (!file.nameDurable || file.removed) times(2);
        if (file.since.empty()) continue;
        const std::vector<std::string> states = statesOf(file.durable, file.since);
        times(candidatesOf(lengthTexts(states)).values.size());
        for (std::size_t s = 0; s < sectorsOf(states); ++s)
            times(candidatesOf(sectorStates(states, s)).values.size());
    }
    return std::min(count, limit);
}

std::string DiskModel::cutPower(const fs::path& root, Chooser& chooser) const {
    Files left;
    std::ostringstream survived;
    for (const auto& [name, file] : files_) {
        const bool pending = !file.nameDurable || file.removed || !file.since.empty();
        if (!pending) {
            left[name] = file.durable;
            continue;
        }
        survived << name << ":";
        bool named = true;
        if (!file.nameDurable) {
            // Candidate 1 means the file is there in both name choices. For a new name the disk
            // has 0 and the cache 1; for a removal it is the reverse, hence the swapped arguments
            // below.
            named = chooser.pick(name, Choice::name, 2, 0, 1) == 1;
            survived << (named ? " name kept," : " name lost (the file is gone),");
        } else if (file.removed) {
            named = chooser.pick(name, Choice::name, 2, 1, 0) == 1;
            survived << (named ? " removal lost (the file is back)," : " removed,");
        }
        const std::vector<std::string> states = statesOf(file.durable, file.since);
        std::string bytes = file.durable;
        if (!file.since.empty()) {
            const Candidates lengths = candidatesOf(lengthTexts(states));
            // Length and sectors are chosen apart, so a file may have its new length while its new
            // bytes are missing and read as zeros.
            const std::size_t length = std::stoul(lengths.values[chooser.pick(
                name, Choice::length, lengths.values.size(), lengths.durable, lengths.latest)]);
            survived << " " << length << " bytes (" << file.durable.size() << " on the disk, "
                     << file.now().size() << " in the cache); sectors";
            bytes.clear();
            for (std::size_t s = 0; s < sectorsOf(states); ++s) {
                const Candidates sector = candidatesOf(sectorStates(states, s));
                const std::size_t chosen = chooser.pick(name, Choice::sector, sector.values.size(),
                                                        sector.durable, sector.latest);
                bytes += sector.values[chosen];
                if (sector.values.size() > 1)
                    survived << " " << s << ":"
                             << (chosen == sector.durable  ? "old"
                                 : chosen == sector.latest ? "new"
                                                           : "between");
            }
            // The sectors add up to whole multiples of 512 for the longest state, so 3 sectors
            // give 1536 bytes that are cut here to, say, 600 or 1100.
            bytes.resize(length, '\0');
        }
        survived << "\n";
        // A file whose name did not survive is left out, and writeFiles, which empties `root`
        // first, then leaves no trace of it.
        if (named) left[name] = std::move(bytes);
    }
    writeFiles(root, left);
    return survived.str();
}

}  // namespace zentar::powercut
