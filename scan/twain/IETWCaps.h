#pragma once
// Capability negotiation: moves capabilities between TWAIN containers and the
// value lists of the parameter record, reads a source's capabilities and
// sends the record's wishes to an open source.
//
// Every exchange goes to the session's open source (state 4 or above);
// containers are allocated and freed through the manager's memory functions.

#include "scan/twain/IETW.h"
#include "scan/twain/IETWParams.h"
#include "twain/twain.h"

namespace leafrun {

// Real to TW_FIX32, rounded to nearest (halves away from zero). A value out
// of the 32-bit range leaves fix as it was.
void ToFix32(double x, TW_FIX32& fix);
TW_FIX32 ToFix32(double x);
// Whole + Frac / 65536.
double FromFix32(TW_FIX32 fix);

// MSG_GET of cap; on success the source's container (the caller frees it with
// twainFree) and its kind in conType.
bool GetCapability(TwainSession& s, TW_UINT16 cap, TW_HANDLE& container, TW_UINT16& conType);

// Readers: clear the list, then fill it from the source's container.
bool GetFix32asDouble(TwainSession& s, TIEDoubleList& list, TW_UINT16 cap);
bool GetUINT16asInteger(TwainSession& s, TIEIntegerList& list, TW_UINT16 cap);
// Only a one-value container counts; value untouched on failure.
bool GetOneFIX32asDouble(TwainSession& s, TW_UINT16 cap, double& value);
bool GetOneBool(TwainSession& s, TW_UINT16 cap, bool& value);

// Writers: do nothing and fail when the source does not answer MSG_GET for
// cap. A list is sent by its marks: values as an enumeration, the current
// value as a one-value, the range (doubles only) as a range.
bool SetDoubleAsFIX32Capability(TwainSession& s, const TIEDoubleList& list, TW_UINT16 cap);
bool SetIntegerAsUINT16Capability(TwainSession& s, const TIEIntegerList& list, TW_UINT16 cap);
bool SetOneDoubleAsFIX32Capability(TwainSession& s, TW_UINT16 cap, double x);
bool SetOneUINT16Capability(TwainSession& s, TW_UINT16 value, TW_UINT16 cap);
bool SetOnBoolCapability(TwainSession& s, bool value, TW_UINT16 cap);

// The acquire frame (DAT_IMAGELAYOUT), in inches.
bool GetAcquireFrame(TwainSession& s);
void SetAcquireFrame(TwainSession& s, double left, double top, double right, double bottom);

// Opens the selected source in a session of its own and reads its
// capabilities into params; with probe the record's marked values are sent
// first. Sets CapsLoaded; false when the source could not be opened (the
// record is then unchanged).
bool ReadCapabilities(TIETWainParams& params, bool probe);
bool ProbeCapabilities(TIETWainParams& params);

// Sends the record's wishes to the open source (state 4). May change the
// session's Mode and Vanilla. Always true.
bool IETW_SetCapabilities(TwainSession& s);

} // namespace leafrun
