/*
 * Builds a Qt palette by overwriting roles in the copy passed in, for the active, inactive and
 * disabled groups alike, so the colours hold when the window loses focus. Roles not set here keep
 * the values they came with.
 */
#include "CorvaneUI/Views/Files/EditorColours.h"

#include "CorvaneUI/Kit/ThemeColors.h"

namespace corvane::ui {

QPalette EditorColours::palette(const EditorPalette &colours, QPalette from) {
    const QColor ground = colorOf(colours.background);
    const QColor text = colorOf(colours.foreground);
    // A shade of the ground towards the text: a scroll bar's handle and its edges read on the
    // ground in a dark theme as in a light one.
    const auto shade = [&](double towardsText) {
        return colorOf(colours.background.blended(towardsText, colours.foreground));
    };
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        from.setColor(group, QPalette::Base, ground);
        from.setColor(group, QPalette::Window, ground);
        // The frame roles are steps from ground to text, not lighter or darker by name: on a pale
        // ground with dark text, Light comes out darker than Base.
        from.setColor(group, QPalette::AlternateBase, shade(0.05));
        from.setColor(group, QPalette::Button, shade(0.12));
        from.setColor(group, QPalette::Light, shade(0.25));
        from.setColor(group, QPalette::Midlight, shade(0.18));
        from.setColor(group, QPalette::Mid, shade(0.30));
        from.setColor(group, QPalette::Dark, shade(0.40));
        from.setColor(group, QPalette::Shadow, shade(0.50));
        from.setColor(group, QPalette::PlaceholderText, colorOf(colours.muted));
        from.setColor(group, QPalette::Highlight, colorOf(colours.selection));
        from.setColor(group, QPalette::HighlightedText, text);
        // Disabled text keeps the colours of the incoming palette, so a disabled control can still
        // look different from an enabled one.
        if (group == QPalette::Disabled)
            continue;
        from.setColor(group, QPalette::Text, text);
        from.setColor(group, QPalette::WindowText, text);
        from.setColor(group, QPalette::ButtonText, text);
    }
    return from;
}

} // namespace corvane::ui
