#include "twaindsm/core/Containers.h"

#include "twaindsm/core/DataSourceShared.h"
#include "twaindsm/core/TwainNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace leafrun::datasource {

Item itemFromU32(TW_UINT16 itemType, TW_UINT32 value) {
    Item item(std::max<std::size_t>(twain::itemSize(itemType), 1), 0);
    std::memcpy(item.data(), &value, std::min<std::size_t>(item.size(), 4));
    return item;
}

TW_UINT32 itemToU32(const Item& item) {
    TW_UINT32 value = 0;
    std::memcpy(&value, item.data(), std::min<std::size_t>(item.size(), 4));
    return value;
}

std::string formatItem(TW_UINT16 itemType, const std::uint8_t* bytes) {
    auto fix = [](const std::uint8_t* p) {
        TW_FIX32 f;
        std::memcpy(&f, p, sizeof f);
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", twain::fromFix32(f));
        std::string s = text;
        while (!s.empty() && s.back() == '0') {
            s.pop_back();
        }
        if (!s.empty() && s.back() == '.') {
            s.pop_back();
        }
        return s == "-0" ? std::string("0") : s;
    };
    switch (itemType) {
    case TWTY_INT8:
        return std::to_string(static_cast<int>(static_cast<signed char>(bytes[0])));
    case TWTY_UINT8:
        return std::to_string(static_cast<unsigned>(bytes[0]));
    case TWTY_INT16: {
        std::int16_t v;
        std::memcpy(&v, bytes, 2);
        return std::to_string(v);
    }
    case TWTY_UINT16:
    case TWTY_BOOL: {
        std::uint16_t v;
        std::memcpy(&v, bytes, 2);
        return std::to_string(v);
    }
    case TWTY_INT32: {
        std::int32_t v;
        std::memcpy(&v, bytes, 4);
        return std::to_string(v);
    }
    case TWTY_UINT32: {
        std::uint32_t v;
        std::memcpy(&v, bytes, 4);
        return std::to_string(v);
    }
    case TWTY_FIX32:
        return fix(bytes);
    case TWTY_FRAME:
        return fix(bytes) + "," + fix(bytes + 4) + "," + fix(bytes + 8) + "," + fix(bytes + 12);
    case TWTY_STR32:
    case TWTY_STR64:
    case TWTY_STR128:
    case TWTY_STR255:
    case TWTY_STR1024: {
        const std::size_t size = twain::itemSize(itemType);
        std::string text(reinterpret_cast<const char*>(bytes),
                         strnlen(reinterpret_cast<const char*>(bytes), size));
        return "\"" + text + "\"";
    }
    default:
        return "?";
    }
}

std::string formatContainer(const Container& c) {
    std::string out = twainnames::name(twainnames::Kind::TWON, c.conType) + " " +
                      twainnames::name(twainnames::Kind::TWTY, c.itemType);
    auto list = [&] {
        std::string s = " [";
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            s += (i ? "," : "") + formatItem(c.itemType, c.items[i].data());
        }
        return s + "]";
    };
    switch (c.conType) {
    case TWON_ONEVALUE:
        return out + " " +
               (c.items.empty() ? std::string("?") : formatItem(c.itemType, c.items[0].data()));
    case TWON_ENUMERATION:
        return out + list() + " cur=" + std::to_string(c.currentIndex) +
               " def=" + std::to_string(c.defaultIndex);
    case TWON_ARRAY:
        return out + list();
    case TWON_RANGE: {
        auto v = [&](TW_UINT32 value) {
            const Item item = itemFromU32(c.itemType, value);
            return formatItem(c.itemType, item.data());
        };
        return out + " min=" + v(c.minValue) + " max=" + v(c.maxValue) + " step=" + v(c.stepSize) +
               " def=" + v(c.defaultValue) + " cur=" + v(c.currentValue);
    }
    default:
        return out;
    }
}

bool writeContainer(const TW_ENTRYPOINT& entry, const Container& c, pTW_CAPABILITY target) {
    const std::size_t size = twain::itemSize(c.itemType);
    std::size_t bytes = 0;
    switch (c.conType) {
    case TWON_ONEVALUE:
        bytes = std::max<std::size_t>(sizeof(TW_ONEVALUE), 2 + size);
        break;
    case TWON_ENUMERATION:
        bytes = std::max<std::size_t>(sizeof(TW_ENUMERATION), 14 + c.items.size() * size);
        break;
    case TWON_RANGE:
        bytes = sizeof(TW_RANGE);
        break;
    case TWON_ARRAY:
        bytes = std::max<std::size_t>(sizeof(TW_ARRAY), 6 + c.items.size() * size);
        break;
    default:
        return false;
    }
    TW_HANDLE handle = entry.DSM_MemAllocate(static_cast<TW_UINT32>(bytes));
    if (handle == nullptr) {
        return false;
    }
    auto* p = static_cast<std::uint8_t*>(entry.DSM_MemLock(handle));
    auto put32 = [p](std::size_t at, TW_UINT32 v) { std::memcpy(p + at, &v, 4); };
    std::memcpy(p, &c.itemType, 2);
    switch (c.conType) {
    case TWON_ONEVALUE:
        if (!c.items.empty()) {
            if (size <= 4) {
                put32(2, itemToU32(c.items[0]));
            } else {
                std::memcpy(p + 2, c.items[0].data(), size);
            }
        }
        break;
    case TWON_ENUMERATION:
        put32(2, static_cast<TW_UINT32>(c.items.size()));
        put32(6, c.currentIndex);
        put32(10, c.defaultIndex);
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            std::memcpy(p + 14 + i * size, c.items[i].data(), size);
        }
        break;
    case TWON_RANGE:
        put32(2, c.minValue);
        put32(6, c.maxValue);
        put32(10, c.stepSize);
        put32(14, c.defaultValue);
        put32(18, c.currentValue);
        break;
    case TWON_ARRAY:
        put32(2, static_cast<TW_UINT32>(c.items.size()));
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            std::memcpy(p + 6 + i * size, c.items[i].data(), size);
        }
        break;
    }
    entry.DSM_MemUnlock(handle);
    publishContainer(target, c.conType, handle);
    return true;
}

bool readContainer(const TW_ENTRYPOINT& entry, const TW_CAPABILITY& cap, Container& out) {
    if (cap.hContainer == nullptr) {
        return false;
    }
    const auto* p = static_cast<const std::uint8_t*>(entry.DSM_MemLock(cap.hContainer));
    auto get32 = [p](std::size_t at) {
        TW_UINT32 v;
        std::memcpy(&v, p + at, 4);
        return v;
    };
    bool ok = true;
    out = Container{};
    out.conType = cap.ConType;
    std::memcpy(&out.itemType, p, 2);
    const std::size_t size = twain::itemSize(out.itemType);
    if (size == 0) {
        ok = false;
    } else if (cap.ConType == TWON_ONEVALUE) {
        Item item(size);
        std::memcpy(item.data(), p + 2, size);
        out.items.push_back(item);
    } else if (cap.ConType == TWON_ENUMERATION || cap.ConType == TWON_ARRAY) {
        const TW_UINT32 count = get32(2);
        const std::size_t first = cap.ConType == TWON_ENUMERATION ? 14 : 6;
        if (count > 100000) {
            ok = false;
        } else {
            for (TW_UINT32 i = 0; i < count; ++i) {
                out.items.emplace_back(p + first + i * size, p + first + (i + 1) * size);
            }
            if (cap.ConType == TWON_ENUMERATION) {
                out.currentIndex = get32(6);
                out.defaultIndex = get32(10);
            }
        }
    } else if (cap.ConType == TWON_RANGE && size <= 4) {
        out.minValue = get32(2);
        out.maxValue = get32(6);
        out.stepSize = get32(10);
        out.defaultValue = get32(14);
        out.currentValue = get32(18);
    } else {
        ok = false;
    }
    entry.DSM_MemUnlock(cap.hContainer);
    return ok;
}

// The value as a one-value container, or the array itself.
Container valueOf(const Container& c, bool wantDefault, const Container& initial) {
    if (c.conType == TWON_ARRAY) {
        return c;
    }
    Container one;
    one.conType = TWON_ONEVALUE;
    one.itemType = c.itemType;
    switch (c.conType) {
    case TWON_ONEVALUE:
        one.items.push_back(wantDefault && initial.conType == TWON_ONEVALUE &&
                                    !initial.items.empty()
                                ? initial.items[0]
                                : c.items.at(0));
        break;
    case TWON_ENUMERATION: {
        const TW_UINT32 index = wantDefault ? c.defaultIndex : c.currentIndex;
        one.items.push_back(c.items.at(index < c.items.size() ? index : 0));
        break;
    }
    case TWON_RANGE:
        one.items.push_back(itemFromU32(c.itemType, wantDefault ? c.defaultValue : c.currentValue));
        break;
    }
    return one;
}

// Takes a value or a whole container sent with MSG_SET.
TW_UINT16 applySet(Container& now, const Container& sent, bool appendUnknown) {
    if (sent.itemType != now.itemType) {
        return TWCC_BADVALUE;
    }
    if (sent.conType != TWON_ONEVALUE) {
        now = sent;
        return TWCC_SUCCESS;
    }
    const Item& value = sent.items.at(0);
    switch (now.conType) {
    case TWON_ENUMERATION:
        for (std::size_t i = 0; i < now.items.size(); ++i) {
            if (now.items[i] == value) {
                now.currentIndex = static_cast<TW_UINT32>(i);
                return TWCC_SUCCESS;
            }
        }
        if (!appendUnknown) {
            return TWCC_BADVALUE;
        }
        now.items.push_back(value);
        now.currentIndex = static_cast<TW_UINT32>(now.items.size() - 1);
        return TWCC_SUCCESS;
    case TWON_RANGE:
        now.currentValue = itemToU32(value);
        return TWCC_SUCCESS;
    default:
        now.items.assign(1, value);
        return TWCC_SUCCESS;
    }
}

} // namespace leafrun::datasource
