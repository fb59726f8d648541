// How Leafrun's TWAIN source manager (libleafrun-twaindsm.so) finds and talks
// to data sources, and the extra exports a Leafrun data source library may
// offer.
//
// Where sources are looked for, at every MSG_OPENDSM:
//  - Leafrun's own folder, the folder of the manager library itself: files
//    named libleafrun-ds-*.so (not recursive). The virtual source
//    (libleafrun-ds-virtual.so) is asked first, so that a test script decides
//    the default source; the others follow in file-name order.
//  - The standard Linux TWAIN folder /usr/local/lib/twain, recursively: regular
//    files (symbolic links are skipped) whose name contains ".ds" and that are
//    64-bit ELF files for this machine, in file-name order. The environment
//    variable LEAFRUN_TWAIN_DS_DIRS (folders separated by ':') replaces this
//    standard folder, e.g. for tests.
//  - The same way, the lib/twain folder of the prefix the manager is
//    installed under (<prefix>/lib/twain beside <prefix>/bin or
//    <prefix>/lib/<name>), where `cmake --install` puts our own sources as
//    lib/twain/leafrun/<kind>.ds. Such an installed copy is skipped when the
//    manager's own folder holds libleafrun-ds-<kind>.so (a build tree next
//    to an installation), so that one process never runs two SANE bridges.
// A library is opened with dlopen(RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) and
// must export DS_Entry; one that fails to load, lacks DS_Entry or answers
// DG_CONTROL/DAT_IDENTITY/MSG_GET badly is skipped. A source must support
// DG_CONTROL and DG_IMAGE and report a known protocol version (1.5 to 3.9);
// this also drops sources built with the old 64-bit TWAIN headers, whose
// identity layout differs.
//
// A plain TWAIN source library is one source: its identity comes from
// DAT_IDENTITY/MSG_GET. A Leafrun library may instead offer several sources
// (the SANE bridge: one per device; the virtual source: one per script entry)
// by exporting the three functions below. Only one source of a library can be
// open at a time, since DS_Entry cannot tell them apart; the manager selects
// it just before DAT_IDENTITY/MSG_OPENDS.
//
// Sources with DF_DS2 in their identity receive DG_CONTROL/DAT_ENTRYPOINT/
// MSG_SET right before MSG_OPENDS; its DSM_Entry is how a source sends
// DAT_NULL notifications (MSG_XFERREADY, MSG_CLOSEDSREQ, MSG_CLOSEDSOK,
// MSG_DEVICEEVENT) with pOrigin = its identity and pDest = the application's.
// The manager calls the callback the application registered with
// DAT_CALLBACK/DAT_CALLBACK2, or, when none is registered, keeps the message
// for the application's next DAT_EVENT/MSG_PROCESSEVENT to that source.
#ifndef LEAFRUN_PLATFORM_TWAINDSM_LEAFRUNDATASOURCE_H
#define LEAFRUN_PLATFORM_TWAINDSM_LEAFRUNDATASOURCE_H

#include "twain/twain.h"

#ifdef __cplusplus
extern "C" {
#endif

// Required of every data source.
typedef TW_UINT16 (*LeafrunDsEntryFn)(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT,
                                      TW_UINT16 MSG, TW_MEMREF pData);

// Optional, all three or none. Count: the number of sources the library
// offers now (it may scan devices; it is called once per MSG_OPENDSM).
// Identity: fills *identity for source index (0-based, below the count
// returned last) and returns TWRC_SUCCESS. Select: makes source index the one
// the next DAT_IDENTITY/MSG_OPENDS opens; TWRC_SUCCESS or TWRC_FAILURE.
typedef TW_UINT32 (*LeafrunDsSourceCountFn)(void);
typedef TW_UINT16 (*LeafrunDsSourceIdentityFn)(TW_UINT32 index, pTW_IDENTITY identity);
typedef TW_UINT16 (*LeafrunDsSelectSourceFn)(TW_UINT32 index);

#ifdef __cplusplus
}
#endif

#define LEAFRUN_DS_ENTRY_SYMBOL "DS_Entry"
#define LEAFRUN_DS_COUNT_SYMBOL "LeafrunDS_SourceCount"
#define LEAFRUN_DS_IDENTITY_SYMBOL "LeafrunDS_SourceIdentity"
#define LEAFRUN_DS_SELECT_SYMBOL "LeafrunDS_SelectSource"

// Folder-scan settings.
#define LEAFRUN_DS_OWN_PREFIX "libleafrun-ds-"
#define LEAFRUN_DS_STANDARD_DIR "/usr/local/lib/twain"
#define LEAFRUN_DS_INSTALL_SUBDIR "leafrun"
#define LEAFRUN_DS_DIRS_VARIABLE "LEAFRUN_TWAIN_DS_DIRS"

#endif // LEAFRUN_PLATFORM_TWAINDSM_LEAFRUNDATASOURCE_H
