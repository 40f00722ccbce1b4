// Ending the process when the user leaves (the tray's "退出应用", a confirmed leave of the
// signed-out pages). The application installs how it ends at start-up (app_wiring.cpp: pending
// preference writes reach the disk first); tests install a recorder instead. With none
// installed the process ends at once.
//
//   AppExit::quit(0);
#pragma once

#include <functional>

namespace qv {

class AppExit
{
public:
    static std::function<void(int exitCode)> &hook();
    static void quit(int exitCode);
};

} // namespace qv
