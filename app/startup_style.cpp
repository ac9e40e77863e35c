#include "startup_style.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace sealora {
namespace {

// An icon that asks the style for the real one the first time it is drawn
// or measured, and from then on hands everything to it.
class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(QPointer<const QStyle> style, QStyle::StandardPixmap which,
                       QPointer<QWidget> widget)
        : style_(std::move(style)), which_(which), widget_(std::move(widget)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // Answered without loading: a menu bar asks while laying itself out. The
    // styles derived from Qt's common style all draw these two icons from
    // Qt's own resources.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("sealora.deferred"); }
    QIconEngine* clone() const override {
        auto* copy = new DeferredIconEngine(style_, which_, widget_);
        copy->icon_ = icon_;
        return copy;
    }

private:
    QIcon& icon() {
        if (!icon_)
            icon_ = style_ ? style_->standardIcon(which_, nullptr, widget_.data()) : QIcon();
        return *icon_;
    }

    QPointer<const QStyle> style_;
    QStyle::StandardPixmap which_;
    QPointer<QWidget> widget_;
    std::optional<QIcon> icon_;
};

} // namespace

StartupStyle::StartupStyle(const QString& key) : QProxyStyle(key) {}

QIcon StartupStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                 const QWidget* widget) const {
    if (!option && (icon == SP_ToolBarHorizontalExtensionButton ||
                    icon == SP_ToolBarVerticalExtensionButton))
        return QIcon(new DeferredIconEngine(baseStyle(), icon, const_cast<QWidget*>(widget)));
    return QProxyStyle::standardIcon(icon, option, widget);
}

} // namespace sealora
