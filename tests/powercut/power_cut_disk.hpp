#pragma once
// A power cut for the tests. PowerCutDisk sits behind the SystemCalls seam while
// the door works on a data directory: every call goes on to the kernel as usual,
// and each one that changes a file under the directory (a file created, bytes
// written, a length cut) or puts something on the disk (fdatasync or fsync of a
// file, fsync of a directory) is kept in order as a DiskEvent. The kernel's own
// syncs are not made: what is on the disk is the model's business.
//
// DiskModel replays the events from the directory as it was (all of it on the
// disk) and knows at each point, for each file, what is durable (its bytes at
// its last sync, and whether its name is, which takes an fsync of its directory
// after it was created) and each state it went through since. cutPower then
// writes into another directory what a power cut at that point may leave: for
// each file whose name (or whose removal) is not yet durable, the file or
// nothing; its length any
// one it had since its last sync; each 512-byte sector of it any one state that
// sector had since (bytes never written read as zeros), so every write since the
// last sync is dropped, kept, or kept in part, in every order the kernel may
// write its pages back. A Chooser makes each of those choices.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/system_calls.hpp"

namespace zentar::powercut {

// Files by their path relative to the data directory ("DROP/NWORK/DOORS.TMP").
using Files = std::map<std::string, std::string>;

// Every regular file under `root`, read whole.
Files readFiles(const std::filesystem::path& root);
// Makes `root` (emptied first) hold exactly `files`.
void writeFiles(const std::filesystem::path& root, const Files& files);

struct DiskEvent {
    enum class Kind { other, create, write, truncate, remove, syncFile, syncDirectory };
    Kind kind = Kind::other;
    std::string call;  // the system call, as a failure names it
    std::string path;  // the file (or directory: "" for the data directory itself)
    std::uint64_t offset = 0;
    std::string bytes;
    std::uint64_t length = 0;  // truncate
};

class PowerCutDisk : public platform::SystemCalls {
  public:
    // Takes what `root` holds now as what is on the disk.
    explicit PowerCutDisk(std::filesystem::path root);

    const Files& initial() const { return initial_; }
    const std::vector<DiskEvent>& events() const { return events_; }
    // Marks the end of one step of a call path: the events so far belong to it.
    void endStep() { stepEnds_.push_back(events_.size()); }
    const std::vector<std::size_t>& stepEnds() const { return stepEnds_; }

    int open(const char* path, int flags, mode_t mode) override;
    int close(int fd) override;
    ssize_t read(int fd, void* buffer, size_t size) override;
    ssize_t write(int fd, const void* buffer, size_t size) override;
    off_t lseek(int fd, off_t offset, int whence) override;
    int ftruncate(int fd, off_t length) override;
    int fallocate(int fd, int mode, off_t offset, off_t length) override;
    int fdatasync(int fd) override;
    int fsync(int fd) override;
    int fstat(int fd, struct stat* info) override;
    int stat(const char* path, struct stat* info) override;
    int unlink(const char* path) override;
    int fcntlLock(int fd, int command, struct flock* lock) override;
    int fcntlInt(int fd, int command, int argument) override;

  private:
    struct Open {
        std::string path;  // relative to the root; empty name outside it
        bool inside = false;
        bool directory = false;
    };
    std::optional<std::string> relative(const char* path) const;
    const Open* openOf(int fd) const;
    std::string nameOf(int fd) const;
    void note(DiskEvent event) { events_.push_back(std::move(event)); }
    int sync(int fd, const char* call);

    std::filesystem::path root_;
    Files initial_;
    std::map<int, Open> opens_;
    std::vector<DiskEvent> events_;
    std::vector<std::size_t> stepEnds_;
};

// What a choice of a cut is about: whether a file's name survives, which of its
// lengths, which state of one of its sectors.
enum class Choice { name, length, sector };

// Makes the choices of one power cut, each among `count` candidates of `file`;
// `durable` and `latest` are the ones that are on the disk and in the cache.
class Chooser {
  public:
    virtual ~Chooser() = default;
    virtual std::size_t pick(const std::string& file, Choice what, std::size_t count,
                             std::size_t durable, std::size_t latest) = 0;
};

// Every choice its durable candidate, or its latest, or (for one file) the other
// way round from the rest.
class ExtremeChooser : public Chooser {
  public:
    // `keepAll`: the latest everywhere, except in `flipped` (and the other way).
    ExtremeChooser(bool keepAll, std::string flipped = {})
        : keepAll_(keepAll), flipped_(std::move(flipped)) {}
    std::size_t pick(const std::string& file, Choice, std::size_t, std::size_t durable,
                     std::size_t latest) override {
        return (keepAll_ != (file == flipped_)) ? latest : durable;
    }

  private:
    bool keepAll_;
    std::string flipped_;
};

// One file torn: its name and length as in the cache, its sectors by turns as on
// the disk and as in the cache (the first one as `firstNew` says); every other
// file as on the disk or, with `othersKept`, as in the cache.
class TornChooser : public Chooser {
  public:
    TornChooser(std::string file, bool firstNew, bool othersKept)
        : file_(std::move(file)), next_(firstNew), othersKept_(othersKept) {}
    std::size_t pick(const std::string& file, Choice what, std::size_t, std::size_t durable,
                     std::size_t latest) override {
        if (file != file_) return othersKept_ ? latest : durable;
        if (what != Choice::sector) return latest;
        const bool take = next_;
        next_ = !next_;
        return take ? latest : durable;
    }

  private:
    std::string file_;
    bool next_;
    bool othersKept_;
};

class RandomChooser : public Chooser {
  public:
    explicit RandomChooser(std::uint64_t seed) : random_(seed) {}
    std::size_t pick(const std::string&, Choice, std::size_t count, std::size_t,
                     std::size_t) override {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    }

  private:
    std::mt19937_64 random_;
};

// Goes through every combination of choices, one per cut, as an odometer.
class EveryChoice : public Chooser {
  public:
    std::size_t pick(const std::string&, Choice, std::size_t count, std::size_t,
                     std::size_t) override;
    // Moves on to the next combination; false after the last.
    bool next();

  private:
    std::vector<std::size_t> digits_, radix_;
    std::size_t at_ = 0;
};

class DiskModel {
  public:
    explicit DiskModel(const Files& initial);

    // Makes `event` happen; a sync is left undone when `ignoreSync` (the test of
    // whether each sync is needed).
    void apply(const DiskEvent& event, bool ignoreSync = false);
    // What the cache holds now: the files as the kernel shows them.
    Files current() const;
    // How many different cuts could happen now (saturating at `limit`).
    std::uint64_t choiceCount(std::uint64_t limit) const;
    // Writes what a power cut now leaves, as `chooser` decides, into `root`
    // (emptied first); returns what survived, one line per file that had a choice.
    std::string cutPower(const std::filesystem::path& root, Chooser& chooser) const;
    // The files that have anything not on the disk.
    std::vector<std::string> pendingFiles() const;

  private:
    struct File {
        bool nameDurable = true;
        bool removed = false;  // unlinked; on the disk only until its directory's sync
        std::string durable;
        std::vector<std::string> since;  // each state since the last sync
        const std::string& now() const { return since.empty() ? durable : since.back(); }
    };
    std::map<std::string, File> files_;
};

}  // namespace zentar::powercut
