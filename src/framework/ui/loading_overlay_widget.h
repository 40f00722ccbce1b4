// The process-wide modal loading overlay: a black mask over the window that takes all input,
// with a spinner and the latest text. installLoadingOverlay() makes it the one LoadingHelper uses.
#pragma once

#include "framework/loading_helper.h"
#include "framework/ui/overlay_layer.h"

#include <QLabel>
#include <QPointer>

namespace qv {

class LoadingOverlayWidget : public LoadingOverlay
{
public:
    void show(const QString &text) override;
    void dismiss() override;
    bool isShowing() const override { return m_showing; }
    QString text() const override { return m_text; }
    // The layer now on screen (nullptr without a window); tests look at it.
    QWidget *layer() const;

private:
    class Layer;
    QPointer<Layer> m_layer;
    QString m_text;
    bool m_showing = false;
};

// Makes the widget overlay the process overlay (idempotent); returns it.
LoadingOverlayWidget &installLoadingOverlay();

} // namespace qv
