#include "platform/telnet_filter.hpp"

#include <libtelnet.h>

#include <cstring>
#include <new>

namespace zentar::platform {

TelnetFilter::TelnetFilter() {
    telnet_ = ::telnet_init(nullptr, &TelnetFilter::onEvent, TELNET_FLAG_PROXY, this);
    if (telnet_ == nullptr) throw std::bad_alloc();
}

TelnetFilter::~TelnetFilter() {
    ::telnet_free(telnet_);
}

void TelnetFilter::onEvent(telnet_t*, telnet_event_t* event, void* user) {
    auto* self = static_cast<TelnetFilter*>(user);
    if (self->sink_ == nullptr) return;
    switch (event->type) {
        case TELNET_EV_DATA:
            // Data events come only from the caller's bytes.
            if (!self->sending_ && !self->inLongSubnegotiation_)
                self->takeData({event->data.buffer, event->data.size});
            break;
        case TELNET_EV_WARNING:
            // libtelnet keeps at most 16 KiB of a subnegotiation and reads the
            // rest of a longer one as data; the rest is dropped here instead,
            // up to the IAC SE that ends it. Debian's build leaves the warning's
            // error code unset (reading it would read whatever the stack held, not
            // even a valid error code), so its message alone tells it.
            if (event->error.msg != nullptr &&
                std::strstr(event->error.msg, "buffer size limit") != nullptr) {
                self->inLongSubnegotiation_ = true;
            }
            break;
        case TELNET_EV_IAC:
            if (event->iac.cmd == TELNET_SE) self->inLongSubnegotiation_ = false;
            break;
        case TELNET_EV_SEND:
            if (self->sending_) self->sink_->append(event->data.buffer, event->data.size);
            break;
        default:
            // Negotiation, subnegotiation and other commands of the caller's
            // client: the door has no use for them. A protocol error leaves
            // libtelnet reading data again.
            break;
    }
}

void TelnetFilter::takeData(std::string_view data) {
    for (const char c : data) {
        if (afterCr_ && (c == '\n' || c == '\0')) {
            afterCr_ = false;
            continue;
        }
        afterCr_ = c == '\r';
        sink_->push_back(c);
    }
}

void TelnetFilter::fromCaller(std::string_view in, std::string& out) {
    sink_ = &out;
    sending_ = false;
    ::telnet_recv(telnet_, in.data(), in.size());
    sink_ = nullptr;
}

void TelnetFilter::toCaller(char byte, std::string& out) {
    sink_ = &out;
    sending_ = true;
    ::telnet_send(telnet_, &byte, 1);
    sending_ = false;
    sink_ = nullptr;
}

}  // namespace zentar::platform
