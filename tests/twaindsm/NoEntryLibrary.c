/* A shared library that exports neither DSM_Entry nor DS_Entry: the session
 * layer's loader and the source manager's folder scan must both reject it. */
__attribute__((visibility("default"))) int leafrun_test_no_entry(void) {
    return 42;
}
