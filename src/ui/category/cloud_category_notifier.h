// The pages of the photo and video views: all of the user's files of one kind, 30 a page.
// Photos put each further page in front of the rows shown; videos show one page at a time.
// The state is null until the first page has come.
#pragma once

#include "data/cloud_file_entity.h"
#include "framework/state.h"
#include "framework/ui/pull_to_refresh.h"
#include "http/http_client_provider.h"
#include "services/cloud_disk_service.h"

#include <QList>

#include <optional>

namespace qv {

template <class Entity> class CloudCategoryNotifier : public StateNotifier<std::optional<QList<Entity>>>
{
public:
    static constexpr int kPageSize = 30;

    CloudCategoryNotifier(ProviderContainer &container, FileType kind, bool prependPages)
        : StateNotifier<std::optional<QList<Entity>>>(std::nullopt), m_container(&container), m_kind(kind),
          m_prepend(prependPages)
    {
    }

    int page() const { return m_page; }

    // Page 0 replaces the rows; a short or empty page still reports success.
    QCoro::Task<RefreshResult> refresh()
    {
        const QList<CloudFileData> rows = co_await fetch(0);
        m_page = 0;
        this->setState(convert(rows));
        co_return RefreshResult::success;
    }

    // The next page; an empty one reports no more and changes nothing. A request that ends
    // without reply fails here and leaves the page index where it was, so the same page is
    // asked for again.
    QCoro::Task<RefreshResult> loadMore()
    {
        const int next = m_page + 1;
        const QList<CloudFileData> rows = co_await fetch(next);
        m_page = next;
        if (rows.isEmpty())
            co_return RefreshResult::noMore;
        if (m_prepend && this->state())
            prependRows(convert(rows));
        else
            this->setState(convert(rows));
        co_return RefreshResult::success;
    }

    // Puts rows in front of the rows shown (none yet: they become the rows), in place: a page
    // costs its own rows, not the ones shown. Listeners get no previous value.
    void prependRows(const QList<Entity> &rows)
    {
        this->changeState([&](std::optional<QList<Entity>> &state) {
            if (!state)
                state.emplace();
            // From the last, each in front: the list keeps room at its front as it grows there.
            for (qsizetype i = rows.size(); i-- > 0;)
                state->prepend(rows[i]);
        });
        m_front = {this->revision(), int(rows.size())};
    }

    // How many rows the last change put in front of the rows before it, when that change was a
    // prependRows (0 otherwise): a view that shows the state of the revision before puts only
    // these in.
    int rowsPutInFront() const { return m_front.revision == this->revision() ? m_front.rows : 0; }

private:
    QCoro::Task<QList<CloudFileData>> fetch(int page)
    {
        Json body = Json::object();
        body["fileType"] = int(m_kind);
        body["page"] = page;
        body["size"] = kPageSize;
        body["condition"] = 0;
        body["searchType"] = 0;
        body["other"] = Json::object();
        CloudDiskService service(m_container->read(httpClientProvider));
        const auto reply = co_await service.searchCloudFile(std::move(body));
        if (!reply.isSuccess())
            co_return QList<CloudFileData>();
        co_return reply.pagination.data;
    }

    static QList<Entity> convert(const QList<CloudFileData> &rows)
    {
        QList<Entity> out;
        out.reserve(rows.size());
        for (const auto &r : rows)
            out.append(Entity::from(r));
        return out;
    }

    struct Front {
        quint64 revision = 0;
        int rows = 0;
    };

    ProviderContainer *m_container;
    Front m_front;
    FileType m_kind;
    bool m_prepend;
    int m_page = 0;
};

using ImageCloudFileStateNotifier = CloudCategoryNotifier<ImageEntity>;
using VideoCloudFileStateNotifier = CloudCategoryNotifier<VideoEntity>;

inline const StateNotifierProvider<ImageCloudFileStateNotifier> imageCloudFileStateNotifierProvider{
    QStringLiteral("imageCloudFileStateNotifierProvider"),
    [](Ref &ref) { return std::make_shared<ImageCloudFileStateNotifier>(ref.container(), FileType::image, true); },
    Dispose::autoDispose};

inline const StateNotifierProvider<VideoCloudFileStateNotifier> videoCloudFileStateNotifierProvider{
    QStringLiteral("videoCloudFileStateNotifierProvider"),
    [](Ref &ref) { return std::make_shared<VideoCloudFileStateNotifier>(ref.container(), FileType::video, false); },
    Dispose::autoDispose};

} // namespace qv
