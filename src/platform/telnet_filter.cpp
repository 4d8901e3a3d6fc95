#include "platform/telnet_filter.hpp"

#include <libtelnet.h>

#include <new>

namespace zentar::platform {

namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kDont = 254;
constexpr unsigned char kDo = 253;
constexpr unsigned char kWont = 252;
constexpr unsigned char kWill = 251;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kCompress = 85;
constexpr unsigned char kCompress2 = 86;

bool isCompression(unsigned char option) {
    return option == kCompress || option == kCompress2;
}

// What the door supports when it negotiates: it echoes and suppresses go-ahead,
// and lets the client suppress go-ahead too. libtelnet refuses every other option.
const telnet_telopt_t kNegotiated[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetFilter::TelnetFilter(TelnetMode mode) : mode_(mode) {
    const bool negotiates = mode == TelnetMode::negotiate;
    telnet_ = ::telnet_init(negotiates ? kNegotiated : nullptr, &TelnetFilter::onEvent,
                            negotiates ? 0 : TELNET_FLAG_PROXY, this);
    if (telnet_ == nullptr) throw std::bad_alloc();
    if (negotiates) {
        ::telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
        ::telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    }
}

TelnetFilter::~TelnetFilter() {
    ::telnet_free(telnet_);
}

void TelnetFilter::onEvent(telnet_t*, telnet_event_t* event, void* user) {
    // libtelnet is given negotiations and the door's own bytes only: what it has
    // to send is all that matters here. Its other events (the options' changes, a
    // protocol error) need nothing of the door.
    auto* self = static_cast<TelnetFilter*>(user);
    if (event->type != TELNET_EV_SEND) return;
    std::string& to = self->sending_ != nullptr ? *self->sending_ : self->replies_;
    to.append(event->data.buffer, event->data.size);
}

void TelnetFilter::takeData(char c) {
    if (afterCr_ && (c == '\n' || c == '\0')) {
        afterCr_ = false;
        return;
    }
    afterCr_ = c == '\r';
    if (c == '\n' && mode_ == TelnetMode::negotiate) c = '\r';
    data_->push_back(c);
}

void TelnetFilter::command(unsigned char byte) {
    switch (byte) {
        case kIac:
            takeData(static_cast<char>(kIac));
            state_ = State::data;
            break;
        case kSb:
            state_ = State::subOption;
            break;
        case kWill:
        case kWont:
        case kDo:
        case kDont:
            command_ = byte;
            state_ = State::option;
            break;
        default:
            // SE outside a subnegotiation, NOP, GA, AYT and the rest: nothing
            // for the door.
            state_ = State::data;
            break;
    }
}

void TelnetFilter::refuse(unsigned char command, unsigned char option) {
    const unsigned bit = 1u << ((option == kCompress2 ? 2u : 0u) + (command == kDont ? 1u : 0u));
    if ((refused_ & bit) != 0) return;
    refused_ |= bit;
    replies_ += static_cast<char>(kIac);
    replies_ += static_cast<char>(command);
    replies_ += static_cast<char>(option);
}

void TelnetFilter::negotiation(unsigned char command, unsigned char option) {
    if (isCompression(option)) {
        if (command == kDo) refuse(kWont, option);
        if (command == kWill) refuse(kDont, option);
        return;
    }
    const char bytes[] = {static_cast<char>(kIac), static_cast<char>(command),
                          static_cast<char>(option)};
    ::telnet_recv(telnet_, bytes, sizeof bytes);
}

void TelnetFilter::dataByte(unsigned char byte) {
    if (byte == kIac) {
        state_ = State::command;
    } else {
        takeData(static_cast<char>(byte));
    }
}

void TelnetFilter::fromCaller(std::string_view in, std::string& out) {
    data_ = &out;
    for (const char c : in) {
        const auto byte = static_cast<unsigned char>(c);
        switch (state_) {
            case State::data:
                dataByte(byte);
                break;
            case State::command:
                command(byte);
                break;
            case State::option:
                state_ = State::data;
                negotiation(command_, byte);
                break;
            case State::subOption:
                if (isCompression(byte)) {
                    refuse(kWont, byte);
                    refuse(kDont, byte);
                }
                subOption_ = byte;
                state_ = State::sub;
                break;
            case State::sub:
                if (byte == kIac) {
                    state_ = State::subCommand;
                } else if (subOption_ == kCompress && byte == kWill) {
                    // The first version's start, IAC SB COMPRESS WILL SE, ends
                    // without an IAC.
                    state_ = State::oldCompressEnd;
                }
                break;
            case State::oldCompressEnd:
                state_ = State::data;
                if (byte != kSe) dataByte(byte);
                break;
            case State::subCommand:
                if (byte == kIac) {
                    state_ = State::sub;  // a 255 inside the subnegotiation
                } else if (byte == kSe) {
                    state_ = State::data;
                } else {
                    // Any other command ends the subnegotiation and counts as
                    // itself, as libtelnet and other readers take it.
                    command(byte);
                }
                break;
        }
    }
    data_ = nullptr;
}

void TelnetFilter::toCaller(char byte, std::string& out) {
    sending_ = &out;
    ::telnet_send(telnet_, &byte, 1);
    sending_ = nullptr;
}

void TelnetFilter::takeReplies(std::string& out) {
    out += replies_;
    replies_.clear();
}

}  // namespace zentar::platform
