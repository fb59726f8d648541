/*
 * Gives data sources their common output steps: writing files, placing bytes in memory the
 * application can own, and cutting an image into strips. Nothing is kept between calls, so the
 * progress of a buffered transfer lives in the caller's nextRow, which has to be passed back in as
 * it was left until fillMemoryStrip answers TWRC_XFERDONE. Handle memory is allocated and locked
 * through the entry points passed in.
 */
#include "twaindsm/core/DataSourceShared.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace leafrun::datasource {

bool writeFile(const std::string& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a write that fails only at that point, on a full
    // disk for instance, still shows in the state returned below.
    out.close();
    return static_cast<bool>(out);
}

TW_HANDLE copyToHandle(const TW_ENTRYPOINT& entry, const std::vector<std::uint8_t>& bytes) {
    TW_HANDLE handle = entry.DSM_MemAllocate(static_cast<TW_UINT32>(bytes.size()));
    if (handle == nullptr) {
        return nullptr;
    }
    std::memcpy(entry.DSM_MemLock(handle), bytes.data(), bytes.size());
    entry.DSM_MemUnlock(handle);
    return handle;
}

void setSampleLayout(TW_IMAGEINFO& info, int bitsPerPixel) {
    info.SamplesPerPixel = static_cast<TW_INT16>(bitsPerPixel == 24 ? 3 : 1);
    for (int i = 0; i < info.SamplesPerPixel; ++i) {
        info.BitsPerSample[i] = static_cast<TW_INT16>(bitsPerPixel == 24 ? 8 : bitsPerPixel);
    }
    info.BitsPerPixel = static_cast<TW_INT16>(bitsPerPixel);
}

void publishContainer(pTW_CAPABILITY target, TW_UINT16 conType, TW_HANDLE handle) {
    std::memcpy(&target->ConType, &conType, sizeof conType);
    std::memcpy(&target->hContainer, &handle, sizeof handle);
}

bool wantsTiffNative(const TW_IDENTITY& app) {
    return (app.SupportedGroups & DF_APP2) != 0;
}

TW_UINT16 fillMemoryStrip(const TW_ENTRYPOINT& entry, const std::vector<std::uint8_t>& rows,
                          std::size_t rowBytes, int width, int height, int& nextRow,
                          pTW_IMAGEMEMXFER xfer, TW_UINT16* condition) {
    TW_MEMORY memory;
    std::memcpy(&memory, &xfer->Memory, sizeof memory);
    if (memory.TheMem == nullptr || rowBytes == 0 || memory.Length < rowBytes) {
        *condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    const bool handle = (memory.Flags & TWMF_HANDLE) != 0;
    auto* target = static_cast<std::uint8_t*>(
        handle && entry.DSM_MemLock != nullptr ? entry.DSM_MemLock(memory.TheMem) : memory.TheMem);
    if (target == nullptr) {
        *condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    // The minimum is taken in std::size_t before the cast, so a huge buffer length cannot overflow
    // int.
    const int fitting = static_cast<int>(
        std::min<std::size_t>(memory.Length / rowBytes, static_cast<std::size_t>(height)));
    // With 300-byte rows, height 8, nextRow 6 and a 1000-byte buffer, 3 rows fit but only 2
    // remain, so 600 bytes are copied and nextRow ends at 8. A nextRow at or past height gives 0
    // rows.
    const int count = std::max(0, std::min(fitting, height - nextRow));
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(count);
    if (bytes > 0) {
        std::memcpy(target, rows.data() + rowBytes * static_cast<std::size_t>(nextRow), bytes);
    }
    if (handle && entry.DSM_MemUnlock != nullptr) {
        entry.DSM_MemUnlock(memory.TheMem);
    }
    TW_IMAGEMEMXFER out{};
    out.Compression = TWCP_NONE;
    out.BytesPerRow = static_cast<TW_UINT32>(rowBytes);
    out.Columns = static_cast<TW_UINT32>(width);
    out.Rows = static_cast<TW_UINT32>(count);
    out.XOffset = 0;
    // The strip's first row, so this must be read before nextRow advances below.
    out.YOffset = static_cast<TW_UINT32>(nextRow);
    out.BytesWritten = static_cast<TW_UINT32>(bytes);
    out.Memory = memory;
    std::memcpy(xfer, &out, sizeof out);
    nextRow += count;
    return nextRow >= height ? TWRC_XFERDONE : TWRC_SUCCESS;
}

} // namespace leafrun::datasource
