// A shown window, a state container, a fake clock and the widget loading overlay. The
// translation table goes back to how it was after each test.
#pragma once

#include "framework/clock.h"
#include "framework/state.h"
#include "framework/ui/loading_overlay_widget.h"
#include "framework/ui/overlay_layer.h"
#include "i18n/my_i18n.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

inline void turn(int n = 3)
{
    for (int i = 0; i < n; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The shown child of root named name (the last one when several are), or null.
template <class W> W *visibleNamed(QWidget *root, const QString &name)
{
    W *found = nullptr;
    for (W *w : root->findChildren<W *>(name))
        if (w->isVisible())
            found = w;
    return found;
}

class UiFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MyI18n::translations().setLocale(QStringLiteral("zh"));
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
        setRootWindow(window.get());
        installLoadingOverlay();
        turn();
    }
    void TearDown() override
    {
        window.reset();
        setRootWindow(nullptr);
        turn();
    }

    TranslationsOverride keepTable;
    FakeClock clock;
    ClockOverride useClock{clock};
    ProviderContainer container;
    ProviderScope scope{container};
    std::unique_ptr<QWidget> window;
};

} // namespace qv::test
