#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/WindowModel/WindowPeers.h"
#include "CorvaneUI/Windows/WindowID.h"
#include "CorvaneUI/Windows/WindowList.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::core {
class SessionStore;
}

namespace corvane::ui {

class Background;

// Every main window's model, one per window identity, made on first use by the start-up's
// factory and kept until the window is gone for good. The main window's model is kept aside when
// it closes while other windows stay, so that opening it again finds it as it was.
class WindowRegistry : public ObservableObject, public WindowPeers {
public:
    using Factory = std::function<std::unique_ptr<AppModel>(const WindowID &)>;

    explicit WindowRegistry(Factory factory, QObject *parent = nullptr);
    ~WindowRegistry() override;

    // Keeps the list of open windows in `store` from now on, starting from the list saved at
    // the last quit: those windows are handed out once for reopening.
    void keepWindowList(core::SessionStore &store, Background &background, WindowList saved);
    // The saved windows still to reopen, in saved order; the list is empty afterwards.
    std::vector<WindowID> takeWindowsToReopen();
    // The windows besides the main one that are open, in the order they first opened.
    const std::vector<WindowID> &openWindows() const { return open_; }

    AppModel &model(const WindowID &window);
    AppModel *existingModel(const WindowID &window) const;
    // The window closed: another window's model is stopped and forgotten; the main window's
    // stays (stopped) while other windows are open, so that it comes back as it was.
    void windowClosed(const WindowID &window, bool othersOpen);

    void setTerminating(bool terminating) { terminating_ = terminating; }
    bool isTerminating() const override { return terminating_; }
    AppModel *modelShowing(const SessionKey &key) const override;
    std::vector<AppModel *> modelsInOrder() const override;

private:
    struct Save {
        std::string key;
        // For the log: what could not be saved.
        std::string what;
        // None removes the row.
        std::optional<std::string> text;
    };

    void takePlace(AppModel &primary);
    void forget(const WindowID &window);
    void saveOpenWindows();
    void setPrimaryClosed(bool closed);
    void save(Save save);
    static QCoro::Task<> drainSaves(QPointer<WindowRegistry> self);

    Factory factory_;
    std::unordered_map<WindowID, std::unique_ptr<AppModel>> models_;
    bool terminating_ = false;
    core::SessionStore *store_ = nullptr;
    Background *background_ = nullptr;
    std::vector<WindowID> open_;
    std::vector<WindowID> toReopen_;
    bool primaryClosed_ = false;
    // Saves reach the store one at a time, in the order they were asked for.
    std::deque<Save> saves_;
    bool saving_ = false;
};

} // namespace corvane::ui
