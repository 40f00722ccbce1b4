// A paged list page whose rows sit in one keyed list model (framework/keyed_list_model.h): the
// list and the model for the screen's code and its tests, and the usual way to make the list.
//
//   class MySharePage : public KeyedListPage<ShareLinkListModel> {
//       QWidget *makeList(PullToRefreshList *&pull) override {
//           pull = makeModelList<ShareCloudFileWidget>(keyOf, titleOf, u"我的分享"_s);
//           ...                                                   // taps on pull->view()
//           return pull;
//       }
//   };
#pragma once

#include "framework/ui/pull_to_refresh.h"
#include "widget/paged_list_page.h"

#include <QListView>

#include <utility>

namespace qv {

template <class Model> class KeyedListPage : public PagedListPage
{
public:
    PullToRefreshList *list() const { return pull(); }
    Model *model() const { return m_model; }

protected:
    using PagedListPage::PagedListPage;

    // A list named "list" over a new model of rows keyed by key and read out by text, painted by a
    // Delegate; rows take no selection, and the view is named name for assistive tools.
    template <class Delegate>
    PullToRefreshList *makeModelList(typename Model::KeyFunction key, typename Model::TextFunction text,
                                     const QString &name)
    {
        auto *l = new PullToRefreshList;
        l->setObjectName(QStringLiteral("list"));
        m_model = new Model(std::move(key), l);
        m_model->setRowText(std::move(text));
        l->setModel(m_model);
        l->view()->setItemDelegate(new Delegate(l->view()));
        l->view()->setSelectionMode(QAbstractItemView::NoSelection);
        l->view()->setAccessibleName(name);
        return l;
    }

    Model *m_model = nullptr;
};

} // namespace qv
