// Stands for a library at the source manager's path that is not one: it
// loads fine but exports no DSM_Entry.
extern "C" int LeafrunNotASourceManager() {
    return 0;
}
