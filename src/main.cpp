// Entry point of the application library; the host program calls qv_app_main after setting up
// its window system. Start-up itself arrives with the start-up sequence.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT int qv_app_main(int argc, char **argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return 1; // start-up is not built yet
}
