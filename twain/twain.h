// TWAIN 2 data types and constants for Linux, written for Leafrun.
//
// Layout contract: every structure is declared under 2-byte packing and uses
// 32-bit TW_INT32/TW_UINT32, so the sizes and offsets match what a vendor's
// Linux TWAIN 2.4+ data source or source manager expects on x86-64 (the
// static_asserts at the end pin every size and the offsets that matter).
// Because of the packing, 4- and 8-byte fields may sit at 2-aligned offsets:
// copy such a field out instead of taking its address as a plain T*.
//
// Handles (TW_HANDLE) are plain pointers on Linux; memory for handles that
// cross the manager comes from the DSM_MemAllocate/Free/Lock/Unlock functions
// handed out through DG_CONTROL/DAT_ENTRYPOINT.
//
// The header is usable from C and C++; the small helpers at the end (FIX32
// conversion, item sizes) are C++ only.
#ifndef LEAFRUN_TWAIN_H
#define LEAFRUN_TWAIN_H

#include <stddef.h>

/* ---- Base types ------------------------------------------------------- */

typedef char TW_INT8;
typedef unsigned char TW_UINT8;
typedef short TW_INT16;
typedef unsigned short TW_UINT16;
// Plain int rather than long, because long is 8 bytes on 64-bit Linux and would shift every field
// that follows a 32-bit member.
typedef int TW_INT32;
typedef unsigned int TW_UINT32;
// Two bytes wide, unlike the C++ bool, so a list of TWTY_BOOL items must be written and read
// through this type; itemSize counts 2 for it.
typedef unsigned short TW_BOOL;
typedef void* TW_HANDLE;
typedef void* TW_MEMREF;
typedef unsigned long long TW_UINTPTR;

/* NUL-terminated strings; the arrays are two bytes longer than the name says. */
typedef char TW_STR32[34];
typedef char TW_STR64[66];
typedef char TW_STR128[130];
// 256 bytes, which leaves room for 255 characters and the NUL. In TW_SETUPFILEXFER this caps the
// length of a path.
typedef char TW_STR255[256];

typedef TW_UINT8* pTW_UINT8;
typedef TW_UINT16* pTW_UINT16;
typedef TW_UINT32* pTW_UINT32;

#pragma pack(push, 2)

/* Signed 16.16 fixed point: value = Whole + Frac / 65536. */
typedef struct {
    // Whole is the value rounded down, not truncated toward zero, because Frac is unsigned and can
    // only add to it. Reading Whole alone therefore gives a result one too low for a negative
    // value that has a fraction.
    TW_INT16 Whole;
    TW_UINT16 Frac;
} TW_FIX32, *pTW_FIX32;

// Holds four edges rather than an origin and a size, so width is Right - Left and height is Bottom
// - Top, in the unit selected through ICAP_UNITS. At 16 bytes it does not fit the 4-byte Item of a
// TW_ONEVALUE.
typedef struct {
    TW_FIX32 Left;
    TW_FIX32 Top;
    TW_FIX32 Right;
    TW_FIX32 Bottom;
} TW_FRAME, *pTW_FRAME;

typedef struct {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
} TW_VERSION, *pTW_VERSION;

typedef struct {
    // Filled in by the source manager when the application or source is opened. Later calls
    // identify their party by it, so keep using the same identity and do not rebuild it from the
    // product strings.
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    // Combines DG_ bits in the low half with DF_ flags in the top bits. An application that
    // handles control and image data and supports the version 2 entry points sets DG_CONTROL |
    // DG_IMAGE | DF_APP2, which is 0x20000003. Packing puts this field at offset 50; natural
    // alignment would move it to 52 and displace the three strings after it.
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
} TW_IDENTITY, *pTW_IDENTITY;

typedef struct {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    TW_HANDLE hParent;
} TW_USERINTERFACE, *pTW_USERINTERFACE;

typedef struct {
    TW_MEMREF pEvent;
    TW_UINT16 TWMessage;
} TW_EVENT, *pTW_EVENT;

typedef struct {
    TW_FIX32 XResolution;
    TW_FIX32 YResolution;
    // Signed because the protocol lets a source report -1 for a dimension it does not know before
    // the transfer. Check for that before computing a buffer size from the width or length.
    TW_INT32 ImageWidth;
    TW_INT32 ImageLength;
    TW_INT16 SamplesPerPixel;
    // The array always takes 16 bytes, whatever SamplesPerPixel says, so BitsPerPixel stays at
    // offset 34. Entries beyond SamplesPerPixel carry no information.
    TW_INT16 BitsPerSample[8];
    TW_INT16 BitsPerPixel;
    TW_BOOL Planar;
    TW_INT16 PixelType;
    TW_UINT16 Compression;
} TW_IMAGEINFO, *pTW_IMAGEINFO;

typedef struct {
    // Unsigned, so the protocol's -1 for "more images, number unknown" reads as 65535. Compare
    // with zero to decide whether to continue, and do not use the number as an exact count.
    TW_UINT16 Count;
    // Both names refer to the same four bytes at offset 2, so writing one overwrites the other.
    // The union has no name, which needs C11 or a compiler extension when the header is used from
    // C.
    union {
        TW_UINT32 EOJ;
        TW_UINT32 Reserved;
    };
} TW_PENDINGXFERS, *pTW_PENDINGXFERS;

typedef struct {
    TW_STR255 FileName;
    TW_UINT16 Format;
    TW_INT16 VRefNum;
} TW_SETUPFILEXFER, *pTW_SETUPFILEXFER;

typedef struct {
    TW_UINT16 ConditionCode;
    union {
        TW_UINT16 Data;
        TW_UINT16 Reserved;
    };
} TW_STATUS, *pTW_STATUS;

typedef struct {
    TW_UINT16 Cap;
    // Tells which structure hContainer leads to: for example, TWON_RANGE means TW_RANGE and
    // TWON_ONEVALUE means TW_ONEVALUE. Read it before casting, since the handle itself has no
    // type.
    TW_UINT16 ConType;
    // Lock the handle before reading the container and unlock it afterwards. For MSG_GET the
    // source allocates the container and the application frees it; for MSG_SET the application
    // does both.
    TW_HANDLE hContainer;
} TW_CAPABILITY, *pTW_CAPABILITY;

/* Containers. Items of up to four bytes sit in Item / the 32-bit fields, value
 * in the low bytes. A TW_ONEVALUE holding a larger item (TW_FRAME, TW_STR*)
 * keeps it at offset 2 and must be allocated as 2 + item size. Enumerations
 * and arrays carry their packed items from ItemList on: allocate 14 + n * size
 * and 6 + n * size respectively. */
typedef struct {
    TW_UINT16 ItemType;
    // sizeof(TW_ONEVALUE) covers just a 4-byte item. A TW_FRAME value needs 2 + 16 = 18 bytes and
    // a TW_STR32 needs 2 + 34 = 36, so allocating by sizeof for these would write past the end.
    TW_UINT32 Item;
} TW_ONEVALUE, *pTW_ONEVALUE;

typedef struct {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    // A zero-based position in ItemList, not a value. Check it against NumItems before using it;
    // DefaultIndex works the same way.
    TW_UINT32 CurrentIndex;
    TW_UINT32 DefaultIndex;
    // The single element marks where the items begin. Item i starts at ItemList + i *
    // itemSize(ItemType). Do not size the block from sizeof, which is 16 because it includes this
    // byte and one byte of padding: three TWTY_UINT16 items need 14 + 6 = 20 bytes.
    TW_UINT8 ItemList[1];
} TW_ENUMERATION, *pTW_ENUMERATION;

typedef struct {
    TW_UINT16 ItemType;
    // The five fields hold item images, not numbers that can be compared directly in every type.
    // For TWTY_FIX32, 1.5 is stored as 0x80000001 and 2.0 as 0x00000002, so convert each with
    // itemToFix32 and fromFix32 before comparing or stepping.
    TW_UINT32 MinValue;
    TW_UINT32 MaxValue;
    // Allowed values are MinValue plus whole multiples of this, up to MaxValue. Handle a zero step
    // before dividing by it.
    TW_UINT32 StepSize;
    TW_UINT32 DefaultValue;
    TW_UINT32 CurrentValue;
} TW_RANGE, *pTW_RANGE;

typedef struct {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    // Starts at offset 6 although sizeof(TW_ARRAY) is 8, so an empty array needs 6 bytes and four
    // TWTY_UINT16 items need 6 + 8 = 14.
    TW_UINT8 ItemList[1];
} TW_ARRAY, *pTW_ARRAY;

typedef struct {
    TW_FRAME Frame;
    TW_UINT32 DocumentNumber;
    TW_UINT32 PageNumber;
    TW_UINT32 FrameNumber;
} TW_IMAGELAYOUT, *pTW_IMAGELAYOUT;

/* RefCon is only 32 bits wide in TW_CALLBACK on Linux; TW_CALLBACK2 widens it. */
typedef struct {
    TW_MEMREF CallBackProc;
    // Too narrow for a 64-bit pointer. Pass a small key here and look the object up in the
    // callback, or register with TW_CALLBACK2.
    TW_UINT32 RefCon;
    TW_INT16 Message;
} TW_CALLBACK, *pTW_CALLBACK;

typedef struct {
    TW_MEMREF CallBackProc;
    // Wide enough to carry an object pointer. The extra four bytes move Message from offset 12 to
    // 16, so the two callback structures are not interchangeable.
    TW_UINTPTR RefCon;
    TW_INT16 Message;
} TW_CALLBACK2, *pTW_CALLBACK2;

typedef struct {
    TW_UINT32 MinBufSize;
    TW_UINT32 MaxBufSize;
    // The application picks a buffer size between MinBufSize and MaxBufSize, with this as the
    // source's suggestion.
    TW_UINT32 Preferred;
} TW_SETUPMEMXFER, *pTW_SETUPMEMXFER;

typedef struct {
    // Combines one TWMF_ owner bit with one kind bit. An application passing its own pointer sets
    // TWMF_APPOWNS | TWMF_POINTER, which is 0x0009; with TWMF_HANDLE, TheMem must be locked before
    // use.
    TW_UINT32 Flags;
    TW_UINT32 Length;
    TW_MEMREF TheMem;
} TW_MEMORY, *pTW_MEMORY;

typedef struct {
    TW_UINT16 Compression;
    // Advance from row to row by this value rather than by a width computed from Columns, because
    // rows may end in padding.
    TW_UINT32 BytesPerRow;
    TW_UINT32 Columns;
    TW_UINT32 Rows;
    TW_UINT32 XOffset;
    TW_UINT32 YOffset;
    // The amount of data delivered in this buffer, whereas Memory.Length is the buffer's size.
    // Copying Length bytes would also take stale data from a part-filled last strip.
    TW_UINT32 BytesWritten;
    TW_MEMORY Memory;
} TW_IMAGEMEMXFER, *pTW_IMAGEMEMXFER;

typedef struct {
    TW_STATUS Status;
    TW_UINT32 Size;
    TW_HANDLE UTF8string;
} TW_STATUSUTF8, *pTW_STATUSUTF8;

typedef struct {
    TW_UINT32 InfoLength;
    TW_HANDLE hData;
} TW_CUSTOMDSDATA, *pTW_CUSTOMDSDATA;

/* ---- Entry points ------------------------------------------------------ */

#ifdef __cplusplus
extern "C" {
#endif

/* DSM_Entry of the source manager, and the shape of an application callback
 * (called with pOrigin = source, pDest = application, DG_CONTROL, DAT_NULL,
 * MSG_XFERREADY/CLOSEDSREQ/CLOSEDSOK/DEVICEEVENT, pData = RefCon). */
typedef TW_UINT16 (*DSMENTRYPROC)(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG,
                                  TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);
// The same type as DSMENTRYPROC, so the compiler cannot tell a callback from the manager's entry
// point. Registration stores it in a TW_MEMREF, which drops the signature altogether, so a
// callback must be declared with exactly these six parameters.
typedef DSMENTRYPROC TWAINCALLBACKPROC;

/* DS_Entry of a data source; pOrigin is the application's identity. */
typedef TW_UINT16 (*DSENTRYPROC)(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                 TW_MEMREF pData);

typedef TW_HANDLE (*DSM_MEMALLOCATE)(TW_UINT32 size);
typedef void (*DSM_MEMFREE)(TW_HANDLE handle);
// Returns the address through which the block is accessed. Pair each lock with a DSM_MemUnlock,
// and do not keep the address after unlocking.
typedef TW_MEMREF (*DSM_MEMLOCK)(TW_HANDLE handle);
typedef void (*DSM_MEMUNLOCK)(TW_HANDLE handle);

#ifdef __cplusplus
}
#endif

/* Size must be exactly sizeof(TW_ENTRYPOINT) (44 on 64-bit Linux). */
typedef struct {
    TW_UINT32 Size;
    // Sits at offset 4 directly after Size. With natural alignment four bytes of padding would
    // come first, the structure would grow to 48 bytes and each function pointer would be read
    // from the wrong place.
    DSMENTRYPROC DSM_Entry;
    DSM_MEMALLOCATE DSM_MemAllocate;
    DSM_MEMFREE DSM_MemFree;
    DSM_MEMLOCK DSM_MemLock;
    DSM_MEMUNLOCK DSM_MemUnlock;
} TW_ENTRYPOINT, *pTW_ENTRYPOINT;

#pragma pack(pop)

/* ---- Data groups, flags, protocol ------------------------------------- */

#define DG_CONTROL 0x0001U
#define DG_IMAGE 0x0002U
#define DG_AUDIO 0x0004U
#define DG_MASK 0xFFFFU

// The DF_ bits lie above DG_MASK, so SupportedGroups & DG_MASK yields the data groups without
// these flags.
#define DF_DSM2 0x10000000U
#define DF_APP2 0x20000000U
#define DF_DS2 0x40000000U

#define TWON_PROTOCOLMAJOR 2
#define TWON_PROTOCOLMINOR 4

/* ---- Data argument types (DAT_) --------------------------------------- */

#define DAT_NULL 0x0000
#define DAT_CAPABILITY 0x0001
#define DAT_EVENT 0x0002
#define DAT_IDENTITY 0x0003
#define DAT_PARENT 0x0004
#define DAT_PENDINGXFERS 0x0005
#define DAT_SETUPMEMXFER 0x0006
#define DAT_SETUPFILEXFER 0x0007
#define DAT_STATUS 0x0008
#define DAT_USERINTERFACE 0x0009
#define DAT_XFERGROUP 0x000A
// Goes with TW_CALLBACK, while DAT_CALLBACK2 goes with TW_CALLBACK2. pData is untyped, so a mix-up
// compiles: a receiver expecting TW_CALLBACK would read Message at offset 12, inside the wider
// RefCon.
#define DAT_CALLBACK 0x0010
#define DAT_STATUSUTF8 0x0011
#define DAT_CALLBACK2 0x0012
// The DAT_IMAGE operations are sent with DG_IMAGE, while those such as DAT_CAPABILITY and
// DAT_PENDINGXFERS are sent with DG_CONTROL.
#define DAT_IMAGEINFO 0x0101
#define DAT_IMAGELAYOUT 0x0102
#define DAT_IMAGEMEMXFER 0x0103
#define DAT_IMAGENATIVEXFER 0x0104
#define DAT_IMAGEFILEXFER 0x0105
#define DAT_EXTIMAGEINFO 0x010B
#define DAT_ENTRYPOINT 0x0403
#define DAT_CUSTOMBASE 0x8000

/* ---- Messages (MSG_) --------------------------------------------------- */

#define MSG_NULL 0x0000
#define MSG_GET 0x0001
#define MSG_GETCURRENT 0x0002
#define MSG_GETDEFAULT 0x0003
#define MSG_GETFIRST 0x0004
#define MSG_GETNEXT 0x0005
#define MSG_SET 0x0006
#define MSG_RESET 0x0007
#define MSG_QUERYSUPPORT 0x0008
#define MSG_XFERREADY 0x0101
#define MSG_CLOSEDSREQ 0x0102
#define MSG_CLOSEDSOK 0x0103
#define MSG_DEVICEEVENT 0x0104
#define MSG_CHECKSTATUS 0x0201
// A session nests: MSG_OPENDSM, MSG_OPENDS, MSG_ENABLEDS, then transfers once MSG_XFERREADY
// arrives, and finally MSG_DISABLEDS, MSG_CLOSEDS and MSG_CLOSEDSM. A message sent out of this
// order is typically refused with TWCC_SEQERROR.
#define MSG_OPENDSM 0x0301
#define MSG_CLOSEDSM 0x0302
#define MSG_OPENDS 0x0401
#define MSG_CLOSEDS 0x0402
#define MSG_USERSELECT 0x0403
#define MSG_DISABLEDS 0x0501
#define MSG_ENABLEDS 0x0502
#define MSG_ENABLEDSUIONLY 0x0503
#define MSG_PROCESSEVENT 0x0601
// Sent after each image, and its TW_PENDINGXFERS reply tells whether another follows. To discard
// all remaining images, use MSG_RESET on DAT_PENDINGXFERS.
#define MSG_ENDXFER 0x0701
#define MSG_STOPFEEDER 0x0702
#define MSG_REGISTER_CALLBACK 0x0902
#define MSG_INVOKE_CALLBACK 0x0903
#define MSG_RESETALL 0x0A01

/* ---- Capabilities ------------------------------------------------------ */

#define CAP_CUSTOMBASE 0x8000
#define CAP_XFERCOUNT 0x0001
#define ICAP_COMPRESSION 0x0100
#define ICAP_PIXELTYPE 0x0101
// Negotiate this before resolutions and frames, since their numbers are interpreted in the current
// unit.
#define ICAP_UNITS 0x0102
#define ICAP_XFERMECH 0x0103
#define CAP_FEEDERENABLED 0x1002
// Meaningful once CAP_FEEDERENABLED is true, so set that first and then query this.
#define CAP_FEEDERLOADED 0x1003
#define CAP_SUPPORTEDCAPS 0x1005
#define CAP_AUTOFEED 0x1007
#define CAP_INDICATORS 0x100B
#define CAP_PAPERDETECTABLE 0x100D
#define CAP_UICONTROLLABLE 0x100E
#define CAP_DEVICEONLINE 0x100F
#define CAP_DUPLEX 0x1012
#define CAP_DUPLEXENABLED 0x1013
#define CAP_ENABLEDSUIONLY 0x1014
#define CAP_SUPPORTEDDATS 0x103E
#define ICAP_AUTOBRIGHT 0x1100
#define ICAP_BRIGHTNESS 0x1101
#define ICAP_CONTRAST 0x1103
#define ICAP_GAMMA 0x1108
#define ICAP_IMAGEFILEFORMAT 0x110C
#define ICAP_ORIENTATION 0x1110
#define ICAP_PHYSICALWIDTH 0x1111
#define ICAP_PHYSICALHEIGHT 0x1112
#define ICAP_FRAMES 0x1114
#define ICAP_XNATIVERESOLUTION 0x1116
#define ICAP_YNATIVERESOLUTION 0x1117
#define ICAP_XRESOLUTION 0x1118
#define ICAP_YRESOLUTION 0x1119
#define ICAP_MAXFRAMES 0x111A
#define ICAP_BITORDER 0x111C
#define ICAP_PIXELFLAVOR 0x111F
#define ICAP_PLANARCHUNKY 0x1120
#define ICAP_ROTATION 0x1121
#define ICAP_SUPPORTEDSIZES 0x1122
#define ICAP_THRESHOLD 0x1123
#define ICAP_XSCALING 0x1124
#define ICAP_YSCALING 0x1125
#define ICAP_BITDEPTH 0x112B
#define ICAP_BITDEPTHREDUCTION 0x112C
#define ICAP_UNDEFINEDIMAGESIZE 0x112D

/* ---- Container kinds (TWON_) and item types (TWTY_) ------------------- */

#define TWON_ARRAY 3
#define TWON_ENUMERATION 4
#define TWON_ONEVALUE 5
#define TWON_RANGE 6
#define TWON_ICONID 962
#define TWON_DSMID 461
#define TWON_DSMCODEID 63
#define TWON_DONTCARE8 0xFF
// Choose the variant by the width of the field. ConType is 16 bits, so a request that accepts
// whatever container the source prefers uses this one.
#define TWON_DONTCARE16 0xFFFF
#define TWON_DONTCARE32 0xFFFFFFFFU

#define TWTY_INT8 0x0000
#define TWTY_INT16 0x0001
#define TWTY_INT32 0x0002
#define TWTY_UINT8 0x0003
#define TWTY_UINT16 0x0004
#define TWTY_UINT32 0x0005
#define TWTY_BOOL 0x0006
#define TWTY_FIX32 0x0007
#define TWTY_FRAME 0x0008
#define TWTY_STR32 0x0009
#define TWTY_STR64 0x000A
#define TWTY_STR128 0x000B
#define TWTY_STR255 0x000C
#define TWTY_STR1024 0x000D
#define TWTY_UNI512 0x000E
#define TWTY_HANDLE 0x000F

/* ---- Return codes (TWRC_) and condition codes (TWCC_) ----------------- */

#define TWRC_CUSTOMBASE 0x8000
#define TWRC_SUCCESS 0
// Gives no reason by itself. Fetch the TWCC_ code with DAT_STATUS straight away, before another
// call replaces it.
#define TWRC_FAILURE 1
#define TWRC_CHECKSTATUS 2
#define TWRC_CANCEL 3
#define TWRC_DSEVENT 4
#define TWRC_NOTDSEVENT 5
// A successful result for image transfers, so a plain comparison with TWRC_SUCCESS would treat a
// finished image as an error. In memory transfers, TWRC_SUCCESS means more strips follow and this
// marks the last one.
#define TWRC_XFERDONE 6
#define TWRC_ENDOFLIST 7
#define TWRC_INFONOTSUPPORTED 8
#define TWRC_DATANOTAVAILABLE 9
#define TWRC_BUSY 10
#define TWRC_SCANNERLOCKED 11

#define TWCC_CUSTOMBASE 0x8000
#define TWCC_SUCCESS 0
#define TWCC_BUMMER 1
#define TWCC_LOWMEMORY 2
#define TWCC_NODS 3
#define TWCC_MAXCONNECTIONS 4
#define TWCC_OPERATIONERROR 5
#define TWCC_BADCAP 6
#define TWCC_BADPROTOCOL 9
#define TWCC_BADVALUE 10
#define TWCC_SEQERROR 11
#define TWCC_BADDEST 12
#define TWCC_CAPUNSUPPORTED 13
#define TWCC_CAPBADOPERATION 14
#define TWCC_CAPSEQERROR 15
#define TWCC_DENIED 16
#define TWCC_FILEEXISTS 17
#define TWCC_FILENOTFOUND 18
#define TWCC_NOTEMPTY 19
#define TWCC_PAPERJAM 20
#define TWCC_PAPERDOUBLEFEED 21
#define TWCC_FILEWRITEERROR 22
#define TWCC_CHECKDEVICEONLINE 23
#define TWCC_INTERLOCK 24
#define TWCC_DAMAGEDCORNER 25
#define TWCC_FOCUSERROR 26
#define TWCC_DOCTOOLIGHT 27
#define TWCC_DOCTOODARK 28
#define TWCC_NOMEDIA 29

/* ---- Capability values ------------------------------------------------- */

#define TWPT_BW 0
#define TWPT_GRAY 1
#define TWPT_RGB 2
#define TWPT_PALETTE 3
#define TWPT_CMY 4
#define TWPT_CMYK 5
#define TWPT_YUV 6
#define TWPT_YUVK 7
#define TWPT_CIEXYZ 8
#define TWPT_LAB 9
#define TWPT_SRGB 10
#define TWPT_SCRGB 11
// Shares the value 11 with TWPT_SCRGB, so the two cannot be separate case labels in one switch,
// and a received 11 does not tell them apart.
#define TWPT_SRGB64 11
#define TWPT_BGR 12
#define TWPT_CIELAB 13
#define TWPT_CIELUV 14
#define TWPT_YCBCR 15
#define TWPT_INFRARED 16

#define TWUN_INCHES 0
#define TWUN_CENTIMETERS 1
#define TWUN_PICAS 2
#define TWUN_POINTS 3
#define TWUN_TWIPS 4
#define TWUN_PIXELS 5
#define TWUN_MILLIMETERS 6

// The mechanism decides which operation fetches the image: this one goes with DAT_IMAGENATIVEXFER,
// TWSX_FILE with DAT_IMAGEFILEXFER and TWSX_MEMORY with DAT_IMAGEMEMXFER.
#define TWSX_NATIVE 0
#define TWSX_FILE 1
#define TWSX_MEMORY 2
#define TWSX_FILE2 3
#define TWSX_MEMFILE 4

#define TWFF_TIFF 0
#define TWFF_PICT 1
#define TWFF_BMP 2
#define TWFF_XBM 3
#define TWFF_JFIF 4
#define TWFF_FPX 5
#define TWFF_TIFFMULTI 6
#define TWFF_PNG 7
#define TWFF_SPIFF 8
#define TWFF_EXIF 9
#define TWFF_PDF 10
#define TWFF_JP2 11
#define TWFF_JPN 12
#define TWFF_JPX 13
#define TWFF_DEJAVU 14
#define TWFF_PDFA 15
#define TWFF_PDFA2 16
#define TWFF_PDFRASTER 17

// A zero sample is black here and white under TWPF_VANILLA. Mixing them up inverts bilevel and
// gray images.
#define TWPF_CHOCOLATE 0
#define TWPF_VANILLA 1

#define TWPC_CHUNKY 0
#define TWPC_PLANAR 1

#define TWOR_ROT0 0
#define TWOR_ROT90 1
#define TWOR_ROT180 2
#define TWOR_ROT270 3
#define TWOR_PORTRAIT TWOR_ROT0
// An alias of the 270-degree value, not the 90-degree one.
#define TWOR_LANDSCAPE TWOR_ROT270
#define TWOR_AUTO 4
#define TWOR_AUTOTEXT 5
#define TWOR_AUTOPICTURE 6

#define TWSS_NONE 0
#define TWSS_A4 1
#define TWSS_JISB5 2
#define TWSS_USLETTER 3
#define TWSS_USLEGAL 4
#define TWSS_A5 5
#define TWSS_ISOB4 6
#define TWSS_ISOB6 7
// The numbering skips 8, so a table indexed by these values needs an empty slot there.
#define TWSS_USLEDGER 9
#define TWSS_USEXECUTIVE 10
#define TWSS_A3 11
#define TWSS_ISOB3 12
#define TWSS_A6 13
#define TWSS_C4 14
#define TWSS_C5 15
#define TWSS_C6 16
#define TWSS_4A0 17
#define TWSS_2A0 18
#define TWSS_A0 19
#define TWSS_A1 20
#define TWSS_A2 21
#define TWSS_A7 22
#define TWSS_A8 23
#define TWSS_A9 24
#define TWSS_A10 25
#define TWSS_ISOB0 26
#define TWSS_ISOB1 27
#define TWSS_ISOB2 28
#define TWSS_ISOB5 29
#define TWSS_ISOB7 30
#define TWSS_ISOB8 31
#define TWSS_ISOB9 32
#define TWSS_ISOB10 33
#define TWSS_JISB0 34
#define TWSS_JISB1 35
#define TWSS_JISB2 36
#define TWSS_JISB3 37
#define TWSS_JISB4 38
#define TWSS_JISB6 39
#define TWSS_JISB7 40
#define TWSS_JISB8 41
#define TWSS_JISB9 42
#define TWSS_JISB10 43
#define TWSS_C0 44
#define TWSS_C1 45
#define TWSS_C2 46
#define TWSS_C3 47
#define TWSS_C7 48
#define TWSS_C8 49
#define TWSS_C9 50
#define TWSS_C10 51
#define TWSS_USSTATEMENT 52
#define TWSS_BUSINESSCARD 53
#define TWSS_MAXSIZE 54
#define TWSS_A4LETTER TWSS_A4
#define TWSS_B5LETTER TWSS_JISB5
#define TWSS_B4 TWSS_ISOB4
#define TWSS_B6 TWSS_ISOB6
#define TWSS_B3 TWSS_ISOB3

#define TWCP_NONE 0
#define TWCP_PACKBITS 1
#define TWCP_GROUP31D 2
#define TWCP_GROUP31DEOL 3
#define TWCP_GROUP32D 4
#define TWCP_GROUP4 5
#define TWCP_JPEG 6
#define TWCP_LZW 7
#define TWCP_JBIG 8
#define TWCP_PNG 9
#define TWCP_RLE4 10
#define TWCP_RLE8 11
#define TWCP_BITFIELDS 12
#define TWCP_ZIP 13
#define TWCP_JPEG2000 14

#define TWDX_NONE 0
#define TWDX_1PASSDUPLEX 1
#define TWDX_2PASSDUPLEX 2

#define TWBO_LSBFIRST 0
#define TWBO_MSBFIRST 1

// These are bits to be tested with a mask, because the answer to MSG_QUERYSUPPORT combines them. A
// capability offering the first five operations reports 0x001F.
#define TWQC_GET 0x0001
#define TWQC_SET 0x0002
#define TWQC_GETDEFAULT 0x0004
#define TWQC_GETCURRENT 0x0008
#define TWQC_RESET 0x0010
#define TWQC_SETCONSTRAINT 0x0020
#define TWQC_CONSTRAINABLE 0x0040
#define TWQC_GETHELP 0x0100
#define TWQC_GETLABEL 0x0200
#define TWQC_GETLABELENUM 0x0400

#define TWMF_APPOWNS 0x0001
#define TWMF_DSMOWNS 0x0002
#define TWMF_DSOWNS 0x0004
#define TWMF_POINTER 0x0008
#define TWMF_HANDLE 0x0010

#define TWLG_ENGLISH 2
#define TWLG_ENG 2
#define TWLG_USA 13
#define TWCY_USA 1

#ifdef __cplusplus

#include <cmath>
#include <cstdint>

// Layout checks: these are the sizes and offsets a Linux TWAIN 2.4+ peer uses.
static_assert(sizeof(TW_INT32) == 4 && sizeof(TW_UINT32) == 4);
// Stops a 32-bit C++ build at this point. C code including the header gets none of these checks,
// because the block is limited to C++.
static_assert(sizeof(TW_HANDLE) == 8 && sizeof(TW_UINTPTR) == 8, "64-bit Linux layout");
static_assert(sizeof(TW_STR32) == 34 && sizeof(TW_STR64) == 66 && sizeof(TW_STR128) == 130 &&
              sizeof(TW_STR255) == 256);
static_assert(sizeof(TW_FIX32) == 4 && sizeof(TW_FRAME) == 16);
static_assert(sizeof(TW_VERSION) == 42 && offsetof(TW_VERSION, Info) == 8);
static_assert(sizeof(TW_IDENTITY) == 156 && offsetof(TW_IDENTITY, Version) == 4 &&
              offsetof(TW_IDENTITY, ProtocolMajor) == 46 &&
              offsetof(TW_IDENTITY, SupportedGroups) == 50 &&
              offsetof(TW_IDENTITY, Manufacturer) == 54 &&
              offsetof(TW_IDENTITY, ProductFamily) == 88 &&
              offsetof(TW_IDENTITY, ProductName) == 122);
static_assert(sizeof(TW_USERINTERFACE) == 12 && offsetof(TW_USERINTERFACE, hParent) == 4);
static_assert(sizeof(TW_EVENT) == 10);
static_assert(sizeof(TW_IMAGEINFO) == 42 && offsetof(TW_IMAGEINFO, ImageWidth) == 8 &&
              offsetof(TW_IMAGEINFO, BitsPerSample) == 18 &&
              offsetof(TW_IMAGEINFO, BitsPerPixel) == 34 &&
              offsetof(TW_IMAGEINFO, PixelType) == 38 && offsetof(TW_IMAGEINFO, Compression) == 40);
static_assert(sizeof(TW_PENDINGXFERS) == 6 && offsetof(TW_PENDINGXFERS, EOJ) == 2);
static_assert(sizeof(TW_SETUPFILEXFER) == 260 && offsetof(TW_SETUPFILEXFER, Format) == 256 &&
              offsetof(TW_SETUPFILEXFER, VRefNum) == 258);
static_assert(sizeof(TW_STATUS) == 4 && offsetof(TW_STATUS, Data) == 2);
static_assert(sizeof(TW_CAPABILITY) == 12 && offsetof(TW_CAPABILITY, hContainer) == 4);
static_assert(sizeof(TW_ONEVALUE) == 6 && offsetof(TW_ONEVALUE, Item) == 2);
static_assert(sizeof(TW_ENUMERATION) == 16 && offsetof(TW_ENUMERATION, CurrentIndex) == 6 &&
              offsetof(TW_ENUMERATION, DefaultIndex) == 10 &&
              offsetof(TW_ENUMERATION, ItemList) == 14);
static_assert(sizeof(TW_RANGE) == 22 && offsetof(TW_RANGE, CurrentValue) == 18);
static_assert(sizeof(TW_ARRAY) == 8 && offsetof(TW_ARRAY, ItemList) == 6);
static_assert(sizeof(TW_IMAGELAYOUT) == 28 && offsetof(TW_IMAGELAYOUT, DocumentNumber) == 16);
static_assert(sizeof(TW_CALLBACK) == 14 && offsetof(TW_CALLBACK, RefCon) == 8 &&
              offsetof(TW_CALLBACK, Message) == 12);
static_assert(sizeof(TW_CALLBACK2) == 18 && offsetof(TW_CALLBACK2, Message) == 16);
static_assert(sizeof(TW_ENTRYPOINT) == 44 && offsetof(TW_ENTRYPOINT, DSM_Entry) == 4 &&
              offsetof(TW_ENTRYPOINT, DSM_MemAllocate) == 12 &&
              offsetof(TW_ENTRYPOINT, DSM_MemUnlock) == 36);
static_assert(sizeof(TW_SETUPMEMXFER) == 12 && sizeof(TW_MEMORY) == 16);
static_assert(sizeof(TW_IMAGEMEMXFER) == 42 && offsetof(TW_IMAGEMEMXFER, Memory) == 26);
static_assert(sizeof(TW_STATUSUTF8) == 16 && sizeof(TW_CUSTOMDSDATA) == 12);

namespace leafrun::twain {

// Round to nearest, then split the 32-bit value: this is exact for negative
// numbers too (-1.5 is Whole -2, Frac 0x8000).
inline TW_FIX32 toFix32(double value) {
    // Rounding happens once, on the scaled value, so a carry from the fraction reaches the whole
    // part. 300.25 becomes 19677184, or 0x012C4000. The caller must pass a finite value from
    // -32768 to just under 32768, since the scaled result has to fit 32 bits.
    const auto raw = static_cast<std::int32_t>(std::lround(value * 65536.0));
    TW_FIX32 fix;
    // The arithmetic shift rounds down, as the format requires. For -0.25, raw is -16384
    // (0xFFFFC000), which gives Whole -1 and Frac 0xC000.
    fix.Whole = static_cast<TW_INT16>(raw >> 16);
    fix.Frac = static_cast<TW_UINT16>(static_cast<std::uint32_t>(raw) & 0xFFFFu);
    return fix;
}

inline double fromFix32(TW_FIX32 fix) {
    // Adding works for both signs because Frac is never negative: Whole -1 and Frac 0xC000 give -1
    // + 0.75 = -0.25.
    return static_cast<double>(fix.Whole) + static_cast<double>(fix.Frac) / 65536.0;
}

// A FIX32 travels in a container's 32-bit field as its memory image: Whole in
// the low 16 bits, Frac in the high 16 bits.
inline TW_UINT32 fix32ToItem(TW_FIX32 fix) {
    // The cast to TW_UINT16 stops sign extension. Without it, Whole -2 would widen to 0xFFFFFFFE
    // and its upper ones would overwrite Frac; with it, -1.5 packs to 0x8000FFFE.
    return static_cast<TW_UINT32>(static_cast<TW_UINT16>(fix.Whole)) |
           (static_cast<TW_UINT32>(fix.Frac) << 16);
}

inline TW_FIX32 itemToFix32(TW_UINT32 item) {
    TW_FIX32 fix;
    // The low half regains its sign in the last cast, so 0xFFFE becomes -2 again. 0x4000012C
    // unpacks to Whole 300 and Frac 0x4000, which is 300.25.
    fix.Whole = static_cast<TW_INT16>(static_cast<TW_UINT16>(item & 0xFFFFu));
    fix.Frac = static_cast<TW_UINT16>(item >> 16);
    return fix;
}

// Bytes one item of the given TWTY_ type occupies in an item list; 0 for an
// unknown type.
inline std::size_t itemSize(TW_UINT16 itemType) {
    // The std::size_t result makes a product with a 32-bit NumItems a 64-bit one on this platform,
    // so it cannot wrap even for the 2048-byte type.
    switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8:
        return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL:
        return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32:
        return 4;
    case TWTY_FRAME:
        return sizeof(TW_FRAME);
    case TWTY_STR32:
        return sizeof(TW_STR32);
    case TWTY_STR64:
        return sizeof(TW_STR64);
    case TWTY_STR128:
        return sizeof(TW_STR128);
    case TWTY_STR255:
        return sizeof(TW_STR255);
    case TWTY_STR1024:
        // No typedef exists for this type here; the size follows the TW_STR32 pattern of two extra
        // bytes, 1024 + 2.
        return 1026;
    case TWTY_UNI512:
        // wchar_t is 4 bytes on Linux, so one item takes 2048 bytes rather than the 1024 that
        // 2-byte characters would need.
        return 512 * sizeof(wchar_t);
    case TWTY_HANDLE:
        return sizeof(TW_HANDLE);
    default:
        // Callers must reject 0 before dividing by it or walking a list, where a zero stride would
        // keep reading the same item.
        return 0;
    }
}

} // namespace leafrun::twain

#endif // __cplusplus

#endif // LEAFRUN_TWAIN_H
