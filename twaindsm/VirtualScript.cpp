/*
 * Turns the JSON text of a script into a Script that describes virtual TWAIN sources, their
 * capabilities, the frame, and the batches of images. parseScript walks the root object and hands
 * parts to the helpers above it; parseContainer and parseAnswer both build their values through
 * makeItem, which stores an item as raw bytes of its TWAIN type. The helpers share no state: a
 * path such as "batches[0][2]" is passed down as text and ends up in the message. The first error
 * throws ScriptError, so a caller gets a complete Script or none.
 */
#include "twaindsm/VirtualScript.h"

#include "twaindsm/core/TwainNames.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace leafrun::virtualsource {
namespace {

using twainnames::Kind;

// Gives UTF-8, so a size taken from the result counts bytes, not characters.
std::string str(const QString& s) {
    return s.toStdString();
}

QString q(const char* s) {
    return QString::fromLatin1(s);
}

// Being [[noreturn]], it lets callers go on after a failed check without a return, for instance to
// dereference a parsed name.
[[noreturn]] void error(const std::string& where, const std::string& what) {
    throw ScriptError(where + ": " + what);
}

// Accepts a number as well as a name, so a script can use a code that has no name. Numbers are not
// looked up or checked: a fraction is cut off, and callers that narrow the result to TW_UINT16
// keep just the low 16 bits, so 65537 becomes 1.
TW_UINT32 parseName(Kind kind, const QJsonValue& value, const std::string& where) {
    if (value.isDouble()) {
        return static_cast<TW_UINT32>(static_cast<long long>(value.toDouble()));
    }
    const auto parsed = twainnames::parse(kind, str(value.toString()));
    if (!parsed) {
        error(where, "unknown name \"" + str(value.toString()) + "\"");
    }
    return *parsed;
}

// Used when a container has no "type". A capability that is not listed falls back to TWTY_UINT16,
// so one with another type needs either a case here or a "type" in the script.
TW_UINT16 defaultItemType(TW_UINT16 cap) {
    switch (cap) {
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
    case ICAP_XNATIVERESOLUTION:
    case ICAP_YNATIVERESOLUTION:
    case ICAP_XSCALING:
    case ICAP_YSCALING:
    case ICAP_BRIGHTNESS:
    case ICAP_CONTRAST:
    case ICAP_GAMMA:
    case ICAP_PHYSICALWIDTH:
    case ICAP_PHYSICALHEIGHT:
    case ICAP_ROTATION:
    case ICAP_THRESHOLD:
        return TWTY_FIX32;
    case CAP_FEEDERENABLED:
    case CAP_FEEDERLOADED:
    case CAP_AUTOFEED:
    case CAP_INDICATORS:
    case CAP_UICONTROLLABLE:
    case CAP_DUPLEXENABLED:
    case CAP_DEVICEONLINE:
    case CAP_PAPERDETECTABLE:
    case CAP_ENABLEDSUIONLY:
    case ICAP_UNDEFINEDIMAGESIZE:
    case ICAP_AUTOBRIGHT:
        return TWTY_BOOL;
    case CAP_XFERCOUNT:
        return TWTY_INT16;
    default:
        return TWTY_UINT16;
    }
}

// Returns exactly itemSize(itemType) bytes, laid out as the type is in memory. The buffer starts
// zeroed, and the string and handle cases below depend on that.
Item makeItem(TW_UINT16 itemType, const QJsonValue& value, const std::string& where) {
    const std::size_t size = twain::itemSize(itemType);
    if (size == 0) {
        error(where, "unknown item type");
    }
    Item item(size, 0);
    switch (itemType) {
    case TWTY_FIX32: {
        if (!value.isDouble()) {
            error(where, "a FIX32 item must be a number");
        }
        const TW_FIX32 fix = twain::toFix32(value.toDouble());
        std::memcpy(item.data(), &fix, sizeof fix);
        break;
    }
    case TWTY_FRAME: {
        const QJsonArray edges = value.toArray();
        if (edges.size() != 4) {
            error(where, "a FRAME item must be [left, top, right, bottom]");
        }
        // The edges are FIX32 values of 4 bytes at offsets 0, 4, 8 and 12. An edge that is not a
        // number becomes 0 instead of raising an error.
        for (int i = 0; i < 4; ++i) {
            const TW_FIX32 fix = twain::toFix32(edges[i].toDouble());
            std::memcpy(item.data() + 4 * i, &fix, sizeof fix);
        }
        break;
    }
    case TWTY_STR32:
    case TWTY_STR64:
    case TWTY_STR128:
    case TWTY_STR255:
    case TWTY_STR1024: {
        const std::string text = str(value.toString());
        // At most size - 1 bytes are copied, so the last byte stays zero and ends the string.
        // Longer text is cut without an error.
        std::memcpy(item.data(), text.data(), std::min(text.size(), size - 1));
        break;
    }
    // The script's value is not read for these types; the item stays all zero.
    case TWTY_UNI512:
    case TWTY_HANDLE:
        break;
    // The integer and boolean types. Fractions are rounded, so 2.5 gives 3, and just the low bytes
    // that fit the type are kept: 300 as an 8-bit item is stored as 44. Missing values and strings
    // are refused.
    default: {
        long long number = 0;
        if (value.isBool()) {
            number = value.toBool() ? 1 : 0;
        } else if (value.isDouble()) {
            number = static_cast<long long>(std::llround(value.toDouble()));
        } else {
            error(where, "item must be a number or true/false");
        }
        std::memcpy(item.data(), &number, size); // little-endian: low bytes first
        break;
    }
    }
    return item;
}

// Builds a container from a capability or a replacement answer. Without "container" the kind
// follows from the keys present, tested in the order "values", "min", then a single "value". An
// ARRAY looks just like an enumeration in the script, so it has to be named in "container".
Container parseContainer(const QJsonObject& o, TW_UINT16 cap, const std::string& where) {
    Container c;
    c.itemType = o.contains(q("type"))
                     ? static_cast<TW_UINT16>(parseName(Kind::TWTY, o[q("type")], where))
                     : defaultItemType(cap);
    if (o.contains(q("container"))) {
        c.conType = static_cast<TW_UINT16>(parseName(Kind::TWON, o[q("container")], where));
    } else if (o.contains(q("values"))) {
        c.conType = TWON_ENUMERATION;
    } else if (o.contains(q("min"))) {
        c.conType = TWON_RANGE;
    } else {
        c.conType = TWON_ONEVALUE;
    }
    switch (c.conType) {
    case TWON_ONEVALUE:
        if (!o.contains(q("value"))) {
            error(where, "a ONEVALUE needs \"value\"");
        }
        c.items.push_back(makeItem(c.itemType, o[q("value")], where));
        break;
    case TWON_ENUMERATION:
    case TWON_ARRAY: {
        for (const QJsonValue& v : o[q("values")].toArray()) {
            c.items.push_back(makeItem(c.itemType, v, where));
        }
        // These are positions in "values", not values: with values [100, 200, 300] and "current"
        // 1, the current item is 200.
        c.currentIndex = static_cast<TW_UINT32>(o[q("current")].toInt(0));
        c.defaultIndex = static_cast<TW_UINT32>(o[q("default")].toInt(0));
        // A negative index has become a huge unsigned number by now, so the upper bound check
        // catches it too. An ARRAY skips this check and may be empty.
        if (c.conType == TWON_ENUMERATION && (c.items.empty() || c.currentIndex >= c.items.size() ||
                                              c.defaultIndex >= c.items.size())) {
            error(where, "enumeration needs values and current/default indexes inside them");
        }
        break;
    }
    case TWON_RANGE: {
        // The range fields are kept as 32-bit numbers through itemToU32, so wider items such as
        // frames and strings cannot be used.
        if (twain::itemSize(c.itemType) > 4) {
            error(where, "a RANGE needs a numeric item type");
        }
        // Goes through makeItem so that a bound has the same encoding as an ordinary item of the
        // type. For numeric types a missing key is an error there, which makes "min", "max" and
        // "step" mandatory.
        auto field = [&](const char* name) {
            return itemToU32(makeItem(c.itemType, o[q(name)], where + "." + name));
        };
        c.minValue = field("min");
        c.maxValue = field("max");
        c.stepSize = field("step");
        // The default has to be settled before the current value, which falls back on it. With min
        // 50 and default 200 and no "current", the current value is 200; without "default" as
        // well, it is 50.
        c.defaultValue = o.contains(q("default")) ? field("default") : c.minValue;
        c.currentValue = o.contains(q("current")) ? field("current") : c.defaultValue;
        break;
    }
    default:
        error(where, "unknown container kind");
    }
    return c;
}

// Decides the kind of answer from the keys, and the order of the tests matters: container keys win
// over "value", and "value" wins over a bare "rc". itemType applies just to a stored "value"; a
// replacement container takes its type from its own "type" or from the default for cap.
Answer parseAnswer(const QJsonValue& v, TW_UINT16 cap, TW_UINT16 itemType,
                   const std::string& where) {
    Answer a;
    if (v.isString()) {
        if (v.toString() != q("ignore")) {
            error(where, "unknown answer \"" + str(v.toString()) + "\"");
        }
        a.kind = Answer::Kind::Ignore;
        return a;
    }
    const QJsonObject o = v.toObject();
    // "value" alone is left out of this test because it means Store below. To replace the answer
    // with a ONEVALUE, the script has to give "container" as well.
    if (o.contains(q("container")) || o.contains(q("values")) || o.contains(q("min"))) {
        a.kind = Answer::Kind::Replace;
        a.container = parseContainer(o, cap, where);
        return a;
    }
    if (o.contains(q("rc"))) {
        a.rc = static_cast<TW_UINT16>(parseName(Kind::TWRC, o[q("rc")], where));
    }
    if (o.contains(q("value"))) {
        a.kind = Answer::Kind::Store;
        // Storing a value other than the requested one is normally reported with TWRC_CHECKSTATUS.
        // An explicit "rc" overrides that, so {"value": 300, "rc": 0} stores 300 and reports
        // TWRC_SUCCESS.
        if (!o.contains(q("rc"))) {
            a.rc = TWRC_CHECKSTATUS;
        }
        a.value = makeItem(itemType, o[q("value")], where);
        return a;
    }
    if (a.rc == TWRC_SUCCESS) {
        a.kind = Answer::Kind::Normal;
        return a;
    }
    // What remains is a return code other than success. The condition code is optional and falls
    // back to TWCC_BUMMER; "cc" is not read for the other kinds.
    a.kind = Answer::Kind::Fail;
    a.cc = o.contains(q("cc")) ? static_cast<TW_UINT16>(parseName(Kind::TWCC, o[q("cc")], where))
                               : TWCC_BUMMER;
    return a;
}

// The target must be a TW_STR32, since a plain char pointer carries no size. That type has 34
// bytes, so at most 32 are copied and the last two stay zero. The fallback applies when the key is
// absent; a key that is present with empty text gives an empty string.
void copyString(char* target, const QJsonObject& o, const char* key, const char* fallback) {
    const std::string text = o.contains(q(key)) ? str(o[q(key)].toString()) : std::string(fallback);
    std::memset(target, 0, sizeof(TW_STR32));
    std::memcpy(target, text.data(), std::min<std::size_t>(text.size(), sizeof(TW_STR32) - 2));
}

// Each value taken from the script has a fallback, so an empty object still gives a complete
// identity; parseScript uses this when there is no "sources" key. Version arrays may be short: [3]
// means 3.0. Id is left at 0.
TW_IDENTITY parseIdentity(const QJsonObject& o, const std::string& where) {
    TW_IDENTITY id{};
    const QJsonArray version = o[q("version")].toArray();
    const QJsonArray protocol = o[q("protocol")].toArray();
    id.Version.MajorNum = static_cast<TW_UINT16>(version.size() > 0 ? version[0].toInt() : 1);
    id.Version.MinorNum = static_cast<TW_UINT16>(version.size() > 1 ? version[1].toInt() : 0);
    id.Version.Language = TWLG_USA;
    id.Version.Country = TWCY_USA;
    copyString(id.Version.Info, o, "info", "1.0");
    id.ProtocolMajor = static_cast<TW_UINT16>(protocol.size() > 0 ? protocol[0].toInt() : 2);
    id.ProtocolMinor = static_cast<TW_UINT16>(protocol.size() > 1 ? protocol[1].toInt() : 4);
    // Read as a double because it holds any 32-bit flag set exactly, while toInt would give 0 once
    // bit 31 is set.
    id.SupportedGroups = o.contains(q("supportedGroups"))
                             ? static_cast<TW_UINT32>(o[q("supportedGroups")].toDouble())
                             : (DG_CONTROL | DG_IMAGE | DF_DS2);
    copyString(id.Manufacturer, o, "manufacturer", "Leafrun");
    copyString(id.ProductFamily, o, "productFamily", "Virtual");
    copyString(id.ProductName, o, "productName", "Leafrun Virtual Scanner");
    (void)where;
    return id;
}

// Returns -1 for anything that is not a hex digit; callers must test for it before combining two
// digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Starts from the defaults of ImageSpec and overwrites what the script gives. The size and pixel
// type must be read before "rows", because the length of a row is computed from them.
ImageSpec parseImage(const QJsonObject& o, const std::string& where) {
    ImageSpec image;
    image.width = o[q("width")].toInt(image.width);
    image.height = o[q("height")].toInt(image.height);
    if (image.width <= 0 || image.height <= 0 || image.width > 20000 || image.height > 20000) {
        error(where, "width and height must be 1 to 20000");
    }
    if (o.contains(q("pixelType"))) {
        image.pixelType = static_cast<TW_UINT16>(parseName(Kind::TWPT, o[q("pixelType")], where));
        if (image.pixelType > TWPT_RGB) {
            error(where, "pixelType must be BW, GRAY or RGB");
        }
    }
    image.xResolution = o[q("xResolution")].toDouble(image.xResolution);
    image.yResolution = o[q("yResolution")].toDouble(image.yResolution);
    image.pattern = o.contains(q("pattern")) ? str(o[q("pattern")].toString()) : image.pattern;
    if (image.pattern != "white" && image.pattern != "black" && image.pattern != "gradient" &&
        image.pattern != "checker") {
        error(where, "unknown pattern \"" + image.pattern + "\"");
    }
    if (o.contains(q("rows"))) {
        const QJsonArray rows = o[q("rows")].toArray();
        // Rows are rounded up to whole bytes, with no padding to 4 bytes as in a DIB. A row 10
        // pixels wide takes 2 bytes (4 hex digits) at 1 bit per pixel and 30 bytes (60 digits) at
        // 24 bits.
        const std::size_t rowBytes =
            (static_cast<std::size_t>(image.width) * image.bitsPerPixel() + 7) / 8;
        // With this check and the one on the row length, image.rows ends up with exactly height *
        // rowBytes bytes, so row r starts at r * rowBytes.
        if (rows.size() != image.height) {
            error(where, "\"rows\" needs one string per image row");
        }
        for (const QJsonValue& row : rows) {
            const std::string hex = str(row.toString());
            if (hex.size() != 2 * rowBytes) {
                error(where, "each row needs " + std::to_string(2 * rowBytes) + " hex digits");
            }
            for (std::size_t i = 0; i < hex.size(); i += 2) {
                const int hi = hexDigit(hex[i]);
                const int lo = hexDigit(hex[i + 1]);
                if (hi < 0 || lo < 0) {
                    error(where, "rows must be hexadecimal");
                }
                // The first digit is the high half: "A5" gives 10 * 16 + 5 = 165.
                image.rows.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
            }
        }
        image.hasRows = true;
    }
    if (o.contains(q("count"))) {
        image.count = static_cast<TW_UINT16>(o[q("count")].toInt());
    }
    // The info values are not compared with the real width, height and pixel type, nor held to
    // their limits, so a script can make them disagree with the image.
    if (o.contains(q("infoWidth"))) {
        image.infoWidth = o[q("infoWidth")].toInt();
    }
    if (o.contains(q("infoHeight"))) {
        image.infoHeight = o[q("infoHeight")].toInt();
    }
    if (o.contains(q("infoPixelType"))) {
        image.infoPixelType =
            static_cast<TW_INT16>(parseName(Kind::TWPT, o[q("infoPixelType")], where));
    }
    image.planar = o[q("planar")].toBool(false);
    image.compression = static_cast<TW_UINT16>(o[q("compression")].toInt(TWCP_NONE));
    if (o.contains(q("imageInfo"))) {
        image.imageInfo = parseAnswer(o[q("imageInfo")], 0, TWTY_UINT16, where + ".imageInfo");
    }
    image.failures = o[q("fail")].toInt(0);
    if (o.contains(q("failCC"))) {
        image.failCondition = static_cast<TW_UINT16>(parseName(Kind::TWCC, o[q("failCC")], where));
    }
    image.cancel = o[q("cancel")].toBool(false);
    if (o.contains(q("nativeFormat"))) {
        image.nativeFormat = str(o[q("nativeFormat")].toString());
        if (image.nativeFormat != "dib" && image.nativeFormat != "tiff") {
            error(where, "nativeFormat must be \"dib\" or \"tiff\"");
        }
    }
    return image;
}

// Keeps the order of the script. The index goes into the path, so an error in the first image of
// the second batch is reported at "batches[1][0]". An entry that is not an object is parsed like
// an empty one.
std::vector<ImageSpec> parseBatch(const QJsonArray& images, const std::string& where) {
    std::vector<ImageSpec> batch;
    for (int i = 0; i < images.size(); ++i) {
        batch.push_back(parseImage(images[i].toObject(), where + "[" + std::to_string(i) + "]"));
    }
    return batch;
}

} // namespace

// Checks the syntax first, then reads the root key by key. Root keys that are not looked up here
// are ignored without an error, so a misspelt one just leaves its default in place.
Script parseScript(const std::string& json) {
    QJsonParseError parseError{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(json), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw ScriptError("JSON error at offset " + std::to_string(parseError.offset) + ": " +
                          str(parseError.errorString()));
    }
    if (!document.isObject()) {
        throw ScriptError("the script must be a JSON object");
    }
    const QJsonObject root = document.object();
    Script script;
    script.logPath = str(root[q("log")].toString());

    // An absent key and an empty array differ: without "sources" there is one default source,
    // while "sources": [] adds none.
    if (root.contains(q("sources"))) {
        const QJsonArray sources = root[q("sources")].toArray();
        for (int i = 0; i < sources.size(); ++i) {
            script.sources.push_back(
                parseIdentity(sources[i].toObject(), "sources[" + std::to_string(i) + "]"));
        }
    } else {
        script.sources.push_back(parseIdentity(QJsonObject(), "sources"));
    }

    const QJsonObject caps = root[q("capabilities")].toObject();
    for (auto it = caps.begin(); it != caps.end(); ++it) {
        const std::string where = "capabilities." + str(it.key());
        const auto id = twainnames::parse(twainnames::Kind::CAP, str(it.key()));
        if (!id) {
            error(where, "unknown capability");
        }
        const QJsonObject o = it.value().toObject();
        Capability cap;
        // Must come before the answers, which need its itemType to encode a stored "value". It
        // also makes a value mandatory: a capability that only scripts answers is still refused
        // when it has no container of its own.
        cap.initial = parseContainer(o, static_cast<TW_UINT16>(*id), where);
        const std::pair<const char*, TW_UINT16> messages[] = {
            {"get", MSG_GET}, {"getCurrent", MSG_GETCURRENT}, {"getDefault", MSG_GETDEFAULT},
            {"set", MSG_SET}, {"reset", MSG_RESET},           {"querySupport", MSG_QUERYSUPPORT}};
        // A message gets an entry in cap.answers only when its key is present, so the map tells
        // scripted messages from the rest.
        for (const auto& [key, msg] : messages) {
            if (o.contains(q(key))) {
                cap.answers[msg] = parseAnswer(o[q(key)], static_cast<TW_UINT16>(*id),
                                               cap.initial.itemType, where + "." + key);
            }
        }
        script.capabilities[static_cast<TW_UINT16>(*id)] = cap;
    }

    const QJsonObject layout = root[q("imageLayout")].toObject();
    // Without "frame" the layout is 8.5 by 11, US Letter in inches.
    const QJsonArray frame = layout.contains(q("frame")) ? layout[q("frame")].toArray()
                                                         : QJsonArray{0.0, 0.0, 8.5, 11.0};
    if (frame.size() != 4) {
        error("imageLayout.frame", "needs [left, top, right, bottom]");
    }
    script.frame.Left = twain::toFix32(frame[0].toDouble());
    script.frame.Top = twain::toFix32(frame[1].toDouble());
    script.frame.Right = twain::toFix32(frame[2].toDouble());
    script.frame.Bottom = twain::toFix32(frame[3].toDouble());
    const std::pair<const char*, TW_UINT16> layoutMessages[] = {
        {"get", MSG_GET}, {"getDefault", MSG_GETDEFAULT}, {"set", MSG_SET}, {"reset", MSG_RESET}};
    for (const auto& [key, msg] : layoutMessages) {
        if (layout.contains(q(key))) {
            script.layoutAnswers[msg] =
                parseAnswer(layout[q(key)], 0, TWTY_FRAME, std::string("imageLayout.") + key);
            // Layout answers cannot carry data of their own, so the two kinds that do are refused.
            // A "value" is encoded as a frame before this test, so a malformed one fails in
            // makeItem with its own message.
            if (script.layoutAnswers[msg].kind == Answer::Kind::Replace ||
                script.layoutAnswers[msg].kind == Answer::Kind::Store) {
                error(std::string("imageLayout.") + key, "only \"ignore\" or a failure");
            }
        }
    }

    if (root.contains(q("nativeFormat"))) {
        script.nativeFormat = str(root[q("nativeFormat")].toString());
        if (script.nativeFormat != "dib" && script.nativeFormat != "tiff") {
            error("nativeFormat", "must be \"dib\" or \"tiff\"");
        }
    }
    if (root.contains(q("fileName"))) {
        script.fileName = str(root[q("fileName")].toString());
    }
    if (root.contains(q("fileFormat"))) {
        script.fileFormat =
            static_cast<TW_UINT16>(parseName(Kind::TWFF, root[q("fileFormat")], "fileFormat"));
    }
    if (root.contains(q("xferReady"))) {
        const QString mode = root[q("xferReady")].toString();
        if (mode == q("duringEnable")) {
            script.xferReady = Script::XferReady::DuringEnable;
        } else if (mode == q("afterEnable")) {
            script.xferReady = Script::XferReady::AfterEnable;
        } else if (mode == q("never")) {
            script.xferReady = Script::XferReady::Never;
        } else {
            error("xferReady", "must be duringEnable, afterEnable or never");
        }
    }
    if (root.contains(q("closeRequest"))) {
        const QString mode = root[q("closeRequest")].toString();
        if (mode == q("never")) {
            script.closeRequest = Script::CloseRequest::Never;
        } else if (mode == q("afterBatch")) {
            script.closeRequest = Script::CloseRequest::AfterBatch;
        } else if (mode == q("onEnable")) {
            script.closeRequest = Script::CloseRequest::OnEnable;
        } else {
            error("closeRequest", "must be never, afterBatch or onEnable");
        }
    }
    if (root.contains(q("enable"))) {
        // Capability 0 stands for none here: a container in such an answer gets TWTY_UINT16 from
        // defaultItemType unless it names a type.
        script.enable = parseAnswer(root[q("enable")], 0, TWTY_UINT16, "enable");
    }
    if (root.contains(q("open"))) {
        script.open = parseAnswer(root[q("open")], 0, TWTY_UINT16, "open");
    }
    // "images" is the short form for a single batch and is not read when "batches" is present.
    // "images": [] still adds one batch, with no images in it, whereas leaving out both keys adds
    // no batch.
    if (root.contains(q("batches"))) {
        const QJsonArray batches = root[q("batches")].toArray();
        for (int i = 0; i < batches.size(); ++i) {
            script.batches.push_back(
                parseBatch(batches[i].toArray(), "batches[" + std::to_string(i) + "]"));
        }
    } else if (root.contains(q("images"))) {
        script.batches.push_back(parseBatch(root[q("images")].toArray(), "images"));
    }
    return script;
}

} // namespace leafrun::virtualsource
