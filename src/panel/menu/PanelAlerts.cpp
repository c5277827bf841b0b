/*
 * Builds and runs the panel's modal message boxes. Every box follows the window appearance and
 * shows the application's icon. A confirmation adds one action button as the default, plus Cancel.
 * confirm runs such a box and reports whether the action was chosen; notify runs a box with a
 * single acknowledging button.
 */
#include "panel/menu/PanelAlerts.h"

#include "ui/KeyboardFocusReturn.h"
#include "ui/WindowAppearance.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace velto::PanelAlerts {
namespace {

constexpr int iconSize = 64;

std::unique_ptr<QMessageBox> makeAlert(QWidget *parent, const QString &message, const QString &informativeText) {
    auto box = std::make_unique<QMessageBox>(parent);
    followAppearance(box.get());
    const QIcon icon = QApplication::windowIcon();
    box->setWindowIcon(icon);
    // Only a non-null application icon replaces the box's icon pixmap.
    if (!icon.isNull()) {
        box->setIconPixmap(icon.pixmap(iconSize, iconSize));
    }
    box->setText(message);
    box->setInformativeText(informativeText);
    return box;
}

} // namespace

std::unique_ptr<QMessageBox> makeConfirmation(QWidget *parent, const QString &message, const QString &informativeText,
                                              const QString &actionButton) {
    std::unique_ptr<QMessageBox> box = makeAlert(parent, message, informativeText);
    QPushButton *action = box->addButton(actionButton, QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    // As the default button, the action is chosen by Return and is what confirm compares the
    // answer against.
    box->setDefaultButton(action);
    return box;
}

namespace {

/// Runs the alert modally; the keys typed once it is answered go where they went before it took them.
void runModally(QMessageBox &box) {
    // Made before exec so that it sees where keyboard focus was before the box takes it.
    auto *focusReturn = new KeyboardFocusReturn(box);
    box.exec();
    focusReturn->giveBackIfHeld();
}

} // namespace

bool confirm(QWidget *parent, const QString &message, const QString &informativeText, const QString &actionButton) {
    std::unique_ptr<QMessageBox> box = makeConfirmation(parent, message, informativeText, actionButton);
    runModally(*box);
    // Cancel, Escape or any answer other than the action button gives false.
    return box->clickedButton() == box->defaultButton();
}

void notify(QWidget *parent, const QString &message, const QString &informativeText, const QString &button) {
    std::unique_ptr<QMessageBox> box = makeAlert(parent, message, informativeText);
    // The message doubles as the window title of a notice.
    box->setWindowTitle(message);
    box->addButton(button, QMessageBox::AcceptRole);
    runModally(*box);
}

} // namespace velto::PanelAlerts
