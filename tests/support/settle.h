// Waiting for the program to come to rest instead of waiting a time: a step that starts a request
// or an animation from queued work has, once these return true, sent its request, had its reply
// handled and ended its animation, however busy the machine is.
//
//   page->findChild<QPushButton *>("cancelButton")->click();
//   ASSERT_TRUE(test::settle(http(), window.get()));
//   EXPECT_EQ(service().requestsTo("/user/message/clearAll").size(), 0u);   // nothing was sent
#pragma once

#include <QObject>

namespace qv {
class AppHttp;
}

namespace qv::test {

// True when no animation of a fixed length runs below root (endless ones, such as spinners,
// never end and are left out).
bool animationsSettled(const QObject *root);

// Runs queued work until client has no request on its way and nothing below root (when given)
// animates, twice in a row. False when that did not happen within limitMs, which only ends a hung
// run.
bool settle(const AppHttp &client, const QObject *root = nullptr, int limitMs = 30000);

} // namespace qv::test
