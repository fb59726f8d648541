// Pieces of protocol code that Leafrun's own data sources (the virtual source
// and the SANE bridge) share. Each source compiles DataSourceShared.cpp in.
#ifndef LEAFRUN_PLATFORM_TWAINDSM_DATASOURCESHARED_H
#define LEAFRUN_PLATFORM_TWAINDSM_DATASOURCESHARED_H

#include "twain/twain.h"

#include <cstdint>
#include <string>
#include <vector>

namespace leafrun::datasource {

// Writes bytes to file (created or truncated); false when anything failed.
bool writeFile(const std::string& file, const std::vector<std::uint8_t>& bytes);

// Copies bytes into memory from the manager's DSM_MemAllocate; the caller
// (in the end the application) owns the handle. nullptr when allocation fails.
TW_HANDLE copyToHandle(const TW_ENTRYPOINT& entry, const std::vector<std::uint8_t>& bytes);

// Fills the sample fields of info: 24 bits per pixel are three 8-bit samples,
// any other depth is one sample of that depth.
void setSampleLayout(TW_IMAGEINFO& info, int bitsPerPixel);

// Hands a filled container to the application in a TW_CAPABILITY that may be
// unaligned.
void publishContainer(pTW_CAPABILITY target, TW_UINT16 conType, TW_HANDLE handle);

// TWAIN 2 applications on Linux (DF_APP2) expect a native transfer to hold a
// TIFF file; older ones get the Windows packed DIB.
bool wantsTiffNative(const TW_IDENTITY& app);

// One DG_IMAGE/DAT_IMAGEMEMXFER/MSG_GET: copies as many whole rows of the
// top-down image rows (rowBytes each, height rows) as fit into the
// application's buffer, starting at nextRow, which it advances. Buffers are
// TWMF_POINTER or TWMF_HANDLE (locked through entry). Answers TWRC_SUCCESS
// for a strip, TWRC_XFERDONE for the last one, TWRC_FAILURE with *condition
// TWCC_BADVALUE when there is no buffer or it cannot hold one row.
TW_UINT16 fillMemoryStrip(const TW_ENTRYPOINT& entry, const std::vector<std::uint8_t>& rows,
                          std::size_t rowBytes, int width, int height, int& nextRow,
                          pTW_IMAGEMEMXFER xfer, TW_UINT16* condition);

} // namespace leafrun::datasource

// Defines the four exported functions of a data source library on top of
// source(), which returns the library's single source object. No exception
// leaves the library: DS_Entry and LeafrunDS_SelectSource answer TWRC_FAILURE,
// LeafrunDS_SourceCount 0.
#define LEAFRUN_DS_EXPORTS(source)                                                                 \
    extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_Entry(                          \
        pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData) {       \
        try {                                                                                      \
            return source().entry(pOrigin, DG, DAT, MSG, pData);                                   \
        } catch (...) {                                                                            \
            return TWRC_FAILURE;                                                                   \
        }                                                                                          \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) TW_UINT32 LeafrunDS_SourceCount(void) {      \
        try {                                                                                      \
            return source().sourceCount();                                                         \
        } catch (...) {                                                                            \
            return 0;                                                                              \
        }                                                                                          \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) TW_UINT16 LeafrunDS_SourceIdentity(          \
        TW_UINT32 index, pTW_IDENTITY identity) {                                                  \
        return source().sourceIdentity(index, identity);                                           \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) TW_UINT16 LeafrunDS_SelectSource(            \
        TW_UINT32 index) {                                                                         \
        try {                                                                                      \
            return source().selectSource(index);                                                   \
        } catch (...) {                                                                            \
            return TWRC_FAILURE;                                                                   \
        }                                                                                          \
    }

#endif // LEAFRUN_PLATFORM_TWAINDSM_DATASOURCESHARED_H
