/* libmorvex: the client's transfer engine.
 *
 * Every zelt_* call returns promptly; transfers, hashing, the stream relay and name lookups run on
 * the engine's own threads. Returned texts are fresh malloc() buffers that the caller free()s;
 * they are never NULL. Unknown session or task identifiers answer status 0, zeros or empty texts.
 *
 * The engine keeps its state in "<documents folder>/morvex/": engine.json (where the content
 * service is: {"contentBase": "http://127.0.0.1:1234/", "caFile": ""}; without it the build's
 * default content base), tasks.json (the download index) and token (this installation's token).
 */
#ifndef MORVEX_H
#define MORVEX_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MORVEX_EXPORT __attribute__((visibility("default")))

/* A download is written to its local path with this added to the name until it is complete (and
 * so it must fit the file system's name limit, 255 bytes, together with the name). */
#define MORVEX_PART_SUFFIX ".morvex-part"

/* Download status values of zelt_session_get_taskinfo (whose JSON also has an "errorCode"). */
enum {
    MORVEX_DL_IDLE = 0, /* created, not started */
    MORVEX_DL_WAITING = 1, /* started, connecting */
    MORVEX_DL_RUNNING = 2,
    MORVEX_DL_STOPPED = 3,
    MORVEX_DL_FINISHED = 4,
    MORVEX_DL_FAILED = 5,
};

/* Upload status values of zelt_session_get_upload_taskinfo. */
enum {
    MORVEX_UP_PREPARING = 1, /* hashing the file */
    MORVEX_UP_RUNNING = 2,
    MORVEX_UP_DONE = 3,
    MORVEX_UP_FAILED = 4,
    MORVEX_UP_STOPPED = 5, /* stopped or cancelled by the caller */
};

/* "errorCode" values of uploads and downloads. */
enum {
    MORVEX_ERR_NONE = 0,
    MORVEX_ERR_FILE = 1, /* the local file cannot be read */
    MORVEX_ERR_NETWORK = 2, /* no connection, reset, time-out */
    MORVEX_ERR_REFUSED = 3, /* the service refused (bad token, HTTP error) */
    MORVEX_ERR_CHECKSUM = 4, /* the service saw other bytes than were hashed */
    MORVEX_ERR_CONFIG = 5, /* the engine has no content service configured */
    MORVEX_ERR_INTERNAL = 6,
    MORVEX_ERR_PATH = 7, /* a local path that is not canonical, passes a link, or is not the engine's file */
    MORVEX_ERR_DISK_FULL = 8, /* no room left on the disk (or over the quota or the file-size limit) */
    MORVEX_ERR_STALLED = 9, /* no bytes arrived for longer than a transfer may wait */
    MORVEX_ERR_SHORT = 10, /* the body ended before the size the service announced */
    MORVEX_ERR_TOO_LONG = 11, /* the body went on past the size the service announced */
    MORVEX_ERR_BAD_SIZE = 12, /* the service announced a size or range that cannot be right, or none at all */
    MORVEX_ERR_BUSY = 13, /* another download task holds the same local path */
};

typedef void (*zelt_stream_status_cb)(int state, int value);

MORVEX_EXPORT uint64_t zelt_run_session(const char *device_id, const char *folder_b, const char *folder_a);
/* A task for a file whose size the engine learns from the service's answer only. */
MORVEX_EXPORT uint64_t zelt_session_create_task(uint64_t session, const char *fid, const char *token,
                                                const char *local_path);
/* The same for a file of expected_size bytes, as the caller's listing gives it (0, or a size no
 * file has: unknown, as above). The engine writes no byte past that size and finishes the file
 * only at exactly that size: an answer that announces another size fails the task with
 * MORVEX_ERR_BAD_SIZE before anything is written, a body that goes on past it with
 * MORVEX_ERR_TOO_LONG; one that ends short fails with MORVEX_ERR_SHORT and resumes as ever.
 * Without a size, the bound is the one the answer announces (or the index knows from an earlier
 * answer): a body that announces none while nothing else gives the size is refused
 * (MORVEX_ERR_BAD_SIZE), and an announced size that cannot fit on the disk fails at once
 * (MORVEX_ERR_DISK_FULL). */
MORVEX_EXPORT uint64_t zelt_session_create_task_with_size(uint64_t session, const char *fid, const char *token,
                                                          const char *local_path, int64_t expected_size);
MORVEX_EXPORT int zelt_session_start_task(uint64_t session, uint64_t task);
MORVEX_EXPORT int zelt_session_stop_task(uint64_t session, uint64_t task);
/* 0; -1 for an unknown fid; -MORVEX_ERR_PATH when a file was left in place because the engine did not
 * finish it there or it lies past a link (the task is forgotten all the same). */
MORVEX_EXPORT int zelt_session_delete_task(uint64_t session, const char *fid, bool delete_local_file);
MORVEX_EXPORT void zelt_session_set_stream_status_callback(uint64_t session, zelt_stream_status_cb cb);
MORVEX_EXPORT char *zelt_session_get_taskinfo(uint64_t session, uint64_t task);
MORVEX_EXPORT char *zelt_session_get_stream_url(uint64_t session, const char *cloud_file_id, const char *encoded_path,
                                                const char *token);
MORVEX_EXPORT void zelt_session_clear_stream_cache(uint64_t session);
MORVEX_EXPORT void zelt_session_quit_stream_mode(uint64_t session);
MORVEX_EXPORT char *zelt_session_cloudflare_dns(uint64_t session, const char *api_base);
MORVEX_EXPORT uint64_t zelt_session_add_and_start_upload_task(uint64_t session, const char *local_path,
                                                              const char *file_name, const char *download_token);
MORVEX_EXPORT void zelt_session_stop_upload_task(uint64_t session, uint64_t upload);
MORVEX_EXPORT void zelt_session_cancel_upload_task(uint64_t session, const char *local_path,
                                                   const char *download_token);
MORVEX_EXPORT char *zelt_session_get_upload_taskinfo(uint64_t session, uint64_t upload);
MORVEX_EXPORT char *zelt_session_get_token(void);

/* Test controls; the application never calls these. */
MORVEX_EXPORT void morvex_test_record_calls(bool on);
/* JSON array of the recorded calls ({"fn": name, "args": [..]}, texts as given, tokens included:
 * only tests read it). Clears the record. */
MORVEX_EXPORT char *morvex_test_take_calls(void);
/* Caps every transfer of the session, and each answer of the stream relay, at the given bytes per
 * second (0: no cap). */
MORVEX_EXPORT void morvex_test_throttle(uint64_t session, int64_t bytes_per_second);
/* Fails the next transfers of the session once they have moved this many bytes (-1: never). */
MORVEX_EXPORT void morvex_test_fail_after(uint64_t session, int64_t bytes);
/* How long a download of the session may receive nothing before it fails as stalled (default 60). */
MORVEX_EXPORT void morvex_test_stall_seconds(uint64_t session, int64_t seconds);
/* Fails a running download now. */
MORVEX_EXPORT void morvex_test_fail_now(uint64_t session, uint64_t task);
/* Stops every thread of the session and forgets it (the handle becomes unknown). */
MORVEX_EXPORT void morvex_test_close_session(uint64_t session);

#ifdef __cplusplus
}
#endif

#endif
