#pragma once
// The telnet protocol on a raw connection: a pure byte-stream state machine (no
// descriptor, no clock), so that anything can drive it, a fuzzer included.
//
// From the caller: IAC commands are removed (WILL, WONT, DO, DONT with their
// option byte; SB up to IAC SE, whatever lies between; every other IAC
// command), IAC IAC is one data byte 255, and CR NUL and CR LF are one CR
// (ENTER). To the caller: each byte 255 is sent as IAC IAC.
//
// This filter splits what arrives into data, commands and subnegotiations
// itself and hands Debian's libtelnet only the negotiations (IAC WILL, WONT, DO,
// DONT and an option): libtelnet keeps the options' state and escapes what the
// door sends, and never sees a subnegotiation, which is where it would switch
// on its zlib inflation of everything that follows. The door uses no
// subnegotiation, so all of them are dropped.
//
// Compression is never had: a caller's DO COMPRESS or DO COMPRESS2 is answered
// WONT, its WILL of either DONT, and its SB of either (the caller saying that
// what follows is compressed) WONT and DONT; each answer goes at most once a
// call, so a caller who asks again and again and never reads cannot pile them
// up. What follows such an SB is read as it comes, as the caller's data.
//
// Two modes:
//   passive    a BBS negotiated with the caller's client before the door got the
//              line: the door negotiates nothing and answers nothing but the
//              compression refusals, so what was agreed stays as it is.
//   negotiate  nothing negotiated (a bare listener, socat): the door offers at
//              once to echo and to suppress go-ahead (WILL ECHO, WILL SGA),
//              accepts the client's SGA, refuses every other option, and takes
//              a bare LF as ENTER too, so that a telnet client in character
//              mode sends each key as it is typed and echoes nothing itself.

#include <string>
#include <string_view>

#include "platform/line_filter.hpp"

struct telnet_t;
union telnet_event_t;

namespace zentar::platform {

enum class TelnetMode { passive, negotiate };

class TelnetFilter final : public ByteFilter {
  public:
    explicit TelnetFilter(TelnetMode mode = TelnetMode::passive);
    ~TelnetFilter() override;
    TelnetFilter(const TelnetFilter&) = delete;
    TelnetFilter& operator=(const TelnetFilter&) = delete;

    void fromCaller(std::string_view in, std::string& out) override;
    void toCaller(char byte, std::string& out) override;
    // The opening offer (negotiate mode) and the answers to the caller's
    // requests, in the order they arose.
    void takeReplies(std::string& out) override;

  private:
    enum class State { data, command, option, subOption, sub, subCommand, oldCompressEnd };

    static void onEvent(::telnet_t* telnet, ::telnet_event_t* event, void* user);
    void takeData(char c);
    // A byte where data is read: an IAC starts a command.
    void dataByte(unsigned char byte);
    // The byte after an IAC, in the data or inside a subnegotiation.
    void command(unsigned char byte);
    void negotiation(unsigned char command, unsigned char option);
    // Appends IAC `command` `option`, unless this refusal has been sent before.
    void refuse(unsigned char command, unsigned char option);

    TelnetMode mode_;
    telnet_t* telnet_ = nullptr;
    std::string* data_ = nullptr;     // where fromCaller's data goes while it runs
    std::string* sending_ = nullptr;  // where toCaller's bytes go while it runs
    std::string replies_;
    State state_ = State::data;
    unsigned char command_ = 0;    // the WILL, WONT, DO or DONT waiting for its option
    unsigned char subOption_ = 0;  // the option of the subnegotiation being read
    bool afterCr_ = false;         // the last data byte was CR
    unsigned refused_ = 0;         // the compression refusals sent, one bit each
};

}  // namespace zentar::platform
