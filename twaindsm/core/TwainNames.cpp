/*
 * Translates between TWAIN constants and their names, in both directions, over one set of fixed
 * tables. The kind picks a table, which is then searched from front to back: name() looks for the
 * number, parse() for the text. A number without an entry is written in hexadecimal, which parse()
 * reads back, so a logged value survives the round trip even when it has no name. The tables are
 * the only state and do not change once built.
 */
#include "twaindsm/core/TwainNames.h"

#include "twain/twain.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace leafrun::twainnames {
namespace {

// One constant and its spelling. The name points to a string literal, so it stays valid for the
// whole run and needs no owner.
struct Entry {
    std::uint32_t value;
    const char* name;
};

// Builds an entry from the constant alone, so number and name cannot drift apart. The # operator
// takes the argument as written, before macro expansion: N(MSG_GET) becomes { 1, "MSG_GET" },
// although MSG_GET itself expands to its number. It must therefore be used directly on the
// constant, not through another macro.
#define N(x)                                                                                       \
    { x, #x }

// Returns the table for a kind. The tables are local statics, built together on the first call
// whatever the kind, and the language makes that first call safe to run from several threads. The
// returned reference stays valid until the program ends. To support a new constant, add it to its
// list; to support a new kind, add a list and a case below.
const std::vector<Entry>& table(Kind kind) {
    static const std::vector<Entry> dg = {N(DG_CONTROL), N(DG_IMAGE), N(DG_AUDIO)};
    static const std::vector<Entry> dat = {
        N(DAT_NULL),         N(DAT_CAPABILITY),      N(DAT_EVENT),         N(DAT_IDENTITY),
        N(DAT_PARENT),       N(DAT_PENDINGXFERS),    N(DAT_SETUPMEMXFER),  N(DAT_SETUPFILEXFER),
        N(DAT_STATUS),       N(DAT_USERINTERFACE),   N(DAT_XFERGROUP),     N(DAT_CALLBACK),
        N(DAT_STATUSUTF8),   N(DAT_CALLBACK2),       N(DAT_IMAGEINFO),     N(DAT_IMAGELAYOUT),
        N(DAT_IMAGEMEMXFER), N(DAT_IMAGENATIVEXFER), N(DAT_IMAGEFILEXFER), N(DAT_EXTIMAGEINFO),
        N(DAT_ENTRYPOINT)};
    static const std::vector<Entry> msg = {N(MSG_NULL),
                                           N(MSG_GET),
                                           N(MSG_GETCURRENT),
                                           N(MSG_GETDEFAULT),
                                           N(MSG_GETFIRST),
                                           N(MSG_GETNEXT),
                                           N(MSG_SET),
                                           N(MSG_RESET),
                                           N(MSG_QUERYSUPPORT),
                                           N(MSG_XFERREADY),
                                           N(MSG_CLOSEDSREQ),
                                           N(MSG_CLOSEDSOK),
                                           N(MSG_DEVICEEVENT),
                                           N(MSG_CHECKSTATUS),
                                           N(MSG_OPENDSM),
                                           N(MSG_CLOSEDSM),
                                           N(MSG_OPENDS),
                                           N(MSG_CLOSEDS),
                                           N(MSG_USERSELECT),
                                           N(MSG_DISABLEDS),
                                           N(MSG_ENABLEDS),
                                           N(MSG_ENABLEDSUIONLY),
                                           N(MSG_PROCESSEVENT),
                                           N(MSG_ENDXFER),
                                           N(MSG_STOPFEEDER),
                                           N(MSG_REGISTER_CALLBACK),
                                           N(MSG_INVOKE_CALLBACK),
                                           N(MSG_RESETALL)};
    // Unlike the other lists, this one mixes two prefixes, CAP_ and ICAP_. parse() drops either
    // one, so the part after the prefix has to be unique across both: XFERCOUNT finds
    // CAP_XFERCOUNT and XRESOLUTION finds ICAP_XRESOLUTION. If two entries shared that part, the
    // earlier one would win.
    static const std::vector<Entry> cap = {N(CAP_XFERCOUNT),
                                           N(ICAP_COMPRESSION),
                                           N(ICAP_PIXELTYPE),
                                           N(ICAP_UNITS),
                                           N(ICAP_XFERMECH),
                                           N(CAP_FEEDERENABLED),
                                           N(CAP_FEEDERLOADED),
                                           N(CAP_SUPPORTEDCAPS),
                                           N(CAP_AUTOFEED),
                                           N(CAP_INDICATORS),
                                           N(CAP_PAPERDETECTABLE),
                                           N(CAP_UICONTROLLABLE),
                                           N(CAP_DEVICEONLINE),
                                           N(CAP_DUPLEX),
                                           N(CAP_DUPLEXENABLED),
                                           N(CAP_ENABLEDSUIONLY),
                                           N(CAP_SUPPORTEDDATS),
                                           N(ICAP_AUTOBRIGHT),
                                           N(ICAP_BRIGHTNESS),
                                           N(ICAP_CONTRAST),
                                           N(ICAP_GAMMA),
                                           N(ICAP_IMAGEFILEFORMAT),
                                           N(ICAP_ORIENTATION),
                                           N(ICAP_PHYSICALWIDTH),
                                           N(ICAP_PHYSICALHEIGHT),
                                           N(ICAP_FRAMES),
                                           N(ICAP_XNATIVERESOLUTION),
                                           N(ICAP_YNATIVERESOLUTION),
                                           N(ICAP_XRESOLUTION),
                                           N(ICAP_YRESOLUTION),
                                           N(ICAP_MAXFRAMES),
                                           N(ICAP_BITORDER),
                                           N(ICAP_PIXELFLAVOR),
                                           N(ICAP_PLANARCHUNKY),
                                           N(ICAP_ROTATION),
                                           N(ICAP_SUPPORTEDSIZES),
                                           N(ICAP_THRESHOLD),
                                           N(ICAP_XSCALING),
                                           N(ICAP_YSCALING),
                                           N(ICAP_BITDEPTH),
                                           N(ICAP_BITDEPTHREDUCTION),
                                           N(ICAP_UNDEFINEDIMAGESIZE)};
    static const std::vector<Entry> twon = {N(TWON_ARRAY), N(TWON_ENUMERATION), N(TWON_ONEVALUE),
                                            N(TWON_RANGE), N(TWON_DONTCARE16)};
    static const std::vector<Entry> twty = {
        N(TWTY_INT8),   N(TWTY_INT16),   N(TWTY_INT32),  N(TWTY_UINT8),
        N(TWTY_UINT16), N(TWTY_UINT32),  N(TWTY_BOOL),   N(TWTY_FIX32),
        N(TWTY_FRAME),  N(TWTY_STR32),   N(TWTY_STR64),  N(TWTY_STR128),
        N(TWTY_STR255), N(TWTY_STR1024), N(TWTY_UNI512), N(TWTY_HANDLE)};
    static const std::vector<Entry> twrc = {
        N(TWRC_SUCCESS),          N(TWRC_FAILURE),   N(TWRC_CHECKSTATUS),
        N(TWRC_CANCEL),           N(TWRC_DSEVENT),   N(TWRC_NOTDSEVENT),
        N(TWRC_XFERDONE),         N(TWRC_ENDOFLIST), N(TWRC_INFONOTSUPPORTED),
        N(TWRC_DATANOTAVAILABLE), N(TWRC_BUSY),      N(TWRC_SCANNERLOCKED)};
    // Condition codes overlap with the return codes above: TWRC_SUCCESS and TWCC_SUCCESS are both
    // 0, TWRC_FAILURE and TWCC_BUMMER both 1. Looking up a number with the wrong one of these two
    // kinds gives a plausible but wrong name.
    static const std::vector<Entry> twcc = {N(TWCC_SUCCESS),         N(TWCC_BUMMER),
                                            N(TWCC_LOWMEMORY),       N(TWCC_NODS),
                                            N(TWCC_MAXCONNECTIONS),  N(TWCC_OPERATIONERROR),
                                            N(TWCC_BADCAP),          N(TWCC_BADPROTOCOL),
                                            N(TWCC_BADVALUE),        N(TWCC_SEQERROR),
                                            N(TWCC_BADDEST),         N(TWCC_CAPUNSUPPORTED),
                                            N(TWCC_CAPBADOPERATION), N(TWCC_CAPSEQERROR),
                                            N(TWCC_DENIED),          N(TWCC_FILEEXISTS),
                                            N(TWCC_FILENOTFOUND),    N(TWCC_NOTEMPTY),
                                            N(TWCC_PAPERJAM),        N(TWCC_PAPERDOUBLEFEED),
                                            N(TWCC_FILEWRITEERROR),  N(TWCC_CHECKDEVICEONLINE),
                                            N(TWCC_INTERLOCK),       N(TWCC_DAMAGEDCORNER),
                                            N(TWCC_FOCUSERROR),      N(TWCC_DOCTOOLIGHT),
                                            N(TWCC_DOCTOODARK),      N(TWCC_NOMEDIA)};
    static const std::vector<Entry> twff = {
        N(TWFF_TIFF),  N(TWFF_PICT),      N(TWFF_BMP), N(TWFF_XBM),    N(TWFF_JFIF),
        N(TWFF_FPX),   N(TWFF_TIFFMULTI), N(TWFF_PNG), N(TWFF_SPIFF),  N(TWFF_EXIF),
        N(TWFF_PDF),   N(TWFF_JP2),       N(TWFF_JPX), N(TWFF_DEJAVU), N(TWFF_PDFA),
        N(TWFF_PDFA2), N(TWFF_PDFRASTER)};
    static const std::vector<Entry> twpt = {N(TWPT_BW),      N(TWPT_GRAY), N(TWPT_RGB),
                                            N(TWPT_PALETTE), N(TWPT_CMY),  N(TWPT_CMYK)};
    switch (kind) {
    case Kind::DG:
        return dg;
    case Kind::DAT:
        return dat;
    case Kind::MSG:
        return msg;
    case Kind::CAP:
        return cap;
    case Kind::TWON:
        return twon;
    case Kind::TWTY:
        return twty;
    case Kind::TWRC:
        return twrc;
    case Kind::TWCC:
        return twcc;
    case Kind::TWFF:
        return twff;
    // Leaves the switch for the return after it, so the function also returns a table when kind
    // holds a value outside the enumerators. With no default label, compilers can warn when a new
    // Kind has no case.
    case Kind::TWPT:
        break;
    }
    return twpt;
}

#undef N

} // namespace

// Searches linearly and returns the first entry with this number, so if a list ever held two names
// for one value, the earlier would be the one shown. For example, 1 gives "MSG_GET" for Kind::MSG
// and "TWCC_BUMMER" for Kind::TWCC.
std::string name(Kind kind, std::uint32_t value) {
    for (const Entry& entry : table(kind)) {
        if (entry.value == value) {
            return entry.name;
        }
    }
    // Four digits are a minimum, not a limit: 5 becomes "0x0005", and the longest result,
    // "0xffffffff", takes 11 bytes with its terminator, so 16 are enough.
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
    return text;
}

// Decides by the first character whether text is a number or a name. The two cannot be confused,
// because no name in the tables starts with a digit or a minus sign, with or without its prefix. A
// number is accepted whether or not the kind has a name for it; an unknown name gives nullopt.
std::optional<std::uint32_t> parse(Kind kind, const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    if ((text[0] >= '0' && text[0] <= '9') || text[0] == '-') {
        char* end = nullptr;
        // Base 0 lets the text choose its base: "16" and "0x10" both give 16. The wide type holds
        // every unsigned 32-bit value as well as negative ones.
        const long long value = std::strtoll(text.c_str(), &end, 0);
        // The whole text has to be used up. "12abc" stops at the a, and a lone "-" converts
        // nothing and leaves end at the start, so both are refused.
        if (end == nullptr || *end != '\0') {
            return std::nullopt;
        }
        // A negative number wraps to its unsigned 32-bit pattern, so "-1" becomes 0xFFFFFFFF.
        return static_cast<std::uint32_t>(value);
    }
    for (const Entry& entry : table(kind)) {
        const std::string full = entry.name;
        if (full == text) {
            return entry.value;
        }
        // Only the first underscore ends the prefix, so MSG_REGISTER_CALLBACK is also found as
        // "REGISTER_CALLBACK" but not as "CALLBACK".
        const std::size_t underscore = full.find('_');
        // Without the npos test, underscore + 1 would wrap to 0 and compare the whole name a
        // second time.
        if (underscore != std::string::npos &&
            full.compare(underscore + 1, std::string::npos, text) == 0) {
            return entry.value;
        }
    }
    return std::nullopt;
}

} // namespace leafrun::twainnames
