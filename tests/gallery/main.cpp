// Shows the toolkit layer's pieces one after another and saves a picture of each.
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/loading_helper.h"
#include "framework/state.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/base_state_widget.h"
#include "framework/ui/bottom_sheet.h"
#include "framework/ui/custom_header.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/loading_overlay_widget.h"
#include "framework/ui/pop_menu.h"
#include "framework/ui/pull_to_refresh.h"
#include "i18n/localization.h"
#include "i18n/my_i18n.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

using namespace qv;
using namespace std::chrono_literals;

namespace {

const StateProvider<int> selectedProvider{QStringLiteral("selectedProvider"), [](Ref &) { return 0; }};

// Coroutine parameters are taken by value: a lambda's captures would be gone after the first
// suspension.
QCoro::Task<> fakeRefresh(QPointer<RefreshController> refresh)
{
    co_await Clock::instance().delay(800ms);
    if (refresh)
        refresh->refreshCompleted();
}

class RenameSheet : public BaseBottomDialog
{
protected:
    double setHeight(BuildContext &context, WidgetRef &) override { return context.windowSize().height() * 0.3; }
    void buildChild(BuildContext &context, WidgetRef &) override
    {
        auto *column = context.layout<QVBoxLayout>();
        column->setContentsMargins(16, 8, 16, 16);
        column->setSpacing(12);
        auto *title = context.child<QLabel>(QStringLiteral("title"), column);
        title->setText(QStringLiteral("重命名"));
        title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
        auto *edit = context.child<QLineEdit>(QStringLiteral("name"), column);
        edit->setPlaceholderText(QStringLiteral("请输入新的文件名"));
        edit->setStyleSheet(QStringLiteral("min-height: 34px; border: 1px solid #c8ccd4; border-radius: 6px; padding: 0 8px;"));
        auto *ok = context.child<QPushButton>(QStringLiteral("ok"), column);
        ok->setText(Localization::i18n(QStringLiteral("ok")));
        ok->setStyleSheet(QStringLiteral("min-height: 36px; background: #2f6fed; color: white; border: none; border-radius: 6px;"));
        column->addStretch();
    }
};

class GalleryPage : public BaseStateWidget
{
public:
    using BaseStateWidget::BaseStateWidget;
    PullToRefreshList *list = nullptr;

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override
    {
        const int selected = ref.watch(selectedProvider);
        auto *column = context.layout<QVBoxLayout>();
        column->setContentsMargins(24, 20, 24, 0);
        auto *title = context.child<QLabel>(QStringLiteral("title"), column);
        title->setText(Localization::i18n(QStringLiteral("Quorvane")) + QStringLiteral(" · ")
                       + Localization::i18n(QStringLiteral("downloading")));
        title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 600; color: #1d1d1f;"));
        auto *hint = context.child<QLabel>(QStringLiteral("hint"), column);
        hint->setText(Localization::fill(Localization::i18n(QStringLiteral("已选择 %s 项")), {QString::number(selected)}));
        hint->setStyleSheet(QStringLiteral("color: #666; padding-bottom: 8px;"));
        auto *refresh = context.useRefreshController();
        list = context.child<PullToRefreshList>(QStringLiteral("list"), column, [&](PullToRefreshList *l) {
            QStringList rows;
            const QStringList names{QStringLiteral("旅行照片"), QStringLiteral("工作文档"), QStringLiteral("电影合集"),
                                    QStringLiteral("音乐"), QStringLiteral("备份")};
            for (int i = 0; i < 30; ++i)
                rows << QStringLiteral("%1 %2.mp4").arg(names[i % names.size()]).arg(i + 1);
            l->setModel(new QStringListModel(rows, l));
            l->setController(refresh);
            l->setOnRefresh([refresh] { spawn(fakeRefresh(refresh)); });
            l->view()->setStyleSheet(QStringLiteral("QListView { font-size: 14px; background: white; }"
                                                    "QListView::item { height: 44px; border-bottom: 1px solid #eef0f3; padding-left: 8px; }"
                                                    "QListView::item:selected { background: #e8f0fe; color: black; }"));
        });
    }
};

void save(QWidget *window, const QString &dir, const QString &name)
{
    QCoreApplication::processEvents();
    window->grab().save(dir + QLatin1Char('/') + name);
}

QCoro::Task<> script(QWidget *window, GalleryPage *page, QString dir, ProviderContainer *container)
{
    co_await Clock::instance().delay(300ms);
    container->notifier(selectedProvider).setState(3);
    co_await Clock::instance().delay(200ms);
    save(window, dir, QStringLiteral("01_screen.png"));

    page->list->pullBy(90);
    co_await Clock::instance().delay(200ms);
    save(window, dir, QStringLiteral("02_pull.png"));
    page->list->release();
    co_await Clock::instance().delay(1200ms);

    spawn(showBaseBottomDialog<QString>(window, new RenameSheet));
    co_await Clock::instance().delay(300ms);
    save(window, dir, QStringLiteral("03_sheet.png"));
    if (auto *r = ModalRoute::top(window))
        r->dismiss();
    co_await Clock::instance().delay(200ms);

    DialogOptions o;
    o.title = QStringLiteral("注意");
    o.message = QStringLiteral("是否清空回收站？");
    spawn(showOkCancelAlertDialog(window, o));
    co_await Clock::instance().delay(300ms);
    save(window, dir, QStringLiteral("04_dialog.png"));
    if (auto *r = ModalRoute::top(window))
        r->dismiss();
    co_await Clock::instance().delay(200ms);

    spawn(showBottomClearCacheDialog(window));
    co_await Clock::instance().delay(300ms);
    save(window, dir, QStringLiteral("05_clear_cache.png"));
    if (auto *r = ModalRoute::top(window))
        r->dismiss();
    co_await Clock::instance().delay(200ms);

    AppUtils::toast(page, QStringLiteral("再按一次退出"));
    co_await Clock::instance().delay(400ms);
    save(window, dir, QStringLiteral("06_toast.png"));
    co_await Clock::instance().delay(6s);

    LoadingOverlay::instance().show(Localization::i18n(QStringLiteral("loading")));
    co_await Clock::instance().delay(300ms);
    save(window, dir, QStringLiteral("07_loading.png"));
    LoadingOverlay::instance().dismiss();

    MyI18n::translations().setLocale(QStringLiteral("en"));
    co_await Clock::instance().delay(300ms);
    page->list->pullBy(90);
    co_await Clock::instance().delay(200ms);
    save(window, dir, QStringLiteral("08_english.png"));
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(dir);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(14);
    QApplication::setFont(font);
    QCoro::waitFor(MyI18n::loadTranslations());
    MyI18n::translations().add({{QStringLiteral("en"), {{QStringLiteral("已选择 %s 项"), QStringLiteral("%s selected")}}}});

    ProviderLogger logger;
    ProviderContainer container({}, {&logger});
    ProviderScope scope(container);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvane"));
    window.resize(1000, 680);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, QColor(0xf5, 0xf6, 0xf8));
    pal.setColor(QPalette::Base, Qt::white);
    QApplication::setPalette(pal);
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    auto *rail = new QWidget(&window);
    rail->setFixedWidth(90);
    rail->setObjectName(QStringLiteral("rail"));
    rail->setStyleSheet(QStringLiteral("#rail { background: #eceef2; }"));
    row->addWidget(rail);
    auto *page = new GalleryPage(&window);
    page->setAutoFillBackground(true);
    row->addWidget(page, 1);
    setRootWindow(&window);
    installLoadingOverlay();
    window.show();
    spawn(script(&window, page, dir, &container));
    return app.exec();
}
