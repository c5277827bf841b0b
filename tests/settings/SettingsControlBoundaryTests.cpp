// Every control of every Settings page can be seen as one: its boundary stands out from the card or window it sits
// on, in Light and in Dark, measured on the window painted with the application's style and the window's palette.
#include "SettingsTestSupport.h"

#include "settings/InlineShortcutRecorder.h"
#include "support/ui/ControlBoundaryContrast.h"
#include "ui/Appearance.h"
#include "ui/WindowAppearance.h"

#include <QtWidgets/QApplication>

#include <set>

namespace velto::testing {
namespace {

class SettingsControlBoundaries : public SettingsWindowTest {
protected:
    void TearDown() override {
        VeltoAppearance::shared().setPreference(AppearanceChoice::system);
        SettingsWindowTest::TearDown();
    }
};

/// The shortcut recorders' fields, which the window draws itself beside their action buttons.
std::vector<DrawnControl> recorderFields(QWidget &window) {
    std::vector<DrawnControl> fields;
    for (InlineShortcutRecorder *recorder : window.findChildren<InlineShortcutRecorder *>()) {
        fields.push_back({recorder, QRect(InlineShortcutRecorder::actionSize + InlineShortcutRecorder::actionGap, 0,
                                          InlineShortcutRecorder::fieldWidth, recorder->height())});
    }
    return fields;
}

TEST_F(SettingsControlBoundaries, EveryControlOfEveryPageStandsOutInLightAndDark) {
    // As the application draws every window.
    followAppearanceInEveryWindow();
    std::set<std::string> kindsMet;
    for (AppearanceChoice appearance : {AppearanceChoice::light, AppearanceChoice::dark}) {
        VeltoAppearance::shared().setPreference(appearance);
        controller().showWindow();
        for (SettingsCategory category : allSettingsCategories) {
            SCOPED_TRACE(rawValue(appearance).toStdString() + ", " + sidebarTitle(category).toStdString());
            controller().showCategory(category);
            QApplication::processEvents();
            QWidget &window = *controller().window();
            for (const MeasuredBoundary &control : measureControlBoundaries(window, recorderFields(window))) {
                EXPECT_GE(control.contrast, 3.0) << control.control;
                kindsMet.insert(control.control.substr(0, control.control.find(' ')));
            }
        }
    }
    // Check boxes, buttons and segments, drop-down lists, spin fields and the recorders were all measured.
    for (const char *kind :
         {"QCheckBox", "QPushButton", "QComboBox", "velto::FontSizeSpinBox", "velto::InlineShortcutRecorder"}) {
        EXPECT_TRUE(kindsMet.contains(kind)) << kind << " was not met";
    }
}

} // namespace
} // namespace velto::testing
