// libcurl opens at the first transfer; without it the program goes on and every request fails
// with a message. Each case runs in a fresh child process, where nothing has opened curl yet.
#include "http/curl_multi.h"
#include "http/curl_on_demand.h"

#include "await_task.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <dlfcn.h>

namespace qv {
namespace {

TEST(CurlOnDemand, WithoutTheLibraryEveryCallFailsAndSaysWhy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            curl_on_demand::setLibraryNames({"libcurl-not-installed.so.4"});
            CurlMulti multi; // made before anything needs curl, as at start-up
            bool ok = !curl_on_demand::available();
            ok &= curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_FAILED_INIT;
            ok &= curl_easy_init() == nullptr;
            ok &= curl_multi_init() == nullptr;
            ok &= curl_easy_setopt(nullptr, CURLOPT_URL, "http://127.0.0.1/") == CURLE_FAILED_INIT;
            ok &= curl_slist_append(nullptr, "Accept:") == nullptr;
            ok &= QByteArray(curl_easy_strerror(CURLE_OK)) == "libcurl is not available";
            TransferSpec spec;
            spec.method = "GET";
            spec.url = "http://127.0.0.1:1/";
            const TransferResult r = test::awaitTask(multi.perform(spec));
            ok &= r.outcome == TransferResult::Failed && r.error == QStringLiteral("cannot create a transfer");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "libcurl cannot be loaded: .*libcurl-not-installed.so.4");
}

TEST(CurlOnDemand, OpensTheLibraryAtTheFirstTransferOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto loaded = [] {
                void *h = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
                return h != nullptr;
            };
            CurlMulti multi;
            bool ok = !loaded();
            TransferSpec spec;
            spec.method = "GET";
            spec.url = "http://127.0.0.1:1/"; // nothing listens: the transfer fails, curl is open
            const TransferResult r = test::awaitTask(multi.perform(spec));
            ok &= r.outcome == TransferResult::Failed && loaded() && curl_on_demand::available();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace qv
