// Leafrun's TWAIN-SANE bridge (libleafrun-ds-sane.so): one TWAIN data source
// per SANE device.
//
// The library exports DS_Entry and the multi-source exports of
// LeafrunDataSource.h: every MSG_OPENDSM of Leafrun's manager lists the SANE
// devices again, and the manager selects one before MSG_OPENDS. Product names
// are "<vendor> <model>" (cut to fit a TW_STR32), with " (2)", " (3)", ...
// appended when two devices are alike; ProductFamily is the SANE device name.
//
// A standard TWAIN manager uses DS_Entry alone: DAT_IDENTITY/MSG_GET as the
// first call lists the devices and answers the first one's identity (the
// "SANE scanner" identity below when there is none), and MSG_OPENDS opens the
// device whose ProductName the identity names, listing again when needed
// (the first device found for "SANE scanner" or an empty name). SANE runs in
// a worker process of its own (see SaneDevice.h), let go after every listing
// while closed and at MSG_CLOSEDS, and the library is linked -z nodelete, so
// dlclose never waits for SANE. A driver that crashed or stopped answering
// fails the transfer with TWCC_OPERATIONERROR, and DAT_STATUSUTF8 for that
// condition answers why ("The scanner driver stopped unexpectedly (signal
// 11, Segmentation fault)", "The scanner did not answer within 90 seconds").
//
// Capabilities come from the device's SANE options:
//   ICAP_XRESOLUTION / YRESOLUTION  "resolution" (or "x-resolution" /
//       "y-resolution"): TWON_RANGE for a SANE range, TWON_ENUMERATION for a
//       word list; pixels per ICAP_UNITS (dpi for inches and pixels).
//   ICAP_PIXELTYPE / ICAP_BITDEPTH  "mode" and "depth": TWPT_BW (a "Lineart"
//       mode, or grey at depth 1), TWPT_GRAY (8 bits), TWPT_RGB (24 bits).
//       16-bit samples are delivered as 8 bits.
//   ICAP_BRIGHTNESS / ICAP_CONTRAST  "brightness" / "contrast" when present,
//       -1000..1000 mapped linearly onto the option's range.
//   ICAP_PHYSICALWIDTH / HEIGHT  the ranges of "br-x" / "br-y".
//   DAT_IMAGELAYOUT  "tl-x", "tl-y", "br-x", "br-y" (mm or pixels).
//   CAP_FEEDERENABLED, CAP_FEEDERLOADED, CAP_AUTOFEED, CAP_DUPLEX,
//       CAP_DUPLEXENABLED  "source" values that name a feeder ("ADF",
//       "Feeder", "Automatic Document Feeder") or duplex ("Duplex").
//   ICAP_UNITS  inches, centimetres and pixels.
//   ICAP_XFERMECH  native (in a handle from the manager's DSM_MemAllocate: a
//       little-endian uncompressed TIFF for applications with DF_APP2, a
//       packed DIB for others), file (BMP, or TIFF through
//       ICAP_IMAGEFILEFORMAT) and buffered memory (whole top-down rows per
//       buffer, TWCP_NONE). Line art is 0 = black everywhere, as the only
//       ICAP_PIXELFLAVOR (chocolate) says; a TIFF marks it min-is-black.
// Unsupported capabilities answer TWRC_FAILURE with TWCC_CAPUNSUPPORTED.
// MSG_SET is applied to the device and read back; a value the device
// changed answers TWRC_CHECKSTATUS. Bool capabilities come back as
// enumerations to applications with DF_APP2, as one-values otherwise.
//
// Scanning: MSG_ENABLEDS with ShowUI false sends MSG_XFERREADY at once; with
// ShowUI true it shows the source's dialog (generated from the options, see
// SaneDialog.h), whose Scan button sends MSG_XFERREADY and whose Cancel sends
// MSG_CLOSEDSREQ. DAT_IMAGEINFO starts the page (sane_start) and reports its
// SANE parameters; the transfer reads it. A feeder keeps Count at 0xFFFF and
// starts the next sheet at MSG_ENDXFER; SANE_STATUS_NO_DOCS there ends the
// batch (Count 0); NO_DOCS from the first read of a later sheet ends it too
// (that transfer answers TWRC_CANCEL). SANE failures map to condition codes:
// JAMMED -> TWCC_PAPERJAM, NO_DOCS before the first sheet -> TWCC_NOMEDIA
// (TWAIN 2.1+ applications) or TWCC_OPERATIONERROR, COVER_OPEN / IO_ERROR / a
// device that stopped answering (see SaneDevice.h) -> TWCC_OPERATIONERROR,
// NO_MEM -> TWCC_LOWMEMORY, ACCESS_DENIED -> TWCC_DENIED, DEVICE_BUSY ->
// TWCC_MAXCONNECTIONS, INVAL -> TWCC_BADVALUE; anything else TWCC_BUMMER. After a failed read the
// batch stays failed (the same code again) until MSG_RESET. With CAP_INDICATORS true and a widget
// application, a progress dialog with a Cancel button shows while a page is read; Cancel stops the
// device (sane_cancel) and the transfer answers TWRC_CANCEL.
#ifndef LEAFRUN_PLATFORM_TWAINDSM_SANE_SANESOURCE_H
#define LEAFRUN_PLATFORM_TWAINDSM_SANE_SANESOURCE_H

#include "twain/twain.h"
#include "twaindsm/sane/SaneDevice.h"

#include <string>

namespace leafrun::sanesource {

// Library file name, in the folder of the source manager library.
inline constexpr const char* kLibraryName = "libleafrun-ds-sane.so";

// ProductName and ProductFamily of the identity DAT_IDENTITY/MSG_GET answers
// when SANE finds no device.
inline constexpr const char* kFamilyName = "SANE scanner";

// What the source's dialog may ask of the open source. All calls come from
// the application's thread.
class SourceControl {
public:
    virtual ~SourceControl() = default;
    virtual SaneDevice& device() = 0;
    // The source's product name, for window titles.
    virtual std::string title() const = 0;
    // The user pressed Scan: start a transfer batch (MSG_XFERREADY).
    virtual void scanRequested() = 0;
    // The user closed the dialog: MSG_CLOSEDSREQ.
    virtual void closeRequested() = 0;
    // A batch is being transferred (the dialog disables its controls).
    virtual bool transferring() const = 0;
};

} // namespace leafrun::sanesource

#endif // LEAFRUN_PLATFORM_TWAINDSM_SANE_SANESOURCE_H
