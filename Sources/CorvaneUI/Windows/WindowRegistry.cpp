#include "CorvaneUI/Windows/WindowRegistry.h"

#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <algorithm>

namespace corvane::ui {

WindowRegistry::WindowRegistry(Factory factory, QObject *parent)
    : ObservableObject(parent), factory_(std::move(factory)) {}

WindowRegistry::~WindowRegistry() {
    for (auto &[window, model] : models_)
        model->stop();
}

AppModel &WindowRegistry::model(const WindowID &window) {
    auto found = models_.find(window);
    if (found == models_.end()) {
        auto made = factory_(window);
        made->setWindows(this);
        found = models_.emplace(window, std::move(made)).first;
    }
    return *found->second;
}

AppModel *WindowRegistry::existingModel(const WindowID &window) const {
    const auto found = models_.find(window);
    return found == models_.end() ? nullptr : found->second.get();
}

void WindowRegistry::windowClosed(const WindowID &window, bool othersOpen) {
    const auto found = models_.find(window);
    if (found == models_.end())
        return;
    found->second->stop();
    if (window.isPrimary() && othersOpen)
        return;
    models_.erase(found);
}

AppModel *WindowRegistry::modelShowing(const SessionKey &key) const {
    for (AppModel *model : modelsInOrder()) {
        const auto &open = model->tabs().openSession();
        if (open && open->key() == key)
            return model;
    }
    return nullptr;
}

std::vector<AppModel *> WindowRegistry::modelsInOrder() const {
    std::vector<std::pair<std::string, AppModel *>> ordered;
    for (const auto &[window, model] : models_)
        ordered.emplace_back(window.id.uppercaseText(), model.get());
    std::sort(ordered.begin(), ordered.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<AppModel *> models;
    for (const auto &[text, model] : ordered)
        models.push_back(model);
    return models;
}

} // namespace corvane::ui
