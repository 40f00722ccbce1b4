// A look at the theme: one window of plain controls and a list, saved as a picture in light and
// dark for the default scheme and two others, and once with component sub-themes on.
//   xvfb-run -a -s '-screen 0 1280x800x24' build/ci/bin/qv_theme_gallery /tmp/theme-gallery
#include "await_task.h"

#include "platform/desktop_appearance.h"
#include "platform/preferences.h"
#include "theme/const/app_color.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"
#include "theme/theme_util.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

using namespace qv;

namespace {

// Builds a fresh window for one picture. The badge reads ThemeApply::current() while it is built,
// so the theme must be applied before the call. The caller owns the window, and the window owns
// its controls through the layouts.
std::unique_ptr<QWidget> makeWindow(const QString &caption)
{
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(window.get());
    column->setContentsMargins(24, 20, 24, 20);
    auto *title = new QLabel(caption);
    QFont big = title->font();
    big.setPixelSize(20);
    big.setWeight(QFont::Medium);
    title->setFont(big);
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("Quorvane 文件 — The quick brown fox jumps over the lazy dog")));

    auto *buttons = new QHBoxLayout;
    // The three buttons show the default, the plain and the disabled look side by side.
    auto *primary = new QPushButton(QStringLiteral("确定"));
    primary->setDefault(true);
    buttons->addWidget(primary);
    buttons->addWidget(new QPushButton(QStringLiteral("取消")));
    auto *disabled = new QPushButton(QStringLiteral("不可用"));
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    auto *badge = new QLabel(QStringLiteral(" 12 "));
    const ThemeData &theme = ThemeApply::current();
    // The two colours are written into the style sheet as fixed names, so this badge would keep
    // them if the theme changed later; main makes a new window for each theme instead.
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 1px 4px;")
                             .arg(ThemeUtil::backgroundSelectColors(theme).toQColor().name(),
                                  ThemeUtil::textSelectColors(theme).toQColor().name()));
    buttons->addWidget(badge);
    buttons->addStretch();
    column->addLayout(buttons);

    auto *name = new QLineEdit;
    name->setPlaceholderText(QStringLiteral("请输入邮箱"));
    column->addWidget(name);
    auto *filled = new QLineEdit(QStringLiteral("user@example.com"));
    column->addWidget(filled);

    auto *row = new QHBoxLayout;
    auto *check = new QCheckBox(QStringLiteral("记住我"));
    check->setChecked(true);
    row->addWidget(check);
    auto *radio = new QRadioButton(QStringLiteral("按时间排序"));
    // Radio buttons under one parent exclude each other, so the next one stays unchecked and both
    // states are shown.
    radio->setChecked(true);
    row->addWidget(radio);
    row->addWidget(new QRadioButton(QStringLiteral("按名称")));
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("中文"), QStringLiteral("English")});
    row->addWidget(combo);
    auto *slider = new QSlider(Qt::Horizontal);
    // A slider runs from 0 to 99 unless told otherwise, so 60 leaves both the filled and the empty
    // part of the groove visible.
    slider->setValue(60);
    row->addWidget(slider, 1);
    column->addLayout(row);

    auto *list = new QListView;
    QStringList rows;
    // The remainders keep days within 1 to 28 and sizes within 10 to 99: row 30 gets day 3 and 40
    // MB. A thousand rows are far more than fit, so the scroll bar shows.
    for (int i = 0; i < 1000; ++i)
        rows << QStringLiteral("视频 %1.mp4    2024-05-%2    %3 MB").arg(i).arg(i % 28 + 1).arg(10 + i % 90);
    // A view doesn't own its model, so the list is made the model's parent and both go together.
    list->setModel(new QStringListModel(rows, list));
    list->setAlternatingRowColors(true);
    // Making row 2 current also selects it, which puts the selection colour among the alternating
    // rows.
    list->setCurrentIndex(list->model()->index(2, 0));
    column->addWidget(list, 1);
    window->resize(720, 560);
    return window;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("theme-gallery");
    QDir().mkpath(out);
    // Set before the theme code runs, so that the fake is asked and the pictures don't depend on
    // the desktop they are taken on.
    Platform<DesktopAppearance>::set(std::make_shared<FakeDesktopAppearance>());
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.json")));
    // The store gets at prefs through a captured reference, so prefs has to outlive it; being
    // declared first, it is destroyed later.
    auto store = std::make_shared<ThemeServicePrefs>([&prefs] { return &prefs; });
    test::awaitTask(store->init());
    ThemeController controller(store);
    // Loading comes before the setters in the loop, so the loaded values can't replace the ones
    // chosen for a shot.
    test::awaitTask(controller.loadAll());

    struct Shot {
        qint64 scheme;
        bool subThemes;
    };
    // Each number is an index into AppColor::schemes() and must lie within that table. Four shots
    // in two modes give eight pictures.
    for (const Shot &shot : {Shot{4, false}, Shot{0, false}, Shot{2, false}, Shot{10, true}}) {
        controller.setSchemeIndex(shot.scheme, false);
        // Set for each shot, false included, so that no shot inherits the value of the one before.
        controller.setUseSubThemes(shot.subThemes, false);
        for (const bool dark : {false, true}) {
            // Has to come before makeWindow, which reads the applied theme for its badge.
            ThemeApply::apply(dark ? flexThemeDark(controller) : flexThemeLight(controller));
            const QString name = AppColor::schemes()[std::size_t(shot.scheme)].name;
            auto window = makeWindow(QStringLiteral("%1 — %2%3")
                                         .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                              shot.subThemes ? QStringLiteral(", sub-themes") : QString()));
            window->show();
            // Index 1 is the field that holds text, so the focused look goes there and the field
            // with the placeholder stays unfocused.
            window->findChildren<QLineEdit *>().value(1)->setFocus();
            // Lets the show, layout and focus events be handled before the window is grabbed.
            QApplication::processEvents();
            // The last arg() fills two places at once: scheme 10 with sub-themes in dark gives
            // scheme10-sub-dark.png, and scheme 4 in light gives scheme4-light.png.
            const QString file = QStringLiteral("%1/scheme%2%3-%4.png")
                                     .arg(out)
                                     .arg(shot.scheme)
                                     .arg(shot.subThemes ? QStringLiteral("-sub") : QString(),
                                          dark ? QStringLiteral("dark") : QStringLiteral("light"));
            window->grab().save(file);
            std::printf("%s\n", qPrintable(file));
        }
    }
    return 0;
}
