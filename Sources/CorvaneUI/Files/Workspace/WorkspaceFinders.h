#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"

#include "CorvaneCore/Files/TextLocation.h"

#include "model/FileLocation.h"
#include "model/Uuid.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::ui {

class Background;
class FileServices;
class OpenFileModel;
class WorkspaceRoot;
struct EditorTab;

// The finders of one window's file workspace: the find bar of the front editor, the Go to Line
// field over it, and the Open File finder over the root. Each leaves a request for the views
// (an int request is a counter, a serial tells one request from the next) and keeps where the
// keyboard goes when it closes. Reads the root it is given; reads the front tab, opens files and
// moves the keyboard through the hooks of `Workspace`. Main thread.
class WorkspaceFinders : public ObservableObject {
    Q_OBJECT
public:
    // The find bar's actions.
    enum class FindAction {
        showFindInterface,
        nextMatch,
        previousMatch,
        replaceAll,
        replace,
        replaceAndFind,
        setSearchString,
        hideFindInterface,
        showReplaceInterface,
    };
    // A find action for the front editor; a new serial for every request.
    struct FindRequest {
        FindAction action = FindAction::showFindInterface;
        int serial = 0;
        bool operator==(const FindRequest &) const = default;
    };

    // A pending go-to-line for one tab; each new serial is one request.
    struct LineRequest {
        core::TextLocation location{1};
        Uuid editor;
        int serial = 0;
        bool operator==(const LineRequest &) const = default;
    };

    // A request of the Open File finder: the text typed into it and where to land once a file
    // is chosen.
    struct FinderRequest {
        std::string query;
        std::optional<core::TextLocation> location;
        bool operator==(const FinderRequest &) const = default;
    };

    // What the workspace that owns the finders does for them. Set once, every one of them.
    struct Workspace {
        // The front tab of the root's group; none without one.
        std::function<const EditorTab *()> frontTab;
        // Opens a file in a tab that takes the keyboard, and shows it in the panel.
        std::function<void(const FileLocation &file,
                           const std::optional<core::TextLocation> &location)>
            open;
        // Turns a tab showing its preview back to its text.
        std::function<void(Uuid tab)> showSource;
        // Last known: an editor text view holds the keyboard.
        std::function<bool()> editorHoldsKeyboard;
        // Hands the keyboard to the front editor, or back to the session's terminal.
        std::function<void()> focusEditor;
        std::function<void()> focusTerminal;
    };

    // Without `services` Open File lists no root of this computer, and no unsaved or recent files.
    WorkspaceFinders(const WorkspaceRoot &root, FileServices *services, Background *background,
                     Workspace workspace);
    ~WorkspaceFinders() override;

    // ---- Find (WorkspaceFinders.cpp) ----

    const std::optional<FindRequest> &findRequest() const {
        return track(findRequest_, &WorkspaceFinders::findRequestChanged);
    }
    void setFindRequest(std::optional<FindRequest> request);
    // Hands a find action to the front editor when it shows text.
    void performFind(FindAction action);

    // ---- Open File (WorkspaceFinders.cpp) ----

    // The Open File finder's model, made with the workspace.
    std::shared_ptr<OpenFileModel> finder;
    bool isFinderVisible() const {
        return track(finderVisible_, &WorkspaceFinders::isFinderVisibleChanged);
    }
    void setFinderVisible(bool visible);
    int finderFocusRequest() const {
        return track(finderFocusRequest_, &WorkspaceFinders::finderFocusRequestChanged);
    }
    void requestFinderFocus();
    // The Open File finder, over the root; with a query typed and a place to land.
    void showFinder();
    void showFinder(const std::string &query, const std::optional<core::TextLocation> &location);
    // The finder's last request; none until one was made.
    const std::optional<FinderRequest> &finderRequest() const { return finderRequest_; }
    // Hides the finder and stops its model, which keeps what it shows.
    void hideFinder();
    // Opens a file the finder offers (relative to the root), where the finder's request said
    // when its query is still the one typed for it, and puts the finder away.
    void openFinderResult(const std::string &path);
    void openFinderSelection();
    // The query and place of the last request that named a place.
    std::optional<std::pair<std::string, core::TextLocation>> finderLocation;

    // ---- Go to Line (WorkspaceFindersGoToLine.cpp) ----

    bool isGoToLineVisible() const {
        return track(goToLineVisible_, &WorkspaceFinders::isGoToLineVisibleChanged);
    }
    void setGoToLineVisible(bool visible);
    int goToLineFocusRequest() const {
        return track(goToLineFocusRequest_, &WorkspaceFinders::goToLineFocusRequestChanged);
    }
    void requestGoToLineFocus();
    // Shows the field over a front text tab (its source), or gives it the keyboard again.
    void showGoToLine();
    // Hides the field and gives the keyboard back to where it was when the field opened.
    void cancelGoToLine();
    // Hides the field and leaves the keyboard where it is.
    void dismissGoToLine();
    // Hides the field and asks the front text tab's source to show the location.
    void goTo(const core::TextLocation &location);

    const std::optional<LineRequest> &lineRequest() const {
        return track(lineRequest_, &WorkspaceFinders::lineRequestChanged);
    }
    void setLineRequest(std::optional<LineRequest> request);
    void dropLineRequest() { setLineRequest(std::nullopt); }
    // A new request, of the next serial, for a tab to show a location.
    void requestLine(Uuid tab, const core::TextLocation &location);
    // A tab that goes takes its pending request with it.
    void dropLineRequestFor(Uuid tab);
    // The editor carried out the request of this serial; a newer one stays pending.
    void lineShown(int serial);

Q_SIGNALS:
    void isFinderVisibleChanged();
    void findRequestChanged();
    void finderFocusRequestChanged();
    void lineRequestChanged();
    void isGoToLineVisibleChanged();
    void goToLineFocusRequestChanged();

private:
    OpenFileModel &openFileModel();
    static QCoro::Task<> resolveRecent(QPointer<WorkspaceFinders> self, Background *background,
                                       FileKey root, std::filesystem::path rootURL,
                                       std::vector<std::filesystem::path> recent);

    const WorkspaceRoot &root_;
    FileServices *services_;
    Background *background_;
    Workspace workspace_;
    bool finderVisible_ = false;
    int finderFocusRequest_ = 0;
    std::optional<FinderRequest> finderRequest_;
    std::optional<FindRequest> findRequest_;
    int findSerial_ = 0;
    std::optional<LineRequest> lineRequest_;
    int lineSerial_ = 0;
    bool goToLineVisible_ = false;
    int goToLineFocusRequest_ = 0;
    bool goToLineReturnsToEditor_ = true;
};

} // namespace corvane::ui
