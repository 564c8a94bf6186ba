#include "CorvaneCore/Remote/Hosting/RemoteHostedListing.h"

#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"

namespace corvane::core {

RemoteHostedListing RemoteHostedListing::from(const RemoteConnectReport &report) {
    using Kind = RemoteConnectReport::HostedState::Kind;
    RemoteHostedListing listing;
    switch (report.hostedState.kind) {
    case Kind::listed:
        listing.isComplete = true;
        listing.sessions = report.hosted;
        break;
    case Kind::noServer:
        listing.isComplete = true;
        break;
    case Kind::noTmux:
        listing.shortfall = "tmux is not there";
        listing.hasNoTmux = true;
        break;
    case Kind::failed:
        listing.shortfall = report.hostedState.reason;
        break;
    }
    return listing;
}

} // namespace corvane::core
