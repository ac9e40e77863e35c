#pragma once

#include <QProxyStyle>

namespace sealora {

// The application's style, unchanged but for the icons of a tool bar's or
// menu bar's extension button, which are loaded when first drawn. Every menu
// bar asks for that icon when it is made, and loading it makes Qt open every
// image-format plugin to find one that reads PNG: time the first frame does
// not need, since the main window's menu bar never overflows.
class StartupStyle : public QProxyStyle {
public:
    // A proxy of a fresh instance of the style `key` names (the style the
    // application would use).
    explicit StartupStyle(const QString& key);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override;
};

} // namespace sealora
