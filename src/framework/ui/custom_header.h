// The pull-down header of the file-browsing tab: the classic header up to 80 pixels, and past
// that "松开进入分享广场" (the share plaza opens when let go there).
#pragma once

#include "framework/ui/pull_to_refresh.h"

#include <QLabel>
#include <QVariantAnimation>

#include <functional>

namespace qv {

// The farthest pull of the file-browsing tab's header; the tab raises it and sets it back to 0.
inline double maxPullOffset = 0;

// The process-wide classic header settings and texts (as the default header).
IndicatorSettings baseHeaderSettings();

class CustomHeader : public RefreshIndicator
{
    Q_OBJECT
public:
    // callback receives the pull offset when the list is let go past the trigger.
    explicit CustomHeader(std::function<void(double)> callback, QWidget *parent = nullptr);
    IndicatorSettings settings() const override { return {60, false, std::chrono::milliseconds(1000)}; }
    void onState(IndicatorMode mode, double offset, RefreshResult result) override;

    // What is drawn now: nothing, the classic header, or the plaza text.
    enum class Shown { nothing, classic, plaza };
    Shown shown() const { return m_shown; }
    QString plazaText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    // The plaza text at opacity (0 to 1) of its colour.
    void showPlazaAt(double opacity);

    std::function<void(double)> m_callback;
    ClassicIndicator *m_base;
    QLabel *m_plaza;
    QVariantAnimation *m_fade;
    Shown m_shown = Shown::nothing;
};

} // namespace qv
