// Capability containers of Leafrun's data sources: their values as the
// source keeps them, and their TWAIN memory form in the manager's handles.
#ifndef LEAFRUN_PLATFORM_TWAINDSM_CORE_CONTAINERS_H
#define LEAFRUN_PLATFORM_TWAINDSM_CORE_CONTAINERS_H

#include "twain/twain.h"

#include <cstdint>
#include <string>
#include <vector>

namespace leafrun::datasource {

// One item of a container in its TWAIN memory form (itemSize bytes).
using Item = std::vector<std::uint8_t>;

struct Container {
    TW_UINT16 conType = TWON_ONEVALUE;
    TW_UINT16 itemType = TWTY_UINT16;
    std::vector<Item> items; // ONEVALUE: one; ENUMERATION and ARRAY: all
    TW_UINT32 currentIndex = 0;
    TW_UINT32 defaultIndex = 0;
    // RANGE, as the 32-bit fields travel.
    TW_UINT32 minValue = 0, maxValue = 0, stepSize = 0, defaultValue = 0, currentValue = 0;
};

Item itemFromU32(TW_UINT16 itemType, TW_UINT32 value);
TW_UINT32 itemToU32(const Item& item);

// Log forms: integers and BOOLs as decimals, FIX32 with at most four fraction
// digits, strings quoted, frames as l,t,r,b.
std::string formatItem(TW_UINT16 itemType, const std::uint8_t* bytes);
std::string formatContainer(const Container& container);

// Hands c to the application in a new handle from the manager's
// DSM_MemAllocate; false when there is no memory or the kind is unknown.
bool writeContainer(const TW_ENTRYPOINT& entry, const Container& c, pTW_CAPABILITY target);

// Reads the container the application sent; false when it is malformed.
bool readContainer(const TW_ENTRYPOINT& entry, const TW_CAPABILITY& cap, Container& out);

// The current (or default) value as a one-value container, or an array as
// it is. initial is the container the value started from.
Container valueOf(const Container& c, bool wantDefault, const Container& initial);

// Takes a value or a whole container sent with MSG_SET; TWCC_BADVALUE for a
// different item type or (unless appendUnknown) a value an enumeration lacks.
TW_UINT16 applySet(Container& now, const Container& sent, bool appendUnknown);

} // namespace leafrun::datasource

#endif // LEAFRUN_PLATFORM_TWAINDSM_CORE_CONTAINERS_H
