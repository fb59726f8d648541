// The protocol core of Leafrun's own data sources (the virtual source and the
// SANE bridge): the TWAIN states, the triplet dispatch, and the native, file
// and buffered memory transfers. A source adds its identities, capabilities,
// images and dialog through the hooks below.
//
// Every failure goes through fail() (or answer()), which keeps the condition
// for DAT_STATUS. m_request and m_answer say what the current triplet asked
// and answered, in the virtual source's log form (see VirtualSource.h); a
// source without a log ignores them.
#ifndef LEAFRUN_PLATFORM_TWAINDSM_CORE_DATASOURCE_H
#define LEAFRUN_PLATFORM_TWAINDSM_CORE_DATASOURCE_H

#include "twain/twain.h"
#include "twaindsm/core/VirtualImages.h"

#include <optional>
#include <string>

namespace leafrun::datasource {

// The numbered TWAIN states a source can be in.
enum class State { Closed = 3, Open = 4, Enabled = 5, Ready = 6, Transferring = 7 };

class DataSource {
public:
    DataSource() = default;
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;
    virtual ~DataSource() = default;

protected:
    // Answers one triplet.
    TW_UINT16 dispatch(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                       TW_MEMREF pData);

    TW_UINT16 fail(TW_UINT16 cc) {
        m_condition = cc;
        return TWRC_FAILURE;
    }
    // A return code with its condition (kept only for a failure).
    TW_UINT16 answer(TW_UINT16 rc, TW_UINT16 cc) { return rc == TWRC_FAILURE ? fail(cc) : rc; }
    // Sends a DAT_NULL notification to the application; the manager's answer.
    TW_UINT16 notify(TW_UINT16 MSG);

    // ---- what a source adds ----
    // DAT_IDENTITY/MSG_GET while closed.
    virtual TW_UINT16 closedIdentity(TW_IDENTITY& out) = 0;
    // MSG_OPENDS of the requested identity: sets m_self and m_setup on
    // success; the core then sets the Id, m_app and the state.
    virtual TW_UINT16 openSource(const TW_IDENTITY& requested) = 0;
    // MSG_CLOSEDS, after which the source is closed.
    virtual void closeSource() = 0;
    // DAT_CAPABILITY but MSG_RESETALL; cap is a copy of data.
    virtual TW_UINT16 capability(TW_UINT16 MSG, const TW_CAPABILITY& cap, pTW_CAPABILITY data) = 0;
    // MSG_RESETALL in state 4.
    virtual TW_UINT16 resetAll() = 0;
    // MSG_ENABLEDS (uiOnly: MSG_ENABLEDSUIONLY) in state 4.
    virtual TW_UINT16 enable(const TW_USERINTERFACE& ui, bool uiOnly) = 0;
    // MSG_DISABLEDS in state 5, before the source goes back to state 4.
    virtual void disable() {}
    // DAT_PENDINGXFERS in state 6 or 7 (MSG_ENDXFER) or 6 (the others):
    // count is what the application is told.
    virtual TW_UINT16 endTransfer(TW_UINT16& count) = 0;
    virtual TW_UINT16 resetTransfers(TW_UINT16& count) = 0;
    virtual TW_UINT16 stopFeeder(TW_UINT16& count) = 0;
    // DAT_IMAGEINFO in state 6 or 7: fills info.
    virtual TW_UINT16 describeImage(TW_IMAGEINFO& info) = 0;
    // DAT_IMAGELAYOUT. layoutOverride may answer a message instead.
    virtual std::optional<TW_UINT16> layoutOverride(TW_UINT16 /*MSG*/) { return std::nullopt; }
    virtual TW_UINT16 setFrame(const TW_FRAME& frame) = 0;
    virtual void resetFrame() = 0;
    virtual TW_FRAME frame(bool wantDefault) = 0;
    virtual TW_UINT32 pageNumber() const = 0;
    // DAT_STATUSUTF8; sources without texts of their own do not answer it.
    virtual TW_UINT16 statusText(pTW_STATUSUTF8 data);
    // The image the transfer in state 6 delivers: TWRC_SUCCESS with image
    // filled, or the transfer's answer (TWRC_FAILURE, TWRC_CANCEL).
    virtual TW_UINT16 takeImage(virtualsource::RasterImage& image) = 0;
    virtual TW_UINT16 xferMech() = 0;
    // "tiff" or "dib" for the native transfer under way.
    virtual std::string nativeFormat();

    State m_state = State::Closed;
    TW_IDENTITY m_app{};
    TW_IDENTITY m_self{};
    TW_ENTRYPOINT m_entry{};
    bool m_hasEntry = false;
    TW_UINT16 m_condition = TWCC_SUCCESS;
    TW_UINT16 m_pending = 0;
    TW_SETUPFILEXFER m_setup{};
    // The image a buffered memory transfer is handing over, and its next row.
    std::optional<virtualsource::RasterImage> m_memoryImage;
    int m_memoryRow = 0;
    std::string m_request;
    std::string m_answer;

private:
    TW_UINT16 control(pTW_IDENTITY pOrigin, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);
    TW_UINT16 image(TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);
    TW_UINT16 entryPoint(TW_UINT16 MSG, TW_MEMREF data);
    TW_UINT16 identity(pTW_IDENTITY pOrigin, TW_UINT16 MSG, pTW_IDENTITY data);
    TW_UINT16 capabilities(TW_UINT16 MSG, pTW_CAPABILITY data);
    TW_UINT16 userInterface(TW_UINT16 MSG, pTW_USERINTERFACE data);
    TW_UINT16 pendingXfers(TW_UINT16 MSG, pTW_PENDINGXFERS data);
    TW_UINT16 imageInfo(pTW_IMAGEINFO data);
    TW_UINT16 imageLayout(TW_UINT16 MSG, pTW_IMAGELAYOUT data);
    TW_UINT16 setupFileXfer(TW_UINT16 MSG, pTW_SETUPFILEXFER data);
    TW_UINT16 transfer(bool toFile, TW_MEMREF data);
    TW_UINT16 memoryTransfer(pTW_IMAGEMEMXFER data);
};

} // namespace leafrun::datasource

#endif // LEAFRUN_PLATFORM_TWAINDSM_CORE_DATASOURCE_H
