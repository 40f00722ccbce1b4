// The two share-link sheets: the success sheet creates a link for some files when first shown
// (its text is on the clipboard before anything is tapped) and offers the desktop's share
// sheet; the operation sheet of an existing link copies its text again or cancels it.
//
//   co_await showBottomShareSuccessDialog(page, {file});
//   if (co_await showBottomShareOperationDialog(page, share) == true) reload();
#pragma once

#include "data/cloud_file.h"
#include "data/share_cloud_file.h"
#include "framework/ui/bottom_sheet.h"
#include "framework/ui/record_sheet.h"

#include <QList>

#include <memory>
#include <optional>

namespace qv {

class _ShowBottomShareSucessDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    explicit _ShowBottomShareSucessDialog(QList<std::shared_ptr<const CloudFile>> files, QWidget *parent = nullptr);

    // The share text once the link exists (tests).
    std::optional<QString> shareText() const { return m_text; }

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    QList<std::shared_ptr<const CloudFile>> m_files;
    std::optional<QString> m_text;
};

class _ShowBottomShareOperationDialog : public RecordSheet<ShareCloudFile>
{
    Q_OBJECT
public:
    using RecordSheet::RecordSheet;

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;
};

// Never closes with a value.
QCoro::Task<std::optional<bool>> showBottomShareSuccessDialog(QWidget *context,
                                                              QList<std::shared_ptr<const CloudFile>> files);
// true once the link was cancelled.
QCoro::Task<std::optional<bool>> showBottomShareOperationDialog(QWidget *context, ShareCloudFile share);

} // namespace qv
