// The application's door to the transfer engine. Every wrapper runs on the UI loop and returns
// when the engine function returns; the engine answers promptly. Text arguments go to the engine
// as C copies that are freed after the call; text results are decoded and the engine's buffer
// freed once. Errors (missing library or function, NULL or non-UTF-8 text) are thrown as
// EngineBindingError.
#pragma once

#include "tessik/tessik_bindings.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace qv {

class NativeeGlobal
{
public:
    using StreamStatusHandler = std::function<void(int state, int value)>;

    NativeeGlobal() = delete;

    static qint64 zeltRunSession(const QString &dataFolderA, const QString &dataFolderB, const QString &deviceId);
    // expectedSize: the file's size as the listing gives it, 0 when unknown. An engine with the
    // sized call writes no byte past a known size and finishes the file only at exactly that size;
    // one without it gets the plain call.
    static qint64 zeltSessionCreateTask(const QString &localPath, const QString &fid, qint64 session,
                                        const QString &token, qint64 expectedSize = 0);
    static int zeltSessionStartTask(qint64 session, qint64 task);
    static int zeltSessionStopTask(qint64 session, qint64 task);
    static int zeltSessionDeleteTask(const QString &fid, bool deleteLocalFile, qint64 session);
    // An empty handler empties the slot; the engine keeps its registration and later events are
    // dropped until the next registration.
    static void zeltSessionSetStreamStatusCallback(StreamStatusHandler handler, qint64 session);
    static QString zeltSessionGetTaskinfo(qint64 session, qint64 task);
    static QString zeltSessionGetStreamUrl(const QString &cloudFileId, const QString &encodedPath, qint64 session,
                                           const QString &token);
    static void clearStreamCache(qint64 session);
    static void zeltSessionQuitStreamMode(qint64 session);
    static QString zeltSessionCloudflareDns(qint64 session);
    static qint64 zeltSessionAddAndStartUploadTask(const QString &fileName, const QString &localPath, qint64 session,
                                                   const QString &downloadToken);
    static void zeltSessionStopUploadTask(qint64 session, qint64 upload);
    static void zeltSessionCancelUploadTask(const QString &localPath, qint64 session, const QString &downloadToken);
    static QString zeltSessionGetUploadTaskInfo(qint64 session, qint64 upload);
    static QString zeltUserToken();

    // Opens the engine library once; afterwards does nothing.
    static void _initDynamicLibrary();
    // Calls the stored stream-status handler, if any. Runs on the UI loop.
    static void myZeltStreamStatusCallback(int state, int value);

    // The engine library's file name; the host program links it, so it is already loaded.
    static constexpr const char *kLibraryName = "libmorvex.so";
    // The engine writes a download to its path with this added to the name until it is complete,
    // so a downloaded name must leave room for it.
    static constexpr const char *kPartialSuffix = ".morvex-part";

private:
    static TessikBindings &bindings();
};

} // namespace qv
