// PCBOARD.SYS and USERS: the binary drop file of BBS type PCB.

#include "door/drop_files.hpp"
#include "door/drop_files_messages.hpp"
#include "door/drop_files_text.hpp"
#include "support/text_helpers.hpp"

namespace zentar::door {

using namespace drop_files_detail;

namespace {

constexpr std::string_view kPcboardSys = "PCBOARD.SYS";
constexpr std::string_view kUsers = "USERS";

// Offsets in the PCBOARD.SYS record.
constexpr std::size_t kGraphicsFlag = 11;
constexpr std::size_t kSpeedText = 18;
constexpr std::size_t kSpeedTextSize = 5;
constexpr std::size_t kUserRecordNumber = 23;
constexpr std::size_t kUserName = 84;
constexpr std::size_t kUserNameSize = 25;
constexpr std::size_t kMinutesLeft = 109;
constexpr std::size_t kPortDigit = 125;
// With the furthest fields proved to lie inside the record here, the one size check in
// readPcboardSys covers each access to it.
static_assert(kPortDigit < kPcboardSysSize && kMinutesLeft + 2 <= kPcboardSysSize);

// Offsets in a USERS record.
constexpr std::size_t kCity = 25;
constexpr std::size_t kCitySize = 24;
constexpr std::size_t kPhone = 61;
constexpr std::size_t kPhoneSize = 13;
constexpr std::size_t kSecurityLevel = 107;
static_assert(kSecurityLevel < kUsersRecordSize && kPhone + kPhoneSize <= kUsersRecordSize);

// The cast keeps bytes above 127 positive where char is signed: 200 stays 200, not -56. The offset
// is not checked, so the record must be full size.
std::uint8_t byteAt(const std::string& record, std::size_t offset) {
    return static_cast<std::uint8_t>(record[offset]);
}

// Low byte first: bytes 44 and 1 give 44 + 256 = 300. The result is signed, so 255 and 255 give
// -1.
std::int16_t int16At(const std::string& record, std::size_t offset) {
    const auto value =
        static_cast<std::uint16_t>(byteAt(record, offset) | (byteAt(record, offset + 1) << 8));
    return static_cast<std::int16_t>(value);
}

// A fixed-width text field with its padding trimmed.
std::string textField(const std::string& record, std::size_t offset, std::size_t size) {
    std::string text = record.substr(offset, size);
    trimBlanks(text);
    return text;
}

}  // namespace

void trimBlanks(std::string& text) {
    // The length is given because a plain literal would end at the NUL and leave only the blank as
    // padding.
    constexpr std::string_view kPadding{" \0", 2};
    const std::size_t first = text.find_first_not_of(kPadding);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    // The end is cut first so that the index in first stays valid. For two blanks, ANN and a
    // blank, first is 2: cutting from 5 and then removing 2 leaves ANN. Some other character is
    // known to exist here, so the search cannot fail.
    text.erase(text.find_last_not_of(kPadding) + 1);
    text.erase(0, first);
}

std::optional<StartupError> readPcboardSys(DoorCall& call, const DropFileSource& files) {
    const std::string& path = call.dropFilePath;
    const std::string pcbName = dropFileName(path, kPcboardSys);
    const std::string usersName = dropFileName(path, kUsers);

    // Both files are looked for before either is read. USERS is optional: the
    // BBSes of today write PCBOARD.SYS alone, and then the caller is taken from
    // it, with an empty location and phone and security level 0.
    const FileRead pcb = files.read(pcbName, 0, kPcboardSysSize);
    if (pcb.status == FileRead::Status::notFound) return notFoundError(path, kPcboardSys);
    const FileRead usersOpen = files.read(usersName, 0, 0);
    // Only a missing USERS counts as absent. One that exists but cannot be opened still sets
    // withUsers, and its failure is reported below.
    const bool withUsers = usersOpen.status != FileRead::Status::notFound;

    if (auto failure = failureOf(pcb, path, kPcboardSys, ReadWording::standard)) return failure;
    // A file that is too short is read with status ok, so its size needs its own test.
    if (pcb.bytes.size() < kPcboardSysSize) {
        return readError(path, kPcboardSys, ReadWording::standard);
    }

    FileRead users;
    if (withUsers) {
        if (auto failure = failureOf(usersOpen, path, kUsers, ReadWording::standard))
            return failure;
        const std::int16_t recordNumber = int16At(pcb.bytes, kUserRecordNumber);
        // Records count from 1, so record 3 starts at 2 * 400 = 800. A number below 1 would become
        // a huge unsigned offset.
        if (recordNumber < 1) return readError(path, kUsers, ReadWording::standard);
        const std::uint64_t offset =
            static_cast<std::uint64_t>(recordNumber - 1) * kUsersRecordSize;
        users = files.read(usersName, offset, kUsersRecordSize);
        // USERS could be opened a moment ago, so losing it now is an open error, not a reason to
        // go on without it.
        if (users.status == FileRead::Status::notFound ||
            users.status == FileRead::Status::cannotOpen) {
            return openError(path, kUsers);
        }
        // A record number past the end of USERS ends up here, with fewer bytes than a record.
        if (users.status != FileRead::Status::ok || users.bytes.size() < kUsersRecordSize) {
            return readError(path, kUsers, ReadWording::standard);
        }
    }

    // Storing begins once the checks above have passed, so the error returns leave call untouched.
    // Only a capital Y turns ANSI on.
    call.ansiEnabled = byteAt(pcb.bytes, kGraphicsFlag) == 'Y';
    call.baudRate = support::textToInt(textField(pcb.bytes, kSpeedText, kSpeedTextSize));
    call.userName = textField(pcb.bytes, kUserName, kUserNameSize);
    call.timeLimitMinutes = int16At(pcb.bytes, kMinutesLeft);
    // The port is a single character: '2' is 50, less 48 for '0', giving 2.
    call.commPort = static_cast<std::int16_t>(byteAt(pcb.bytes, kPortDigit) - '0');
    if (withUsers) {
        call.userLocation = textField(users.bytes, kCity, kCitySize);
        call.userPhone = textField(users.bytes, kPhone, kPhoneSize);
        call.securityLevel = byteAt(users.bytes, kSecurityLevel);
    } else {
        // Emptied, not left alone, so that older values in call do not end up beside the name just
        // read.
        call.userLocation.clear();
        call.userPhone.clear();
        call.securityLevel = 0;
    }
    return std::nullopt;
}

}  // namespace zentar::door
