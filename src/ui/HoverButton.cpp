/*
 * A flat push button that paints itself: a fill chosen by its prominence and by whether it is
 * pressed or hovered, a border, a focus ring, then its symbol or title in one tint. isHovered_
 * follows the enter, leave and enabled-change events, and paintEvent combines it with isDown
 * through interactionState and resolveVisualStyle. The button repaints whenever the appearance or
 * the display options change, since each paint reads them anew.
 */
#include "ui/HoverButton.h"

#include "platform/desktop/DisplayOptions.h"
#include "ui/ControlBoundary.h"
#include "ui/FocusRing.h"

#include <QtGui/QEnterEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace velto {

HoverButton::HoverButton(QWidget *parent)
    : QPushButton(parent) {
    setFlat(true);
    setAttribute(Qt::WA_Hover);
    // Return presses a focused button, as in the desktop's dialogs, in every window and not in dialogs only.
    setAutoDefault(true);
    hideFocusRingsOnClick();
    // The tint follows the prominence's foreground; setProminence sets it again, so a tint given
    // earlier through setContentTint does not outlast a change of prominence.
    setContentTint(actionPalette().foreground);
    // Colours and the increased-contrast option are looked up at each paint, so a repaint is all a
    // change of them needs.
    connect(&VeltoAppearance::shared(), &VeltoAppearance::changed, this, qOverload<>(&QWidget::update));
    connect(&displayOptions(), &DisplayOptionsProvider::changed, this, qOverload<>(&QWidget::update));
}

void HoverButton::setProminence(Prominence prominence) {
    prominence_ = prominence;
    setContentTint(actionPalette().foreground);
}

const VeltoUI::ActionPalette &HoverButton::actionPalette(Prominence prominence) {
    switch (prominence) {
    case Prominence::secondary:
        return VeltoUI::Colors::secondaryAction;
    case Prominence::primary:
        return VeltoUI::Colors::primaryAction;
    case Prominence::plain:
        // Plain leaves the switch, so any value the cases do not name also gets the plain palette.
        break;
    }
    return VeltoUI::Colors::plainAction;
}

HoverButton::InteractionState HoverButton::interactionState(bool isEnabled, bool isDown, bool isHovered) {
    // Pressed wins over hovered, and a disabled button is idle whether or not it is down or
    // hovered.
    if (isEnabled && isDown) {
        return InteractionState::pressed;
    }
    if (isEnabled && isHovered) {
        return InteractionState::hovered;
    }
    return InteractionState::idle;
}

HoverButton::VisualStyle HoverButton::resolveVisualStyle(Prominence prominence, InteractionState interaction,
                                                         bool isEnabled, bool increaseContrast) {
    const VeltoUI::ActionPalette &palette = actionPalette(prominence);
    VisualStyle style;
    switch (interaction) {
    case InteractionState::idle:
        style.background = palette.idleBackground;
        break;
    case InteractionState::hovered:
        style.background = palette.hoverBackground;
        break;
    case InteractionState::pressed:
        style.background = palette.pressedBackground;
        break;
    }
    style.foreground = palette.foreground;
    style.borderColor = palette.borderColor;
    // Increased contrast doubles the border, from 1 to 2.
    style.borderWidth = increaseContrast ? 2 : 1;
    // The opacity dims the fill, the border and the content alike when disabled.
    style.opacity = isEnabled ? 1 : 0.45;
    return style;
}

void HoverButton::setContentTint(const VeltoColor &tint) {
    contentTint_ = tint;
    update();
}

void HoverButton::setAction(std::function<void()> action) {
    // The earlier action is dropped first, so a click runs one action at most; an empty function
    // only clears it.
    disconnect(actionConnection_);
    if (action) {
        actionConnection_ = connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
}

QSize HoverButton::sizeHint() const {
    QSize inherited = QPushButton::sizeHint();
    // The width gains spacing10 on each side; the height never falls below controlHeight.
    int width = inherited.width() + static_cast<int>(2 * VeltoUI::Metrics::spacing10);
    int height = std::max(inherited.height(), static_cast<int>(VeltoUI::Metrics::controlHeight));
    return {width, height};
}

QSize HoverButton::minimumSizeHint() const {
    // A layout can never squeeze the button below its full size.
    return sizeHint();
}

QRectF HoverButton::backgroundBounds() const {
    return QRectF(rect());
}

void HoverButton::setHovered(bool hovered) {
    isHovered_ = hovered;
    update();
}

void HoverButton::enterEvent(QEnterEvent *event) {
    QPushButton::enterEvent(event);
    if (isEnabled()) {
        setHovered(true);
    }
}

void HoverButton::leaveEvent(QEvent *event) {
    QPushButton::leaveEvent(event);
    setHovered(false);
}

void HoverButton::changeEvent(QEvent *event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A disabled button forgets its hover, and enterEvent sets it again only while enabled, so
        // a re-enabled button stays idle until the pointer enters anew.
        if (!isEnabled()) {
            isHovered_ = false;
        }
        update();
    }
}

void HoverButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    InteractionState interaction = interactionState(isEnabled(), isDown(), isHovered_);
    VisualStyle style =
        resolveVisualStyle(prominence_, interaction, isEnabled(), displayOptions().current().increaseContrast);
    QRectF bounds = backgroundBounds();
    double radius = VeltoUI::Shape::controlRadius;

    // What the focus ring lies on: the button's fill over the window, or the window alone.
    QColor backdrop = palette().color(QPalette::Window);
    // An idle button is filled only where drawsIdleBackground asks; the backdrop then becomes the
    // fill over the window, so focusRingColor weighs the ring against what is actually seen.
    if (interaction != InteractionState::idle || drawsIdleBackground()) {
        QColor fill = style.background.resolved();
        fill.setAlphaF(static_cast<float>(style.opacity));
        QPainterPath path;
        path.addRoundedRect(bounds, radius, radius);
        painter.fillPath(path, fill);
        backdrop = paintedOver(fill, backdrop);
    }
    // A button with a title has a boundary that stands out from what it sits on, as every control has; a plain
    // one's fill barely differs from the window. A button of a symbol alone is told by its symbol.
    const bool titled = icon().isNull() && !text().isEmpty();
    // A titled plain button gets a boundary even without a palette border; any titled button takes
    // controlBoundary, and only one with a symbol uses the palette's own border colour.
    if (style.borderColor || (titled && prominence_ == Prominence::plain)) {
        QColor stroke = titled ? controlBoundary(palette()) : style.borderColor->resolved();
        stroke.setAlphaF(static_cast<float>(style.opacity));
        // Insetting by half the pen keeps the stroke inside the bounds: a width of 2 is drawn 1
        // pixel in.
        double half = style.borderWidth / 2;
        painter.setPen(QPen(stroke, style.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), radius, radius);
    }
    if (showsFocusRing(*this)) {
        drawFocusRing(painter, bounds, radius,
                      focusRingColor(VeltoUI::Colors::accent.resolved(), backdrop, contentTint_.resolved()));
    }
    // The content goes last, over the fill, the border and the ring.
    drawContent(painter, style.opacity);
}

void HoverButton::drawContent(QPainter &painter, double opacity) const {
    QColor tint = contentTint_.resolved();
    // The tint's own alpha is scaled, so an opaque tint on a disabled button is drawn at 0.45.
    tint.setAlphaF(static_cast<float>(tint.alphaF() * opacity));
    if (!icon().isNull()) {
        QSize size = iconSize();
        QPixmap pixmap = tintedPixmap(icon(), size, tint, devicePixelRatioF());
        QRectF target(QPointF(0, 0), QSizeF(size));
        // The symbol is centred on the background's bounds, whatever the pixmap's size.
        target.moveCenter(backgroundBounds().center());
        painter.drawPixmap(target.topLeft(), pixmap);
        return;
    }
    painter.setPen(tint);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

QPixmap tintedPixmap(const QIcon &icon, const QSize &size, const QColor &color, double devicePixelRatio) {
    QPixmap pixmap = icon.pixmap(size, devicePixelRatio);
    QPainter painter(&pixmap);
    // SourceIn keeps the pixmap's alpha and takes the colour from the fill, so the symbol's shape
    // is drawn in the tint alone.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), pixmap.size()), color);
    return pixmap;
}

} // namespace velto
