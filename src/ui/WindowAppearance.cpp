/*
 * Builds the palettes widgets draw with from the chosen light or dark appearance and keeps them
 * current. standardPalette keeps the desktop's palette when its window colour already matches the
 * appearance wanted; otherwise it builds one from the kit's colours, taking the desktop's
 * highlight as the accent. followAppearance applies the result to one widget and applies it again
 * on each change signal of the shared appearance. followAppearanceInEveryWindow creates, once per
 * process, an object that does the same for the application palette and tooltips, installs the
 * boundary style, and repaints each tooltip label as it shows.
 */
#include "ui/WindowAppearance.h"

#include "platform/desktop/ColorScheme.h"

#include "ui/ControlBoundaryStyle.h"
#include "ui/VeltoColor.h"
#include "ui/VeltoUI.h"

#include <QtCore/QEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

namespace velto {
namespace {

// Judges a palette by the lightness of its active window colour alone: 0.2 counts as dark, while
// exactly 0.5 and anything above count as light.
DrawingAppearance appearanceOf(const QPalette &palette) {
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5 ? DrawingAppearance::dark
                                                                                : DrawingAppearance::light;
}

// Roles not set here keep the defaults of a newly made QPalette; each role that is set takes the
// kit colour resolved for this appearance and accent.
QPalette kitPalette(DrawingAppearance appearance, const QColor &accent) {
    namespace Colors = VeltoUI::Colors;
    auto color = [&](const VeltoColor &kitColor) { return kitColor.resolved(appearance, accent); };
    QPalette palette;
    palette.setColor(QPalette::Window, color(Colors::canvas));
    palette.setColor(QPalette::WindowText, color(Colors::label));
    palette.setColor(QPalette::Base, color(Colors::field));
    palette.setColor(QPalette::AlternateBase, color(Colors::canvasEdge));
    palette.setColor(QPalette::Text, color(Colors::label));
    palette.setColor(QPalette::PlaceholderText, color(Colors::secondaryLabel));
    palette.setColor(QPalette::Button, color(Colors::interactiveIdle));
    palette.setColor(QPalette::ButtonText, color(Colors::label));
    palette.setColor(QPalette::Highlight, color(Colors::accent));
    palette.setColor(QPalette::HighlightedText, color(Colors::textOnAccent));
    palette.setColor(QPalette::Link, color(Colors::accent));
    palette.setColor(QPalette::ToolTipBase, color(Colors::tooltip));
    palette.setColor(QPalette::ToolTipText, color(Colors::label));
    // The shades a style draws frames and bevels with.
    palette.setColor(QPalette::Light, color(Colors::surface));
    palette.setColor(QPalette::Midlight, color(Colors::subtleBorder));
    palette.setColor(QPalette::Mid, color(Colors::border));
    palette.setColor(QPalette::Dark, color(Colors::strongBorder));
    palette.setColor(QPalette::Shadow, color(Colors::strongBorder));
    // The two-argument setColor calls above fill every colour group, so these disabled colours
    // must be set after them or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, color(Colors::secondaryLabel));
    }
    return palette;
}

} // namespace

// A dark desktop palette asked for dark comes back unchanged, with all of its own colours; asked
// for light, it yields the kit palette, and only its active highlight colour carries over as the
// accent.
QPalette standardPalette(DrawingAppearance appearance, const QPalette &applicationPalette) {
    if (appearanceOf(applicationPalette) == appearance) {
        return applicationPalette;
    }
    return kitPalette(appearance, applicationPalette.color(QPalette::Active, QPalette::Highlight));
}

void followAppearance(QWidget *widget) {
    auto apply = [widget] {
        widget->setPalette(standardPalette(VeltoAppearance::shared().current(), desktopPalette()));
    };
    apply();
    // The widget is the connection's context, so the connection ends when the widget is destroyed
    // and the lambda never runs on a deleted widget.
    QObject::connect(&VeltoAppearance::shared(), &VeltoAppearance::changed, widget, apply);
}

namespace {

/// Keeps the application palette, and the tooltips', in the appearance. Qt gives the tooltips the desktop
/// theme's palette again when it reads the theme, so each tooltip takes the appearance's as it shows.
class ApplicationAppearance : public QObject {
public:
    ApplicationAppearance() {
        // Every control's boundary stands out from what it sits on, in every window and appearance.
        QApplication::setStyle(new ControlBoundaryStyle);
        apply();
        connect(&VeltoAppearance::shared(), &VeltoAppearance::changed, this, &ApplicationAppearance::apply);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Tooltip labels are found by class name, and the filter returns false for every event, so
        // each event still reaches its target.
        if (event->type() == QEvent::Show && watched->isWidgetType() && watched->inherits("QTipLabel")) {
            auto *tip = static_cast<QWidget *>(watched);
            // Setting only when the palettes differ spares the label a palette change on every
            // showing.
            if (tip->palette() != palette_) {
                tip->setPalette(palette_);
            }
        }
        return false;
    }

private:
    void apply() {
        palette_ = standardPalette(VeltoAppearance::shared().current(), desktopPalette());
        setApplicationPalette(palette_);
        QToolTip::setPalette(palette_);
    }

    QPalette palette_;
};

} // namespace

void followAppearanceInEveryWindow() {
    // The function-local static is built on the first call only and never deleted, so later calls
    // do nothing and the filter and connections last for the whole process.
    static ApplicationAppearance *following = new ApplicationAppearance;
    (void)following;
}

} // namespace velto
