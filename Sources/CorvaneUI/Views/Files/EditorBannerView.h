#pragma once

#include "CorvaneUI/Files/Editor/EditorBannerPresentation.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace corvane::ui {

// The bar over a text tab's editor or preview: the file changed on disk, the version kept, the
// file deleted, or why it cannot be edited; on its faint fill, with a divider directly under it.
// Its words and buttons take the first of three forms that fits the bar's width: one row; the
// words wrapped, with the row of buttons under them at the trailing edge; the words wrapped, with
// the buttons stacked under them at the trailing edge. The bar is as tall as the form it shows,
// so that no line of its words is cut. With no banner it shows nothing and takes no room.
class EditorBannerView : public QWidget {
public:
    explicit EditorBannerView(QWidget *parent = nullptr);

    void present(const std::optional<EditorBannerPresentation::Banner> &banner);
    // A button pressed, with what it does.
    std::function<void(EditorBannerPresentation::Action)> onAction;

private:
    class Body;
    Body *body_;
};

} // namespace corvane::ui
