// The seven text formats of drop file: DOOR.SYS, DORINFO1.DEF, CALLINFO.BBS,
// SFDOORS.DAT, CHAIN.TXT, HALVIK.SYS and DOOR32.SYS.

#include <algorithm>
#include <limits>

#include "door/drop_files.hpp"
#include "door/drop_files_messages.hpp"
#include "door/drop_files_text.hpp"
#include "support/text_helpers.hpp"
#include "support/text_lines.hpp"

namespace zentar::door {

using namespace drop_files_detail;

namespace {

// Reads drop file `name` and hands its values to `parse`, which fills a copy of
// the call; the copy is kept only when every value read well.
template <typename Parse>
std::optional<StartupError> readTextDropFile(DoorCall& call, const DropFileSource& files,
                                             std::string_view name, ReadWording wording,
                                             Parse parse) {
    // `file` owns the bytes that `fields` only views, so it has to stay alive until the parse is
    // over.
    const FileRead file = files.read(dropFileName(call.dropFilePath, name), 0, kMaxTextFileBytes);
    if (auto failure = failureOf(file, call.dropFilePath, name, wording)) return failure;
    TextFieldReader fields(file.bytes);
    // Starting from a copy keeps what the call already holds in members this format does not set.
    DoorCall filled = call;
    parse(fields, filled);
    // Asked once after the whole parse, since a bad number does not stop the reading. The message
    // is the one a disk error gives. A file that ends early is no failure: its missing texts are
    // empty and its missing numbers 0.
    if (fields.failed()) return readError(call.dropFilePath, name, wording);
    call = std::move(filled);
    return std::nullopt;
}

}  // namespace

namespace {
// A node number is only a name for the console socket: a field that is no
// number above 0 leaves the node unknown, never fails the start-up.
std::int32_t nodeNumber(const std::string& text) {
    // A negative number becomes 0, the value for an unknown node.
    return std::max(support::textToInt(text), std::int32_t{0});
}
}  // namespace

// Fields are found purely by counting lines: port on 1, speed on 2, node on 4, name, location and
// phone on 10 to 12, security on 15, minutes on 19, graphics on 20, alias on 36. A changed skip
// count shifts every field after it. number() passes over blank lines to find its token, so the
// count also relies on the numeric lines being filled.
std::optional<StartupError> readDoorSys(DoorCall& call, const DropFileSource& files) {
    return readTextDropFile(call, files, "DOOR.SYS", ReadWording::couldNotRead,
                            [](TextFieldReader& in, DoorCall& out) {
                                out.commPort = static_cast<std::int16_t>(in.portCharacter());
                                if (out.commPort != 0) {
                                    out.baudRate = in.number();
                                } else {
                                    // With port 0 the speed line is passed over unread, so
                                    // whatever stands on it can neither fail the file nor make
                                    // number() run on into the next line.
                                    in.skipLines(1);
                                    out.baudRate = 0;
                                }
                                in.skipLines(1);
                                out.nodeNumber = nodeNumber(in.text());
                                in.skipLines(5);
                                out.userName = in.text();
                                out.userLocation = in.text();
                                out.userPhone = in.text();
                                in.skipLines(2);
                                // The two 16-bit conversions differ when a number is too large:
                                // low16 keeps the low bits, so 70000 becomes 4464, while held16
                                // below stops at 32767.
                                out.securityLevel = low16(in.number());
                                in.skipLines(3);
                                out.timeLimitMinutes = held16(in.number());
                                out.ansiEnabled = in.flag("GR");
                                // The long form's alias; a file of the short form ends
                                // before it.
                                in.skipLines(15);
                                out.userHandle = in.text();
                            });
}

std::optional<StartupError> readDorinfoDef(DoorCall& call, const DropFileSource& files) {
    return readTextDropFile(call, files, "DORINFO1.DEF", ReadWording::noMark,
                            [](TextFieldReader& in, DoorCall& out) {
                                in.skipLines(3);
                                out.commPort = static_cast<std::int16_t>(in.portCharacter());
                                // The token ends at the first blank and the rest of the line is
                                // dropped, so "2400 BAUD,N,8,1" reads as 2400.
                                out.baudRate = in.number();
                                in.skipLines(1);
                                // Two separate statements, because each call moves the reader on
                                // and the operands of one + expression have no fixed order of
                                // evaluation.
                                const std::string first = in.text();
                                const std::string last = in.text();
                                // Two lines of up to 255 characters and the blank between them can
                                // make 511, hence the pass through shortString.
                                out.userName = support::shortString(first + " " + last);
                                out.userLocation = in.text();
                                out.ansiEnabled = in.flag("1");
                                out.securityLevel = low16(in.number());
                                out.timeLimitMinutes = held16(in.number());
                            });
}

std::optional<StartupError> readCallinfoBbs(DoorCall& call, const DropFileSource& files) {
    return readTextDropFile(call, files, "CALLINFO.BBS", ReadWording::standard,
                            [](TextFieldReader& in, DoorCall& out) {
                                out.userName = in.text();
                                // Taken as text rather than with number(), so an odd code cannot
                                // mark the reader failed. The codes do not rise with the speed: 0
                                // is 2400 and 1 is 300.
                                switch (support::textToInt(in.text())) {
                                    case 0:
                                        out.baudRate = 2400;
                                        break;
                                    case 1:
                                        out.baudRate = 300;
                                        break;
                                    case 2:
                                        out.baudRate = 1200;
                                        break;
                                    case 3:
                                        out.baudRate = 9600;
                                        break;
                                    case 4:
                                        out.baudRate = 19200;
                                        break;
                                    case 5:
                                        // Speed 0 is also what readDoorSys stores when the port is
                                        // 0.
                                        out.baudRate = 0;
                                        break;
                                    default:
                                        break;  // an unknown code leaves the speed as it was
                                }
                                out.userLocation = in.text();
                                out.securityLevel = low16(in.number());
                                out.timeLimitMinutes = held16(in.number());
                                out.ansiEnabled = in.flag("COLOR");
                                in.skipLines(10);
                                out.userPhone = in.text();
                                in.skipLines(11);
                                out.commPort = static_cast<std::int16_t>(in.portCharacter());
                            });
}

std::optional<StartupError> readSfdoorsDat(DoorCall& call, const DropFileSource& files) {
    return readTextDropFile(call, files, "SFDOORS.DAT", ReadWording::standard,
                            [](TextFieldReader& in, DoorCall& out) {
                                in.skipLines(1);
                                out.userName = in.text();
                                in.skipLines(2);
                                out.baudRate = in.number();
                                // The port is a bare number here, not a COM1: style name, so it is
                                // read with number() and a line that is no number fails the file.
                                out.commPort = low16(in.number());
                                out.timeLimitMinutes = held16(in.number());
                                in.skipLines(2);
                                out.ansiEnabled = in.flag("TRUE");
                                out.securityLevel = low16(in.number());
                            });
}

std::optional<StartupError> readChainTxt(DoorCall& call, const DropFileSource& files) {
    return readTextDropFile(
        call, files, "CHAIN.TXT", ReadWording::standard, [](TextFieldReader& in, DoorCall& out) {
            in.skipLines(1);
            out.userHandle = in.text();
            out.userName = in.text();
            in.skipLines(7);
            out.securityLevel = low16(in.number());
            in.skipLines(2);
            out.ansiEnabled = in.flag("1");
            in.skipLines(1);
            // Some BBSes write the seconds left with two decimals ("2700.00"): the
            // whole part counts. More seconds than a 16-bit count holds give the
            // most it holds, rather than a time limit wrapped round to nonsense.
            const std::int32_t seconds = std::clamp<std::int32_t>(
                in.number(TextFieldReader::Decimals::wholePart),
                std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
            // Division drops the part of a minute: 2700 seconds give 45, 59 give 0, and 40000,
            // held at 32767 above, give 546.
            out.timeLimitMinutes = static_cast<std::int16_t>(seconds / 60);
            in.skipLines(3);
            out.baudRate = in.number();
            out.commPort = low16(in.number());
        });
}

std::optional<StartupError> readHalvikSys(DoorCall& call, const DropFileSource& files) {
    return readTextDropFile(call, files, "HALVIK.SYS", ReadWording::standard,
                            [](TextFieldReader& in, DoorCall& out) {
                                in.skipLines(1);
                                out.userName = in.text();
                                in.skipLines(1);
                                out.securityLevel = low16(in.number());
                                in.skipLines(1);
                                out.ansiEnabled = in.flag("Y");
                                out.timeLimitMinutes = held16(in.number());
                                in.skipLines(4);
                                out.commPort = low16(in.number());
                                out.baudRate = in.number();
                            });
}

std::optional<StartupError> readDoor32Sys(DoorCall& call, const DropFileSource& files) {
    return readTextDropFile(call, files, "DOOR32.SYS", ReadWording::standard,
                            [](TextFieldReader& in, DoorCall& out) {
                                HandedOverLine line;
                                line.commType = in.number();
                                line.handle = in.number();
                                const std::int32_t speed = in.number();
                                // A speed of 0 or below is replaced, so line.speed is taken from
                                // the file only when it is positive.
                                line.speed = speed > 0 ? speed : kDoor32RemoteSpeed;
                                in.skipLines(2);
                                out.userName = in.text();
                                out.userHandle = in.text();
                                out.securityLevel = low16(in.number());
                                out.timeLimitMinutes = held16(in.number());
                                // A number rather than an exact text as in the other formats: 1
                                // and anything above it turn graphics on.
                                out.ansiEnabled = in.number() >= 1;
                                out.nodeNumber = nodeNumber(in.text());
                                out.commPort = 0;
                                out.baudRate = line.commType == 0 ? 0 : line.speed;
                                // Stored for type 0 as well, so its presence alone does not tell a
                                // remote call from a local one; commType does.
                                out.handedOverLine = line;
                            });
}

}  // namespace zentar::door
