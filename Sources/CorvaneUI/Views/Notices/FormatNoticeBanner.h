#pragma once

#include "model/FormatNotice.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvane::ui {

class WindowFlags;
class WindowMachines;

// The words of the banner that says an agent's files no longer read as expected.
struct FormatNoticeBannerPresentation {
    // "Corvane can’t make sense of part of Claude Code 2.1.3 on studio"
    std::string headline;
    // The problem, upper-cased at its start, ". " and what it means for the person.
    std::string detail;
    // "Hide this until Claude Code on studio is updated"
    std::string dismissHelp;

    bool operator==(const FormatNoticeBannerPresentation &) const = default;

    // `machine` is the name of the notice's remote computer; none for this one.
    static FormatNoticeBannerPresentation make(const FormatNotice &notice,
                                               const std::optional<std::string> &machine);
};

// One notice: a warning mark, the two lines and "Dismiss", on an orange ground.
class FormatNoticeBanner : public QWidget {
    Q_OBJECT

public:
    FormatNoticeBanner(const FormatNoticeBannerPresentation &shown, std::function<void()> dismiss,
                       QWidget *parent = nullptr);

    QLabel *headline() const { return headline_; }
    QLabel *detail() const { return detail_; }
    QPushButton *dismissButton() const { return dismiss_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *headline_;
    QLabel *detail_;
    QPushButton *dismiss_;
};

// One banner for each format notice the window lists, in order; "Dismiss" has the format watch
// hide that notice until the agent is updated.
class FormatNoticeBanners : public QWidget {
public:
    // The notices are `flags`' own, each naming its computer by its badge in `machines`.
    FormatNoticeBanners(WindowFlags &flags, const WindowMachines &machines,
                        QWidget *parent = nullptr);

    std::vector<FormatNoticeBanner *> banners() const;

private:
    void render();

    WindowFlags &flags_;
    const WindowMachines &machines_;
    QVBoxLayout *column_;
    std::vector<FormatNotice> shown_;
    std::vector<FormatNoticeBannerPresentation> shownTexts_;
};

} // namespace corvane::ui
