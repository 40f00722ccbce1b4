// The list icons of file rows (declared with the other file-row utilities).
#include "build_config.h"
#include "utils/cloud_file_utils.h"
#include "widget/svg_widget.h"
#include "widget/ximage.h"

namespace qv {

QWidget *CloudFileUtils::getDefaultImage(FileType type, QSize size, QWidget *parent)
{
    const QString asset = defaultImageAsset(type);
    if (type == FileType::book)
        return new SvgWidget(asset, std::nullopt, std::nullopt, parent);
    if (type == FileType::folder || type == FileType::homeDisk)
        return new SvgWidget(asset, size, std::nullopt, parent);
    return new AssetImage(asset, size, parent);
}

QWidget *CloudFileUtils::getImage(const CloudFile &file, QWidget *parent)
{
    const QSize size(50, 50);
    const FileType type = file.fileType();
    const QString asset = defaultImageAsset(type, file.getFileTitle(), true);
    QWidget *w = nullptr;
    switch (type) {
    case FileType::book:
        w = new SvgWidget(asset, std::nullopt, std::nullopt, parent);
        break;
    case FileType::folder:
    case FileType::homeDisk:
        w = new SvgWidget(asset, size, std::nullopt, parent);
        break;
    case FileType::video: {
        // The service answers an empty identifier with this address: a picture of nothing.
        const QString none = QString::fromUtf8(build::kApiBaseUrl) + QStringLiteral("v0/screenshot-thumbnails//720/2048");
        const QString img = file.getImg();
        if (!img.isEmpty() && img != none) {
            w = new Ximage(img, 50, 50, BoxFit::cover, 5, FileType::video, parent);
            break;
        }
        [[fallthrough]];
    }
    default:
        w = new Ximage(asset, 50, 50, BoxFit::cover, 5, type, parent);
        break;
    }
    w->setAccessibleName(file.getFileTitle());
    return w;
}

} // namespace qv
