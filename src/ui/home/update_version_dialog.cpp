#include "ui/home/update_version_dialog.h"

#include "build_config.h"
#include "databases/settings.h"
#include "file_helper/file_utils.h"
#include "framework/async.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/row_text.h"
#include "hash/file_hash.h"
#include "http/curl_multi.h"
#include "i18n/localization.h"
#include "tessik/tessik.h"
#include "ui/permission_utils.h"
#include "utils/path_safety.h"
#include "widget/common_widgets.h"

#include <QDebug>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace {

QPointer<UpdateVersionDialog> g_shown;

// The record's hash is upper-case hexadecimal; the comparison is exact, as the service writes it.
bool matches(const Version &v, const std::optional<QString> &digest)
{
    return digest && v.hash == digest->toUpper();
}

} // namespace

const Provider<std::function<QCoro::Task<std::optional<bool>>(QString path)>> packageInstallerSeam{
    QStringLiteral("packageInstallerSeam"), [](Ref &) {
        return std::function<QCoro::Task<std::optional<bool>>(QString)>(
            [](QString path) { return Tessik().installApp(std::move(path)); });
    }};

int &UpdateVersionDialog::stallMs()
{
    static int ms = kStallMs;
    return ms;
}

namespace {
// The package's file name without its extension; empty when the title leaves none. A title of dots
// only names no version, so no package is offered for it (the path helper would give it a
// stand-in name, which is right for a user's file but not for a release).
QString packageName(const QString &title)
{
    if (std::all_of(title.cbegin(), title.cend(), [](QChar c) { return c == QLatin1Char('.'); }))
        return {};
    return PathSafety::component(title, PathSafety::kMaxNameBytes - 4);
}
} // namespace

std::optional<QString> UpdateVersionDialog::packagePath(const QString &folder, const QString &title)
{
    const QString name = packageName(title);
    if (name.isEmpty() || folder.isEmpty())
        return std::nullopt;
    return PathSafety::joinInside(folder, name + QStringLiteral(".apk"));
}

UpdateVersionDialog::UpdateVersionDialog(Version version, QWidget *parent)
    : BaseStateWidget(parent), m_version(std::move(version))
{
    setObjectName(QStringLiteral("updateVersionDialog"));
    setAccessibleName(Localization::i18n(QStringLiteral("找到新版本")));
}

UpdateVersionDialog::~UpdateVersionDialog()
{
    m_cancel.cancel();
}

void UpdateVersionDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture across the width and half the height, cut to fill: the middle of it that has
    // the band's shape.
    static const QPixmap picture(QStringLiteral(":/assets/images/vresion_db.png"));
    const QRect band(0, 0, width(), height() / 2);
    if (!picture.isNull() && !band.isEmpty()) {
        const QSizeF cut = QSizeF(band.size()).scaled(QSizeF(picture.size()), Qt::KeepAspectRatio);
        const QRectF source(QPointF((picture.width() - cut.width()) / 2, (picture.height() - cut.height()) / 2), cut);
        p.drawPixmap(QRectF(band), picture, source);
    }
    // The content lies on a plate of the page's colour, so its texts read in either theme.
    if (const QWidget *card = findChild<QWidget *>(QStringLiteral("card"))) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Window));
        p.drawRoundedRect(card->geometry(), 16, 16);
    }
}

void UpdateVersionDialog::resizeEvent(QResizeEvent *event)
{
    BaseStateWidget::resizeEvent(event);
    // The content starts at a fifth of the window's height.
    if (layout())
        layout()->setContentsMargins(0, height() / 5, 0, 0);
}

void UpdateVersionDialog::buildWidget(BuildContext &context, WidgetRef &)
{
    auto *outer = context.layout<QVBoxLayout>();
    auto *card = context.child<QWidget>(QStringLiteral("card"), nullptr, [this, outer](QWidget *c) {
        outer->setContentsMargins(0, height() / 5, 0, 0);
        outer->addWidget(c, 0, Qt::AlignHCenter | Qt::AlignTop);
        outer->addStretch(1);
        auto *column = new QVBoxLayout(c);
        column->setContentsMargins(24, 20, 24, 20);
        column->setSpacing(10);
    });
    auto *column = static_cast<QVBoxLayout *>(card->layout());
    auto *heading = context.child<QLabel>(QStringLiteral("heading"), column, [](QLabel *l) {
        QFont f = scaledFont(l->font(), 1.6);
        f.setBold(true);
        l->setFont(f);
    });
    heading->setText(Localization::i18n(QStringLiteral("找到新版本")));
    auto *line = context.child<QLabel>(QStringLiteral("versionLine"), column,
                                       [](QLabel *l) { l->setTextFormat(Qt::PlainText); });
    line->setText(Localization::i18n(QStringLiteral("version")) + QStringLiteral(":") + boundedText(m_version.title)
                  + QStringLiteral("    ") + Localization::i18n(QStringLiteral("size")) + QStringLiteral(":")
                  + FileUtils::filesize(m_version.packSize));
    auto *notes = context.child<QPlainTextEdit>(QStringLiteral("releaseNotes"), column, [this](QPlainTextEdit *e) {
        e->setReadOnly(true);
        e->setTextInteractionFlags(Qt::NoTextInteraction);
        e->setFixedSize(400, 100);
        // A tap on the notes is a tap outside the buttons; the wheel and the scroll bar still scroll.
        e->viewport()->installEventFilter(this);
    });
    notes->setAccessibleName(Localization::i18n(QStringLiteral("找到新版本")));
    // Release notes are plain text; spaces run the words together as the service writes them.
    notes->setPlainText(boundedText(QString(m_version.message).remove(QLatin1Char(' ')), kBodyLength));

    auto *row = context.child<QWidget>(QStringLiteral("buttons"), column);
    auto *rowLayout = qobject_cast<QHBoxLayout *>(row->layout());
    if (!rowLayout) {
        rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addStretch(1);
        if (!m_version.isForceUpdate) {
            auto *no = new QPushButton(row);
            no->setObjectName(QStringLiteral("cancelButton"));
            no->setFixedSize(110, 32);
            connect(no, &QPushButton::clicked, this, &UpdateVersionDialog::decline);
            rowLayout->addWidget(no);
        }
        auto *yes = new QPushButton(row);
        yes->setObjectName(QStringLiteral("okButton"));
        yes->setFixedSize(110, 32);
        auto *bar = new QProgressBar(yes);
        bar->setObjectName(QStringLiteral("progress"));
        bar->setRange(0, 1000);
        bar->setTextVisible(false);
        bar->setGeometry(0, 0, 110, 32);
        // The bar lies over the label: the theme's highlight, see-through.
        const QColor fill = palette().color(QPalette::Highlight);
        bar->setStyleSheet(QStringLiteral("QProgressBar { border-radius: 16px; background: transparent; }"
                                          "QProgressBar::chunk { border-radius: 16px; background: rgba(%1,%2,%3,90); }")
                               .arg(fill.red())
                               .arg(fill.green())
                               .arg(fill.blue()));
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(yes, &QPushButton::clicked, this, &UpdateVersionDialog::startUpdate);
        rowLayout->addWidget(yes);
    }
    if (auto *no = row->findChild<QPushButton *>(QStringLiteral("cancelButton"))) {
        no->setText(Localization::i18n(QStringLiteral("notUpdate")));
        no->setAccessibleName(no->text());
    }
    auto *yes = row->findChild<QPushButton *>(QStringLiteral("okButton"));
    yes->setText(Localization::i18n(m_downloading ? QStringLiteral("downloading") : QStringLiteral("update")));
    yes->setAccessibleName(yes->text());
    yes->setStyleSheet(m_downloading ? QStringLiteral("color: palette(highlight);") : QString());
    yes->findChild<QProgressBar *>()->setValue(int(m_progress * 1000));

    context.useEffect([this] {
        m_tick = Platform<Clock>::get().periodic(std::chrono::seconds(1), [this] { m_progressDue = true; });
        return std::function<void()>([this] {
            if (m_tick)
                m_tick->cancel();
            m_cancel.cancel();
        });
    });
}

void UpdateVersionDialog::mousePressEvent(QMouseEvent *event)
{
    // The dialog covers the window: a tap anywhere outside the two buttons declines an optional
    // update.
    if (!m_version.isForceUpdate)
        decline();
    event->accept();
}

bool UpdateVersionDialog::eventFilter(QObject *watched, QEvent *event)
{
    const auto *notes = findChild<QPlainTextEdit *>(QStringLiteral("releaseNotes"));
    if (notes && watched == notes->viewport() && event->type() == QEvent::MouseButtonPress
        && !m_version.isForceUpdate) {
        decline();
        return true;
    }
    return BaseStateWidget::eventFilter(watched, event);
}

void UpdateVersionDialog::decline()
{
    m_cancel.cancel();
    closeDialog();
}

void UpdateVersionDialog::closeDialog()
{
    popRoute(this);
}

void UpdateVersionDialog::startUpdate()
{
    if (m_downloading || m_busy)
        return;
    spawn(update());
}

QCoro::Task<void> UpdateVersionDialog::update()
{
    // Checked by hand: a package that fails its check is removed even when the dialog is gone.
    QPointer<UpdateVersionDialog> self(this);
    m_busy = true;
    QCoro::Task<bool> asking = PermissionUtils::reqeustStorge(this);
    co_await std::move(asking);
    if (!self)
        co_return;
    m_busy = false;
    const QString folder = Settings::defaultFileSavePath();
    if (folder.isEmpty())
        co_return;
    QDir().mkpath(folder);
    const std::optional<QString> path = packagePath(folder, m_version.title);
    if (!path)
        co_return;

    if (QFileInfo(*path).isFile()) {
        QCoro::Task<std::optional<QString>> hashing = FileHash::hashFile(*path);
        const std::optional<QString> digest = co_await std::move(hashing);
        if (!self)
            co_return;
        if (matches(m_version, digest)) {
            m_busy = true;
            co_await install(*path);
            co_return;
        }
        PathSafety::removeInside(folder, *path);
    }

    m_downloading = true;
    markNeedsBuild();
    const Version version = m_version;
    auto file = std::make_shared<QFile>(*path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "update package: cannot write" << file->errorString();
        closeDialog();
        co_return;
    }
    // A client of its own for this download (no interceptor, no total time-out); its connection
    // closes with it.
    CurlMulti curl;
    TransferSpec spec;
    spec.method = "GET";
    spec.url = version.downloadUrl.toUtf8();
    spec.idleTimeoutMs = stallMs();
    if (const QString ca = QString::fromUtf8(build::kExtraCaFile); !ca.isEmpty())
        spec.extraCa = ExtraCa::fromFile(ca);
    spec.sink = file.get();
    spec.progress = [self](qint64 received, qint64 total) {
        if (!self || !self->m_progressDue || total <= 0)
            return;
        self->m_progressDue = false;
        self->m_progress = double(received) / double(total);
        self->markNeedsBuild();
    };
    QCoro::Task<TransferResult> downloading = curl.perform(std::move(spec), m_cancel.token());
    const TransferResult result = co_await std::move(downloading);
    file->close();
    if (result.outcome != TransferResult::Done || result.status != 200) {
        qDebug() << "update package:" << (result.error.isEmpty() ? QString::number(result.status) : result.error);
        if (self)
            self->closeDialog();
        co_return;
    }
    QCoro::Task<std::optional<QString>> hashing = FileHash::hashFile(*path);
    const std::optional<QString> digest = co_await std::move(hashing);
    if (!matches(version, digest)) {
        PathSafety::removeInside(folder, *path);
        if (self)
            self->closeDialog();
        co_return;
    }
    if (self)
        co_await self->install(*path);
}

GuardedTask<void> UpdateVersionDialog::install(QString path)
{
    Q_EMIT installRequested(path);
    try {
        const auto installer = container().read(packageInstallerSeam);
        QCoro::Task<std::optional<bool>> installing = installer(path);
        co_await std::move(installing);
    } catch (const std::exception &e) {
        qDebug() << e.what();
        closeDialog();
    }
}

QCoro::Task<void> showCenterUpdateVersionDialog(QWidget *context, Version version)
{
    // Never a second update dialog over a shown one; a title that leaves no file name offers nothing.
    if (g_shown || packageName(version.title).isEmpty())
        co_return;
    auto *dialog = new UpdateVersionDialog(std::move(version));
    g_shown = dialog;
    // Over the whole window (its picture and content are placed by the window's height); no tap
    // reaches the barrier, the dialog answers taps itself.
    QCoro::Task<std::optional<bool>> shown = awaitRoute<bool>(
        openModalRoute(context, dialog, ModalRoute::Placement::fill, QColor(0, 0, 0, 138), false));
    co_await std::move(shown);
}

} // namespace qv
