/*
 * Writes byte buffers to disk, copies them into memory obtained from the TWAIN source manager, and
 * fills in image and capability structures.
 */
#include "platform/twaindsm/DataSourceShared.h"

#include <cstring>
#include <fstream>

namespace leafrun::datasource {

bool writeFile(const std::string& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a late write error still shows in the state returned
    // below.
    out.close();
    return static_cast<bool>(out);
}

// Returns an unlocked handle that is not freed here, or null when allocation fails.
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
    // 24 bits gives three samples of 8; another depth, such as 8, gives one sample of 8.
    info.SamplesPerPixel = static_cast<TW_INT16>(bitsPerPixel == 24 ? 3 : 1);
    for (int i = 0; i < info.SamplesPerPixel; ++i) {
        info.BitsPerSample[i] = static_cast<TW_INT16>(bitsPerPixel == 24 ? 8 : bitsPerPixel);
    }
    info.BitsPerPixel = static_cast<TW_INT16>(bitsPerPixel);
}

void publishContainer(pTW_CAPABILITY target, TW_UINT16 conType, TW_HANDLE handle) {
    // Copying bytes works even where the structure's packing leaves these fields unaligned.
    std::memcpy(&target->ConType, &conType, sizeof conType);
    std::memcpy(&target->hContainer, &handle, sizeof handle);
}

} // namespace leafrun::datasource
