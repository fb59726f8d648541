// Leafrun's scriptable virtual TWAIN data source (libleafrun-ds-virtual.so).
//
// The library exports DS_Entry and the multi-source exports of
// LeafrunDataSource.h. It lists sources only when the environment variable
// LEAFRUN_TWAIN_VIRTUAL_SCRIPT names a readable JSON script; without it (or
// with a script that does not parse) Leafrun's source manager lists nothing
// from this library. The script is read again whenever the manager enumerates
// (MSG_OPENDSM); when its path or contents changed, the source starts afresh:
// batch counter back to the first batch, log file truncated.
//
// A standard TWAIN manager uses DS_Entry alone: DAT_IDENTITY/MSG_GET as the
// first call reads the script and answers its first source's identity, or,
// with no script, the default identity of a source without pages; MSG_OPENDS
// plays the first script source whose ProductName the identity names. The
// library is linked -z nodelete and keeps no destructor that waits for a
// thread, so dlclose returns at once.
//
// ---------------------------------------------------------------- script ---
//
// A JSON object; every member is optional.
//
//   "log":        path of the triplet log (see below). The environment
//                 variable LEAFRUN_TWAIN_VIRTUAL_LOG, when set, wins.
//   "sources":    list of identities the manager lists, in this order, e.g.
//                   [{"productName": "Virtual A", "manufacturer": "Leafrun",
//                     "productFamily": "Virtual", "info": "1.0",
//                     "version": [1, 0], "protocol": [2, 4]}]
//                 Names may be empty or repeated (enumeration tests). Default:
//                 one source named "Leafrun Virtual Scanner". Every listed
//                 source plays the same script.
//   "capabilities": object keyed by capability name ("ICAP_XRESOLUTION",
//                 "CAP_FEEDERENABLED", ...) or number ("0x1118", "4376").
//                 A capability missing here answers every message with
//                 TWRC_FAILURE + TWCC_CAPUNSUPPORTED. CAP_SUPPORTEDCAPS is
//                 answered from this list unless the script gives it.
//                 Each entry:
//                   {"container": "ONEVALUE" | "ENUMERATION" | "RANGE" | "ARRAY",
//                    "type": "UINT16" | "BOOL" | "FIX32" | "INT16" | ... (TWTY_ name,
//                            prefix optional),
//                    ONEVALUE:    "value": v
//                    ENUMERATION: "values": [...], "current": index, "default": index
//                    RANGE:       "min", "max", "step", "default", "current"
//                    ARRAY:       "values": [...]
//                    "get", "getCurrent", "getDefault", "set", "reset",
//                    "querySupport": optional answer overrides (below)}
//                 Values are numbers (FIX32 as decimals), true/false for BOOL,
//                 strings for TWTY_STR*, [l, t, r, b] for TWTY_FRAME.
//                 Default answers: MSG_GET returns the container as it stands;
//                 MSG_GETCURRENT / MSG_GETDEFAULT a TWON_ONEVALUE of the
//                 current / default value; MSG_SET takes the value sent (a
//                 one-value becomes the current value, an enumeration, range or
//                 array replaces the container); MSG_RESET restores the
//                 script's container and returns it as MSG_GET would.
//                 MSG_SET refuses with TWCC_BADVALUE a container whose item
//                 type differs from the capability's, and a one-value that is
//                 not among an enumeration's values. MSG_SET and MSG_RESET
//                 outside state 4 are TWCC_SEQERROR.
//                 An override is one of
//                   "ignore"                      (MSG_SET only: answer success,
//                                                  keep the value)
//                   {"rc": "FAILURE", "cc": "BADVALUE"}   fail with that code
//                   {"rc": "CHECKSTATUS", "value": v}     (MSG_SET: store v instead
//                                                  of the value sent, answer rc)
//                   {"container": ...}            answer this container instead
//                                                  (MSG_GET family and MSG_RESET)
//   "imageLayout": {"frame": [l, t, r, b] (inches, default [0,0,8.5,11]),
//                   "get", "getDefault", "set", "reset": overrides as above
//                   ("ignore" or {"rc":..., "cc":...})}.
//   "nativeFormat": "dib" (packed DIB, bottom-up rows padded to 4 bytes,
//                   palette for 1 and 8 bits, 24-bit stored B,G,R) or "tiff"
//                   (in-memory little-endian baseline TIFF, one uncompressed
//                   strip, top-down) for DAT_IMAGENATIVEXFER. Default: TIFF
//                   for applications with DF_APP2 (the TWAIN 2 rule on
//                   Linux), DIB for others.
//   "fileName", "fileFormat": initial DAT_SETUPFILEXFER answer (default
//                   "leafrun-virtual.bmp", "BMP"). DAT_IMAGEFILEXFER writes BMP
//                   or TIFF ("TIFF"/"BMP" or TWFF_ number); other formats are
//                   refused by MSG_SET with TWCC_BADVALUE.
//   "xferReady":  how MSG_XFERREADY is sent: "duringEnable" (default: from
//                 inside the MSG_ENABLEDS call, as real Linux sources do),
//                 "afterEnable" (from a second thread, right after the call
//                 returned; MSG_CLOSEDSREQ then travels the same way) or
//                 "never". The source is in state 6 from the moment it
//                 decides to send it.
//   "closeRequest": when MSG_CLOSEDSREQ is sent: "never" (default),
//                 "afterBatch" (after the MSG_ENDXFER that ends the batch, or
//                 after MSG_RESET) or "onEnable" (instead of MSG_XFERREADY, as
//                 when the user closes the source's dialog).
//   "enable":     override for MSG_ENABLEDS ({"rc": "FAILURE", "cc": ...} or
//                 {"rc": "CANCEL"}); "open": override for MSG_OPENDS.
//   "batches":    list of batches; each MSG_ENABLEDS plays the next batch (the
//                 last one again once all were played). A batch is a list of
//                 images. "images": shorthand for a single batch.
//                 An image:
//                   "width", "height" (pixels, default 85 x 110),
//                   "pixelType": "BW" | "GRAY" | "RGB" (default BW; 1, 8 and
//                                24 bits per pixel),
//                   "xResolution", "yResolution" (default 10),
//                   "pattern": "white" | "black" | "gradient" | "checker"
//                              (default "checker"; "white" means light pixels
//                              whatever the pixel flavor), or
//                   "rows": ["hex", ...] top-down rows as delivered: 1-bit
//                           MSB first, bits taken as they are (the flavor
//                           decides their meaning), 8-bit grey, 24-bit R,G,B.
//                   "count": Count reported by MSG_ENDXFER after this image
//                            (default: images left in the batch; -1 is 0xFFFF).
//                            When it is 0 and images are left, the source
//                            signals MSG_XFERREADY again for the rest.
//                   "infoWidth", "infoHeight", "planar", "compression",
//                   "infoPixelType": what DAT_IMAGEINFO reports instead.
//                   "imageInfo": {"rc": "FAILURE", "cc": ...} to fail it.
//                   "fail": n, "failCC": code - the first n transfer attempts
//                           fail (TWRC_FAILURE), the image stays pending.
//                   "cancel": true - the transfer answers TWRC_CANCEL.
//                   "nativeFormat": per-image override.
//
// Return codes and condition codes are written as their names with or
// without the prefix ("FAILURE", "TWCC_SEQERROR") or as numbers.
//
// ------------------------------------------------------------------- log ---
//
// Every triplet the source receives is appended to the log, one line each,
// in arrival order; notifications it sends go there too:
//
//   <DG> <DAT> <MSG>[ <request>] -> <TWRC>[ <TWCC>][ <answer>]
//   NOTIFY <MSG> -> <TWRC>
//
// A notification sent while a triplet is handled (MSG_XFERREADY during
// MSG_ENABLEDS) is logged before that triplet's line, which is written when
// the answer is known. DG_CONTROL/DAT_EVENT/MSG_PROCESSEVENT, polled for every
// event an application sees, is answered TWRC_NOTDSEVENT and not logged.
//
// Names are the standard ones (DG_CONTROL, DAT_CAPABILITY, MSG_SET,
// ICAP_PIXELFLAVOR, TWRC_FAILURE, TWCC_CAPUNSUPPORTED, ...); unknown numbers
// print as 0x%04x. The TWCC appears only on TWRC_FAILURE. Containers print as
//
//   TWON_ONEVALUE <TWTY> <v>
//   TWON_ENUMERATION <TWTY> [<v>,<v>,...] cur=<i> def=<i>
//   TWON_RANGE <TWTY> min=<v> max=<v> step=<v> def=<v> cur=<v>
//   TWON_ARRAY <TWTY> [<v>,...]
//
// where integers and BOOLs print as decimal numbers, FIX32 as a decimal
// with at most four fraction digits and no trailing zeros (8.27, 300, -1.5),
// strings in double quotes, frames as l,t,r,b. Request and answer by triplet:
//
//   DAT_CAPABILITY     request <cap>[ <container sent, MSG_SET>], answer the
//                      container returned (MSG_GET family, MSG_RESET)
//   DAT_IDENTITY       MSG_OPENDS request "<ProductName>"
//   DAT_USERINTERFACE  request ShowUI=<n> ModalUI=<n>
//   DAT_IMAGELAYOUT    request (MSG_SET) / answer (gets) frame=l,t,r,b
//   DAT_PENDINGXFERS   answer count=<n> (0xFFFF prints as -1)
//   DAT_IMAGEINFO      answer width=<n> height=<n> bpp=<n> pixeltype=<n>
//                      planar=<n> compression=<n>
//   DAT_SETUPFILEXFER  request (MSG_SET) / answer (MSG_GET) file="<name>"
//                      format=<TWFF_ name>
//   DAT_IMAGENATIVEXFER answer dib|tiff bytes=<n>
//   DAT_IMAGEFILEXFER  answer file="<name>"
//   DAT_IMAGEMEMXFER   answer rows=<first row>+<rows in this buffer>
//   DAT_STATUS         answer cc=<TWCC_ name>
//   DAT_CALLBACK(2)    request as received (the manager keeps the callback)
//
// Example:
//   DG_CONTROL DAT_ENTRYPOINT MSG_SET -> TWRC_SUCCESS
//   DG_CONTROL DAT_IDENTITY MSG_OPENDS "Virtual A" -> TWRC_SUCCESS
//   DG_CONTROL DAT_CAPABILITY MSG_SET ICAP_PIXELFLAVOR TWON_ONEVALUE TWTY_UINT16 0 -> TWRC_SUCCESS
//   DG_CONTROL DAT_CAPABILITY MSG_GET CAP_DUPLEX -> TWRC_FAILURE TWCC_CAPUNSUPPORTED
//   DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS ShowUI=0 ModalUI=65535 -> TWRC_SUCCESS
//   NOTIFY MSG_XFERREADY -> TWRC_SUCCESS
//
// Buffered memory transfer (DAT_IMAGEMEMXFER/MSG_GET) hands the image over as
// whole top-down rows as delivered (TWCP_NONE), TWRC_SUCCESS per buffer and
// TWRC_XFERDONE with the last; "fail" and "cancel" act on its first call.
// It is refused with TWCC_SEQERROR unless the current ICAP_XFERMECH is
// TWSX_MEMORY (a script without ICAP_XFERMECH transfers natively).
//
// Memory: every handle the source hands out (containers, native images) is
// allocated with the manager's DSM_MemAllocate (DAT_ENTRYPOINT MSG_SET is
// required before MSG_OPENDS) and belongs to the application afterwards.
#ifndef LEAFRUN_PLATFORM_TWAINDSM_VIRTUALSOURCE_H
#define LEAFRUN_PLATFORM_TWAINDSM_VIRTUALSOURCE_H

namespace leafrun::virtualsource {

// Environment variables the source reads.
inline constexpr const char* kScriptVariable = "LEAFRUN_TWAIN_VIRTUAL_SCRIPT";
inline constexpr const char* kLogVariable = "LEAFRUN_TWAIN_VIRTUAL_LOG";

// Library file name, in the folder of the source manager library.
inline constexpr const char* kLibraryName = "libleafrun-ds-virtual.so";

} // namespace leafrun::virtualsource

#endif // LEAFRUN_PLATFORM_TWAINDSM_VIRTUALSOURCE_H
