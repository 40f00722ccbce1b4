/* Preloaded into the whole sanitizer test run (scripts/test --sanitize), built without the
 * sanitizers: modules are never unloaded. Mesa's GL driver (swrast_dri.so) is unloaded when a
 * window's GL context goes; the blocks its globals still point to would then be reported as
 * leaks of an unnamed module, which no suppression can name and no code of ours can free. With
 * the driver kept mapped they stay reachable, and every leak report names its module. */
int dlclose(void *handle)
{
    (void)handle;
    return 0;
}
