#pragma once
// The telnet protocol on a raw connection that a BBS hands over: a pure
// byte-stream state machine (no descriptor, no clock), so that anything can
// drive it, a fuzzer included.
//
// From the caller: IAC commands are removed (WILL, WONT, DO, DONT with their
// option byte; SB up to IAC SE, whatever lies between; every other IAC
// command), IAC IAC is one data byte 255, and CR NUL and CR LF are one CR
// (ENTER). To the caller: each byte 255 is sent as IAC IAC. The door negotiates
// nothing and answers nothing: what the BBS agreed with the client stays as it
// is. The protocol itself is Debian's libtelnet, in its proxy mode, which
// passes negotiation on as events instead of answering it.

#include <string>
#include <string_view>

#include "platform/line_filter.hpp"

struct telnet_t;
union telnet_event_t;

namespace zentar::platform {

class TelnetFilter final : public ByteFilter {
  public:
    TelnetFilter();
    ~TelnetFilter() override;
    TelnetFilter(const TelnetFilter&) = delete;
    TelnetFilter& operator=(const TelnetFilter&) = delete;

    void fromCaller(std::string_view in, std::string& out) override;
    void toCaller(char byte, std::string& out) override;

  private:
    static void onEvent(::telnet_t* telnet, ::telnet_event_t* event, void* user);
    void takeData(std::string_view data);

    telnet_t* telnet_ = nullptr;
    std::string* sink_ = nullptr;        // where the events of the current call go
    bool sending_ = false;               // the current call is toCaller
    bool afterCr_ = false;               // the last data byte was CR
    bool inLongSubnegotiation_ = false;  // past libtelnet's limit, before IAC SE
};

}  // namespace zentar::platform
