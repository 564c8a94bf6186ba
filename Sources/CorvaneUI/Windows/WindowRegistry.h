#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/WindowModel/WindowPeers.h"
#include "CorvaneUI/Windows/WindowID.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace corvane::ui {

// Every main window's model, one per window identity, made on first use by the start-up's
// factory and kept until the window is gone for good. The main window's model is kept aside when
// it closes while other windows stay, so that opening it again finds it as it was.
class WindowRegistry : public ObservableObject, public WindowPeers {
public:
    using Factory = std::function<std::unique_ptr<AppModel>(const WindowID &)>;

    explicit WindowRegistry(Factory factory, QObject *parent = nullptr);
    ~WindowRegistry() override;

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
    Factory factory_;
    std::unordered_map<WindowID, std::unique_ptr<AppModel>> models_;
    bool terminating_ = false;
};

} // namespace corvane::ui
