#include "twaindsm/core/DataSource.h"

#include "twaindsm/core/Containers.h"
#include "twaindsm/core/DataSourceShared.h"
#include "twaindsm/core/TwainNames.h"

#include <cstring>

namespace leafrun::datasource {

using twainnames::Kind;
using twainnames::name;

namespace {

std::string formatFrame(const TW_FRAME& frame) {
    std::uint8_t bytes[sizeof(TW_FRAME)];
    std::memcpy(bytes, &frame, sizeof frame);
    return "frame=" + formatItem(TWTY_FRAME, bytes);
}

std::string describeSetup(const TW_SETUPFILEXFER& setup) {
    std::string file(setup.FileName, strnlen(setup.FileName, sizeof(TW_STR255)));
    return "file=\"" + file + "\" format=" + name(Kind::TWFF, setup.Format);
}

} // namespace

TW_UINT16 DataSource::notify(TW_UINT16 MSG) {
    if (!m_hasEntry || m_entry.DSM_Entry == nullptr) {
        return TWRC_FAILURE;
    }
    TW_IDENTITY self = m_self;
    TW_IDENTITY app = m_app;
    return m_entry.DSM_Entry(&self, &app, DG_CONTROL, DAT_NULL, MSG, nullptr);
}

TW_UINT16 DataSource::statusText(pTW_STATUSUTF8 /*data*/) {
    return fail(m_state == State::Closed ? TWCC_SEQERROR : TWCC_BADPROTOCOL);
}

std::string DataSource::nativeFormat() {
    return wantsTiffNative(m_app) ? "tiff" : "dib";
}

TW_UINT16 DataSource::dispatch(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                               TW_MEMREF pData) {
    if (DG == DG_CONTROL) {
        return control(pOrigin, DAT, MSG, pData);
    }
    if (DG == DG_IMAGE) {
        return image(DAT, MSG, pData);
    }
    return fail(TWCC_BADPROTOCOL);
}

TW_UINT16 DataSource::control(pTW_IDENTITY pOrigin, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData) {
    switch (DAT) {
    case DAT_IDENTITY:
        return identity(pOrigin, MSG, static_cast<pTW_IDENTITY>(pData));
    case DAT_ENTRYPOINT:
        return entryPoint(MSG, pData);
    case DAT_STATUS: {
        if (pData == nullptr) {
            return fail(TWCC_BADVALUE);
        }
        TW_STATUS status{};
        status.ConditionCode = m_condition;
        m_condition = TWCC_SUCCESS;
        std::memcpy(pData, &status, sizeof status);
        m_answer = "cc=" + name(Kind::TWCC, status.ConditionCode);
        return TWRC_SUCCESS;
    }
    case DAT_STATUSUTF8:
        return statusText(static_cast<pTW_STATUSUTF8>(pData));
    case DAT_EVENT:
        if (pData != nullptr) {
            const TW_UINT16 none = MSG_NULL;
            std::memcpy(&static_cast<pTW_EVENT>(pData)->TWMessage, &none, sizeof none);
        }
        return TWRC_NOTDSEVENT;
    case DAT_CALLBACK:
    case DAT_CALLBACK2:
        // The manager keeps the callback.
        if (pData != nullptr && DAT == DAT_CALLBACK) {
            TW_CALLBACK callback;
            std::memcpy(&callback, pData, sizeof callback);
            m_request = "RefCon=" + std::to_string(callback.RefCon);
        } else if (pData != nullptr) {
            TW_CALLBACK2 callback;
            std::memcpy(&callback, pData, sizeof callback);
            m_request = "RefCon=" + std::to_string(callback.RefCon);
        }
        return TWRC_SUCCESS;
    default:
        break;
    }
    if (m_state == State::Closed) {
        return fail(TWCC_SEQERROR);
    }
    switch (DAT) {
    case DAT_CAPABILITY:
        return capabilities(MSG, static_cast<pTW_CAPABILITY>(pData));
    case DAT_USERINTERFACE:
        return userInterface(MSG, static_cast<pTW_USERINTERFACE>(pData));
    case DAT_PENDINGXFERS:
        return pendingXfers(MSG, static_cast<pTW_PENDINGXFERS>(pData));
    case DAT_SETUPFILEXFER:
        return setupFileXfer(MSG, static_cast<pTW_SETUPFILEXFER>(pData));
    case DAT_XFERGROUP: {
        if (MSG != MSG_GET || pData == nullptr) {
            return fail(pData == nullptr ? TWCC_BADVALUE : TWCC_BADPROTOCOL);
        }
        const TW_UINT32 group = DG_IMAGE;
        std::memcpy(pData, &group, sizeof group);
        return TWRC_SUCCESS;
    }
    case DAT_SETUPMEMXFER: {
        if (MSG != MSG_GET || pData == nullptr) {
            return fail(pData == nullptr ? TWCC_BADVALUE : TWCC_BADPROTOCOL);
        }
        const TW_SETUPMEMXFER setup{1024, 65536, 65536};
        std::memcpy(pData, &setup, sizeof setup);
        return TWRC_SUCCESS;
    }
    default:
        return fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 DataSource::image(TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData) {
    if (m_state == State::Closed) {
        return fail(TWCC_SEQERROR);
    }
    if (DAT == DAT_IMAGELAYOUT) {
        return imageLayout(MSG, static_cast<pTW_IMAGELAYOUT>(pData));
    }
    const bool known = DAT == DAT_IMAGEINFO || DAT == DAT_IMAGENATIVEXFER ||
                       DAT == DAT_IMAGEFILEXFER || DAT == DAT_IMAGEMEMXFER;
    if (!known || MSG != MSG_GET) {
        return fail(TWCC_BADPROTOCOL);
    }
    switch (DAT) {
    case DAT_IMAGEINFO:
        return imageInfo(static_cast<pTW_IMAGEINFO>(pData));
    case DAT_IMAGENATIVEXFER:
        return transfer(false, pData);
    case DAT_IMAGEFILEXFER:
        return transfer(true, pData);
    default:
        return memoryTransfer(static_cast<pTW_IMAGEMEMXFER>(pData));
    }
}

TW_UINT16 DataSource::entryPoint(TW_UINT16 MSG, TW_MEMREF data) {
    if (MSG != MSG_SET) {
        return fail(TWCC_BADPROTOCOL);
    }
    if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    TW_ENTRYPOINT entry;
    std::memcpy(&entry, data, sizeof entry);
    // Containers and images live in the manager's memory.
    if (entry.Size != sizeof(TW_ENTRYPOINT) || entry.DSM_MemAllocate == nullptr ||
        entry.DSM_MemLock == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    m_entry = entry;
    m_hasEntry = true;
    return TWRC_SUCCESS;
}

TW_UINT16 DataSource::identity(pTW_IDENTITY pOrigin, TW_UINT16 MSG, pTW_IDENTITY data) {
    if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    switch (MSG) {
    case MSG_GET: {
        if (m_state != State::Closed) {
            std::memcpy(data, &m_self, sizeof m_self);
            return TWRC_SUCCESS;
        }
        TW_IDENTITY offered{};
        const TW_UINT16 rc = closedIdentity(offered);
        if (rc == TWRC_SUCCESS) {
            std::memcpy(data, &offered, sizeof offered);
        }
        return rc;
    }
    case MSG_OPENDS: {
        TW_IDENTITY requested;
        std::memcpy(&requested, data, sizeof requested);
        requested.ProductName[sizeof(TW_STR32) - 1] = '\0';
        m_request = std::string("\"") + requested.ProductName + "\"";
        if (m_state != State::Closed) {
            return fail(TWCC_SEQERROR);
        }
        if (!m_hasEntry) {
            // Memory and notifications need the manager's entry points.
            return fail(TWCC_BADPROTOCOL);
        }
        const TW_UINT16 rc = openSource(requested);
        if (rc != TWRC_SUCCESS) {
            return rc;
        }
        if (pOrigin != nullptr) {
            std::memcpy(&m_app, pOrigin, sizeof m_app);
        }
        m_self.Id = requested.Id;
        m_pending = 0;
        m_memoryImage.reset();
        m_condition = TWCC_SUCCESS;
        m_state = State::Open;
        std::memcpy(data, &m_self, sizeof m_self);
        return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS:
        m_request = std::string("\"") +
                    std::string(m_self.ProductName, strnlen(m_self.ProductName, sizeof(TW_STR32))) +
                    "\"";
        if (m_state != State::Open) {
            return fail(TWCC_SEQERROR);
        }
        m_memoryImage.reset();
        m_state = State::Closed;
        closeSource();
        return TWRC_SUCCESS;
    default:
        return fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 DataSource::capabilities(TW_UINT16 MSG, pTW_CAPABILITY data) {
    if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    if (MSG == MSG_RESETALL) {
        return m_state == State::Open ? resetAll() : fail(TWCC_SEQERROR);
    }
    TW_CAPABILITY cap;
    std::memcpy(&cap, data, sizeof cap);
    return capability(MSG, cap, data);
}

TW_UINT16 DataSource::userInterface(TW_UINT16 MSG, pTW_USERINTERFACE data) {
    TW_USERINTERFACE ui{};
    if (data != nullptr) {
        std::memcpy(&ui, data, sizeof ui);
        m_request =
            "ShowUI=" + std::to_string(ui.ShowUI) + " ModalUI=" + std::to_string(ui.ModalUI);
    }
    switch (MSG) {
    case MSG_ENABLEDS:
    case MSG_ENABLEDSUIONLY:
        if (data == nullptr) {
            return fail(TWCC_BADVALUE);
        }
        if (m_state != State::Open) {
            return fail(TWCC_SEQERROR);
        }
        return enable(ui, MSG == MSG_ENABLEDSUIONLY);
    case MSG_DISABLEDS:
        if (m_state != State::Enabled) {
            return fail(TWCC_SEQERROR);
        }
        disable();
        m_state = State::Open;
        return TWRC_SUCCESS;
    default:
        return fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 DataSource::pendingXfers(TW_UINT16 MSG, pTW_PENDINGXFERS data) {
    if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    const bool transferring = m_state == State::Ready || m_state == State::Transferring;
    TW_UINT16 count = 0;
    TW_UINT16 rc = TWRC_SUCCESS;
    switch (MSG) {
    case MSG_GET:
        count = transferring ? m_pending : 0;
        break;
    case MSG_ENDXFER:
        if (!transferring) {
            return fail(TWCC_SEQERROR);
        }
        m_memoryImage.reset();
        rc = endTransfer(count);
        break;
    case MSG_RESET:
    case MSG_STOPFEEDER:
        if (m_state != State::Ready) {
            return fail(TWCC_SEQERROR);
        }
        if (MSG == MSG_RESET) {
            m_memoryImage.reset();
            rc = resetTransfers(count);
        } else {
            rc = stopFeeder(count);
        }
        break;
    default:
        return fail(TWCC_BADPROTOCOL);
    }
    if (rc == TWRC_FAILURE) {
        return rc;
    }
    std::memcpy(&data->Count, &count, sizeof count);
    m_answer = "count=" + (count == 0xFFFF ? std::string("-1") : std::to_string(count));
    return rc;
}

TW_UINT16 DataSource::imageInfo(pTW_IMAGEINFO data) {
    if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    if (m_state != State::Ready && m_state != State::Transferring) {
        return fail(TWCC_SEQERROR);
    }
    TW_IMAGEINFO info{};
    const TW_UINT16 rc = describeImage(info);
    if (rc != TWRC_SUCCESS) {
        return rc;
    }
    std::memcpy(data, &info, sizeof info);
    m_answer =
        "width=" + std::to_string(info.ImageWidth) + " height=" + std::to_string(info.ImageLength) +
        " bpp=" + std::to_string(info.BitsPerPixel) +
        " pixeltype=" + std::to_string(info.PixelType) + " planar=" + std::to_string(info.Planar) +
        " compression=" + std::to_string(info.Compression);
    return TWRC_SUCCESS;
}

TW_UINT16 DataSource::imageLayout(TW_UINT16 MSG, pTW_IMAGELAYOUT data) {
    if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    TW_IMAGELAYOUT layout;
    std::memcpy(&layout, data, sizeof layout);
    if (MSG == MSG_SET) {
        m_request = formatFrame(layout.Frame);
    }
    if ((MSG == MSG_SET || MSG == MSG_RESET) && m_state != State::Open) {
        return fail(TWCC_SEQERROR);
    }
    if (const auto rc = layoutOverride(MSG)) {
        return *rc;
    }
    switch (MSG) {
    case MSG_SET:
        return setFrame(layout.Frame);
    case MSG_RESET:
        resetFrame();
        [[fallthrough]];
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT: {
        TW_IMAGELAYOUT out{};
        out.Frame = frame(MSG == MSG_GETDEFAULT);
        out.DocumentNumber = 1;
        out.PageNumber = pageNumber();
        out.FrameNumber = 1;
        std::memcpy(data, &out, sizeof out);
        m_answer = formatFrame(out.Frame);
        return TWRC_SUCCESS;
    }
    default:
        return fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 DataSource::setupFileXfer(TW_UINT16 MSG, pTW_SETUPFILEXFER data) {
    if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    switch (MSG) {
    case MSG_GET:
    case MSG_GETDEFAULT:
        std::memcpy(data, &m_setup, sizeof m_setup);
        m_answer = describeSetup(m_setup);
        return TWRC_SUCCESS;
    case MSG_SET: {
        TW_SETUPFILEXFER setup;
        std::memcpy(&setup, data, sizeof setup);
        setup.FileName[sizeof(TW_STR255) - 1] = '\0';
        m_request = describeSetup(setup);
        if (m_state == State::Transferring) {
            return fail(TWCC_SEQERROR);
        }
        // The file transfer writes BMP and TIFF.
        if (setup.Format != TWFF_BMP && setup.Format != TWFF_TIFF) {
            return fail(TWCC_BADVALUE);
        }
        m_setup = setup;
        return TWRC_SUCCESS;
    }
    default:
        return fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 DataSource::transfer(bool toFile, TW_MEMREF data) {
    if (m_state != State::Ready) {
        return fail(TWCC_SEQERROR);
    }
    if (!toFile && data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    virtualsource::RasterImage page;
    const TW_UINT16 rc = takeImage(page);
    if (rc != TWRC_SUCCESS) {
        return rc;
    }
    if (toFile) {
        const std::string file(m_setup.FileName, strnlen(m_setup.FileName, sizeof(TW_STR255)));
        const std::vector<std::uint8_t> bytes = m_setup.Format == TWFF_TIFF
                                                    ? virtualsource::encodeTiff(page)
                                                    : virtualsource::encodeBmpFile(page);
        if (!writeFile(file, bytes)) {
            return fail(TWCC_FILEWRITEERROR);
        }
        m_answer = "file=\"" + file + "\"";
    } else {
        const std::string format = nativeFormat();
        const std::vector<std::uint8_t> bytes =
            format == "tiff" ? virtualsource::encodeTiff(page) : virtualsource::encodeDib(page);
        TW_HANDLE handle = copyToHandle(m_entry, bytes);
        if (handle == nullptr) {
            return fail(TWCC_LOWMEMORY);
        }
        std::memcpy(data, &handle, sizeof handle);
        m_answer = format + " bytes=" + std::to_string(bytes.size());
    }
    m_state = State::Transferring;
    return TWRC_XFERDONE;
}

TW_UINT16 DataSource::memoryTransfer(pTW_IMAGEMEMXFER data) {
    // Only the negotiated mechanism may take the image; anything else would
    // leave state 6 behind the application's back.
    if (xferMech() != TWSX_MEMORY) {
        return fail(TWCC_SEQERROR);
    }
    if (m_state == State::Ready) {
        if (data == nullptr) {
            return fail(TWCC_BADVALUE);
        }
        TW_MEMORY memory;
        std::memcpy(&memory, &data->Memory, sizeof memory);
        if (memory.TheMem == nullptr || memory.Length == 0) {
            return fail(TWCC_BADVALUE);
        }
        virtualsource::RasterImage page;
        const TW_UINT16 rc = takeImage(page);
        if (rc != TWRC_SUCCESS) {
            return rc;
        }
        m_memoryImage = std::move(page);
        m_memoryRow = 0;
        m_state = State::Transferring;
    } else if (m_state != State::Transferring || !m_memoryImage ||
               m_memoryRow >= m_memoryImage->height) {
        return fail(TWCC_SEQERROR);
    } else if (data == nullptr) {
        return fail(TWCC_BADVALUE);
    }
    const virtualsource::RasterImage& page = *m_memoryImage;
    const int first = m_memoryRow;
    TW_UINT16 condition = TWCC_SUCCESS;
    const TW_UINT16 rc = fillMemoryStrip(m_entry, page.rows, page.rowBytes(), page.width,
                                         page.height, m_memoryRow, data, &condition);
    if (rc == TWRC_FAILURE) {
        return fail(condition);
    }
    m_answer = "rows=" + std::to_string(first) + "+" + std::to_string(m_memoryRow - first);
    return rc;
}

} // namespace leafrun::datasource
