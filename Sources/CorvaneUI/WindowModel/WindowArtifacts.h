#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/PublishedArtifact.h"
#include "model/SessionKey.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class TabOpening;
class WindowTabs;

// The pages the front session published on the agent's web service: read when the front
// changes and when the list delivers rows; opened or copied only when they are the agent's own
// pages.
class WindowArtifacts : public ObservableObject {
    Q_OBJECT
public:
    // The store the pages are read from, off the main thread; the runs whose sessions read
    // theirs again; and the platform's opening and copying of a link.
    struct Services {
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        const RunLookup *lookup = nullptr;
        std::function<void(const std::string &link)> openLink;
        std::function<void(const std::string &text)> copyText;
    };

    WindowArtifacts(Services services, WindowTabs &tabs, TabOpening &opening);

    const std::vector<SessionArtifact> &frontArtifacts() const {
        return track(frontArtifacts_, &WindowArtifacts::frontArtifactsChanged);
    }
    void setFrontArtifacts(std::vector<SessionArtifact> artifacts);
    const std::optional<SessionKey> &frontArtifactsKey() const { return frontArtifactsKey_; }

    // Starts reading the front session's pages; a running read is cancelled.
    void readFrontArtifacts();
    void openArtifact(const SessionArtifact &artifact);
    void copyLink(const SessionArtifact &artifact);
    // The quick switcher's choice of a page: the alternate action opens it, the plain one
    // reveals the session that published it.
    void chooseArtifact(const ArtifactHit &hit, bool opening);

Q_SIGNALS:
    void frontArtifactsChanged();

private:
    static QCoro::Task<> read(QPointer<WindowArtifacts> self, std::vector<SessionKey> keys,
                              Token token);

    Services services_;
    WindowTabs &tabs_;
    TabOpening &opening_;
    std::vector<SessionArtifact> frontArtifacts_;
    std::optional<SessionKey> frontArtifactsKey_;
    TaskSlot reading_;
};

} // namespace corvane::ui
