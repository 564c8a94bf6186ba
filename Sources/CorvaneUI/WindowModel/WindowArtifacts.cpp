/*
 * Reads the pages published by the front session and opens or copies their links.
 * readFrontArtifacts notes the front's key, then starts read, which asks the store in the
 * background and shows the result if its token is still alive. The key marks whose pages are
 * shown, so a change of front empties the list at once.
 */
#include "CorvaneUI/WindowModel/WindowArtifacts.h"

#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/Runner/RunLookup.h"

namespace corvane::ui {

WindowArtifacts::WindowArtifacts(Services services, WindowTabs &tabs, TabOpening &opening)
    : services_(std::move(services)), tabs_(tabs), opening_(opening), reading_(this) {}

void WindowArtifacts::setFrontArtifacts(std::vector<SessionArtifact> artifacts) {
    assign(frontArtifacts_, std::move(artifacts), &WindowArtifacts::frontArtifactsChanged);
}

void WindowArtifacts::readFrontArtifacts() {
    // Cancelled before the front is looked at, so that an earlier read cannot fill the list after
    // the front closed or turned to another provider.
    reading_.cancel();
    const std::optional<SessionSummary> front = tabs_.openSession();
    if (!front || front->provider() != ProviderID::claudeCode) {
        frontArtifactsKey_.reset();
        setFrontArtifacts({});
        return;
    }
    const SessionKey key = front->key();
    // Reading the same key again leaves its pages up until the new ones arrive; another key's
    // pages go at once.
    if (frontArtifactsKey_ != key) {
        frontArtifactsKey_ = key;
        setFrontArtifacts({});
    }
    std::vector<SessionKey> keys{key};
    // A session held by a run under another key has its card read from that run's transcript.
    if (const RunLookup *lookup = services_.lookup)
        if (auto held = lookup->heldKey(*front); held && !(*held == key))
            keys.push_back(*held);
    Token token = reading_.begin();
    QPointer<WindowArtifacts> self(this);
    detach(read(std::move(self), std::move(keys), std::move(token)), "reading artifacts");
}

QCoro::Task<> WindowArtifacts::read(QPointer<WindowArtifacts> self, std::vector<SessionKey> keys,
                                    Token token) {
    if (!self)
        co_return;
    core::SessionStore *store = self->services_.store;
    std::vector<SessionArtifact> found;
    auto query = [store, keys] { return store->artifacts(keys); };
    try {
        found = co_await offMain(*self->services_.background, std::move(query));
    } catch (const std::exception &) {
        co_return; // what is shown stays
    }
    // Every change of the front's key reads again, which ends this read's token.
    if (!self || !token.alive())
        co_return;
    self->setFrontArtifacts(std::move(found));
}

void WindowArtifacts::openArtifact(const SessionArtifact &artifact) {
    // An unset callback is skipped here, since calling an empty std::function throws.
    if (ArtifactLink::isClaudePage(artifact.url) && services_.openLink)
        services_.openLink(artifact.url.absoluteString());
}

void WindowArtifacts::copyLink(const SessionArtifact &artifact) {
    if (ArtifactLink::isClaudePage(artifact.url) && services_.copyText)
        services_.copyText(artifact.url.absoluteString());
}

void WindowArtifacts::chooseArtifact(const ArtifactHit &hit, bool opening) {
    WindowTabs &tabs = tabs_;
    // The switcher is hidden even when openArtifact then refuses the page as not the agent's own.
    if (opening) {
        tabs.hideSwitcher();
        openArtifact(hit.artifact);
        return;
    }
    opening_.choose(hit.session, false);
}

} // namespace corvane::ui
