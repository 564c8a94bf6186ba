/*
 * Adapts the session store to the narrower theme interface by forwarding each call unchanged. It
 * adds no locking, caching or error handling, so blocking and exceptions reach the caller, and the
 * theme model's background jobs are where they are dealt with.
 */
#include "CorvaneUI/Terminal/ThemeStore.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

namespace corvane::ui {

namespace {

class SessionThemeStore : public ThemeStore {
public:
    explicit SessionThemeStore(std::shared_ptr<core::SessionStore> store)
        : store_(std::move(store)) {}
    ThemeLibrary themeLibrary() override { return store_->themeLibrary(); }
    void saveTheme(const TerminalTheme &theme) override { store_->saveTheme(theme); }
    void deleteTheme(const ThemeID &id) override { store_->deleteTheme(id); }
    void setTheme(const std::optional<ThemeID> &theme, const SessionKey &session) override {
        store_->setTheme(theme, session);
    }
    void setTheme(const std::optional<ThemeID> &theme, const ProjectKey &project) override {
        store_->setTheme(theme, project);
    }
    void setTheme(const std::optional<ThemeID> &theme, const UserProjectID &project) override {
        store_->setTheme(theme, project);
    }
    void setAppThemeChoice(const ThemeChoice &choice) override {
        store_->setAppThemeChoice(choice);
    }

private:
    std::shared_ptr<core::SessionStore> store_;
};

} // namespace

// The adapter shares ownership of the session store, so a background job holding only the returned
// pointer still keeps the underlying store alive.
std::shared_ptr<ThemeStore> ThemeStore::over(std::shared_ptr<core::SessionStore> store) {
    return std::make_shared<SessionThemeStore>(std::move(store));
}

} // namespace corvane::ui
