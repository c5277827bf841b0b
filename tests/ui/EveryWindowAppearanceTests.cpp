// Velto's appearance reaches every window and popup it opens, not only its own panels: with Dark chosen on a
// light desktop, menus, alerts, drop-down lists, tooltips and file dialogs are dark too.
#include "platform/desktop/ColorScheme.h"
#include "support/ui/ControlBoundaryContrast.h"
#include "support/ui/WidgetTestEnvironment.h"
#include "ui/Appearance.h"
#include "ui/VeltoColor.h"
#include "ui/WindowAppearance.h"

#include <QtGui/QImage>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velto {
namespace {

// Both the window and the text-field backgrounds must be below half lightness, so a palette with
// dark windows but light fields does not count as dark.
bool isDark(const QPalette &palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5 && palette.color(QPalette::Base).lightnessF() < 0.5;
}

// Both text pairs must reach a contrast ratio of 4.5: window text on the window, and text on the
// field background.
bool readable(const QPalette &palette) {
    return contrastRatio(palette.color(QPalette::WindowText), palette.color(QPalette::Window)) >= 4.5 &&
           contrastRatio(palette.color(QPalette::Text), palette.color(QPalette::Base)) >= 4.5;
}

class EveryWindowAppearance : public ::testing::Test {
protected:
    // Each test changes the shared appearance preference; resetting the desktop afterwards makes
    // the next test start from the same light desktop.
    void TearDown() override { testing::resetDesktop(); }
};

TEST_F(EveryWindowAppearance, DarkOnALightDesktopReachesMenusAlertsDropDownsTooltipsAndFileDialogs) {
    const QPalette desktop = QApplication::palette();
    // The test proves nothing on a dark desktop, where every window would be dark anyway.
    ASSERT_FALSE(isDark(desktop)) << "the test desktop is light";
    followAppearanceInEveryWindow();
    VeltoAppearance::shared().setPreference(AppearanceChoice::dark);

    QMenu menu;
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Velto Couldn’t Open the Pages Folder"), QString());
    QComboBox dropDown;
    dropDown.addItems({QStringLiteral("One"), QStringLiteral("Two")});
    QFileDialog dialog;
    // Only the non-native dialog is a Qt widget whose palette reflects the chosen appearance.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    struct Case {
        const char *name;
        QPalette palette;
    };
    // The palettes are copied here, after Dark was chosen, so later changes cannot alter what is
    // checked.
    const Case cases[] = {
        {"menu", menu.palette()},
        {"alert", alert.palette()},
        {"drop-down list", dropDown.view()->palette()},
        {"file dialog", dialog.palette()},
        {"tooltip", QToolTip::palette()},
    };
    for (const Case &example : cases) {
        SCOPED_TRACE(example.name);
        // A tooltip paints its background from ToolTipBase, not from Window or Base, so only that
        // role is checked.
        if (std::string(example.name) == "tooltip") {
            EXPECT_LT(example.palette.color(QPalette::ToolTipBase).lightnessF(), 0.5);
            continue;
        }
        EXPECT_TRUE(isDark(example.palette));
        EXPECT_TRUE(readable(example.palette));
    }
    // A palette alone does not show what is painted, so a real tooltip is shown over a visible
    // anchor and its pixels are read.
    QWidget anchor;
    anchor.show();
    QToolTip::showText(QPoint(10, 10), QStringLiteral("Already used by Archive Page"), &anchor);
    QWidget *tip = nullptr;
    // The visible top-level tooltip window is searched for because the tooltip shown has no handle
    // of its own.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->windowType() == Qt::ToolTip && window->isVisible()) {
            tip = window;
        }
    }
    ASSERT_NE(tip, nullptr);
    QImage painted = tip->grab().toImage();
    // The pixel at the middle of the second row from the top lies in the tooltip's background,
    // above the text.
    EXPECT_LT(QColor(painted.pixel(painted.width() / 2, 2)).lightnessF(), 0.5) << "the tooltip is painted dark";
    QToolTip::hideText();
    // The application palette is now dark, yet the light desktop palette must still be reachable
    // for System to return to it.
    EXPECT_EQ(desktopPalette().color(QPalette::Window), desktop.color(QPalette::Window))
        << "the desktop's own palette is still known, so System can follow it";

    // Choosing System again restores the desktop palette, and a menu made afterwards is light.
    VeltoAppearance::shared().setPreference(AppearanceChoice::system);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), desktop.color(QPalette::Window));
    EXPECT_FALSE(isDark(QMenu().palette()));
}

// Every kind of control the application's style draws, in an alert and in a window of its own, stands out from what
// it sits on in Light and in Dark: its boundary, not a shade of the window, tells it apart.
TEST_F(EveryWindowAppearance, EveryControlTheStyleDrawsStandsOutInLightAndDark) {
    followAppearanceInEveryWindow();
    // The alert, the window and all their controls are made inside the loop, so each is built
    // under the appearance just chosen.
    for (AppearanceChoice appearance : {AppearanceChoice::light, AppearanceChoice::dark}) {
        SCOPED_TRACE(rawValue(appearance).toStdString());
        VeltoAppearance::shared().setPreference(appearance);
        QMessageBox alert(QMessageBox::Warning, QStringLiteral("Velto"),
                          QStringLiteral("A Velto Shortcut Is Unavailable"));
        alert.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        alert.addButton(QStringLiteral("Choose Another Shortcut…"), QMessageBox::AcceptRole);
        QWidget window;
        followAppearance(&window);
        // Given the window as parent, the layout and the controls added to it are owned by the
        // window and go with it at the end of each pass.
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QCheckBox(QStringLiteral("Check spelling")));
        layout->addWidget(new QRadioButton(QStringLiteral("Recent")));
        layout->addWidget(new QPushButton(QStringLiteral("Keep Both")));
        layout->addWidget(new QLineEdit(QStringLiteral("search")));
        auto *dropDown = new QComboBox;
        dropDown->addItems({QStringLiteral("One"), QStringLiteral("Two")});
        layout->addWidget(dropDown);
        layout->addWidget(new QSpinBox);
        auto *editable = new QComboBox;
        editable->setEditable(true);
        layout->addWidget(editable);
        for (QWidget *shown : {static_cast<QWidget *>(&alert), &window}) {
            shown->show();
            // Showing and processing events lets layout and painting happen before the boundaries
            // are measured.
            QApplication::processEvents();
            std::vector<testing::MeasuredBoundary> measured = testing::measureControlBoundaries(*shown);
            // Without this check an alert or window with no measured controls would pass the loop
            // below unexamined.
            EXPECT_FALSE(measured.empty());
            for (const testing::MeasuredBoundary &control : measured) {
                // A control's boundary needs a contrast of at least 3.0 against what it sits on.
                EXPECT_GE(control.contrast, 3.0) << control.control;
            }
        }
        // The window holds seven controls (check box, radio button, push button, line edit,
        // drop-down, spin box and editable drop-down), so a smaller count means one was skipped.
        EXPECT_EQ(testing::measureControlBoundaries(window).size(), 7u) << "a control was not measured";
    }
    // System is restored so that the preference set in the loop does not outlast the test.
    VeltoAppearance::shared().setPreference(AppearanceChoice::system);
}

} // namespace
} // namespace velto
