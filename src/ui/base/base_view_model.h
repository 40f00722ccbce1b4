// The base of every view model: the container reference its holder made it with, a fresh
// service object per call over the client of httpClientProvider, and request() under the
// loading overlay. Header-only and without widgets, so view models and their tests need no more
// than qv_core.
//
//   class UserViewModel : public BaseViewModel<UserService> {
//   public:
//       using BaseViewModel::BaseViewModel;
//       QCoro::Task<ResponseResult> login(QString account, QString password);
//   };
//   inline const Provider<std::shared_ptr<UserViewModel>> userViewModelProvider{
//       u"userViewModelProvider"_s, [](Ref &ref) { return std::make_shared<UserViewModel>(ref); }};
//
// A call its caller may cancel (a closing screen, a newer search, a page reload) takes a service
// made over the caller's handle; the await then ends with RequestCancelled and the overlay closes:
//
//   QCoro::Task<BaseRespPage<CloudFileData>> SearchViewModel::search(const RequestHandle &h, Json body) {
//       return request(service(h).searchCloudFile(std::move(body)), Localization::i18n(u"loading"_s));
//   }
//
// A coroutine that touches the view model after an await nothing cancels with it (a plug-in
// call over the method channel) returns GuardedTask (framework/guarded_task.h): it ends by
// itself once the view model is gone, through guardOwner().
#pragma once

#include "framework/loading_helper.h"
#include "framework/request_handle.h"
#include "framework/state.h"
#include "http/http_client_provider.h"

#include <QObject>

#include <type_traits>

namespace qv {

template <class Service> class BaseViewModel
{
public:
    explicit BaseViewModel(Ref &ref) : m_container(&ref.container()) { }
    explicit BaseViewModel(ProviderContainer &container) : m_container(&container) { }
    virtual ~BaseViewModel() = default;

    // The app-wide container (read holders, set notifiers).
    ProviderContainer &ref() const { return *m_container; }

    // Lives exactly as long as this view model: a member coroutine that returns GuardedTask ends
    // at its next resumption once the view model (or the container holding it) is gone.
    const QObject *guardOwner() const { return &m_life; }

    // A new service object at every call, over the container's HTTP client (or built from the
    // container, or default-made, for services that take neither).
    virtual Service service() const
    {
        if constexpr (std::is_constructible_v<Service, AppHttp *>)
            return Service(m_container->read(httpClientProvider));
        else if constexpr (std::is_constructible_v<Service, ProviderContainer &>)
            return Service(*m_container);
        else
            return Service();
    }

    // The same over the client, whose calls end with RequestCancelled once handle is cancelled or
    // dropped (for services that take a token).
    Service service(const RequestHandle &handle) const
    {
        return Service(m_container->read(httpClientProvider), handle.token());
    }

    // Runs call under the loading overlay with loadingText (the translation of "loading" when
    // empty); see LoadingHelper::showLoading for the failure and cancel rules.
    template <class T> QCoro::Task<T> request(QCoro::Task<T> call, QString loadingText = QString()) const
    {
        return LoadingHelper::showLoading(std::move(call),
                                          loadingText.isEmpty() ? std::nullopt : std::optional<QString>(loadingText));
    }

private:
    ProviderContainer *m_container;
    QObject m_life;
};

} // namespace qv
