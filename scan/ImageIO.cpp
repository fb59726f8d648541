#include "scan/ImageIO.h"

#include "platform/image/PageList.h"

#include <stdexcept>

namespace leafrun {

ImageIO::ImageIO(QObject* parent)
    : QObject(parent), m_twain(std::make_unique<TIETWainParams>(this, true)) {}

ImageIO::~ImageIO() = default;

TIOParamsVals& ImageIO::Params(int index) {
    if (m_pages == nullptr)
        throw std::logic_error("The image IO is not attached to a page list");
    return m_pages->params(index);
}

int FullImageList::appendImage(TIEBitmap image, TIOParamsVals params) {
    m_images.push_back(Entry{std::move(image), std::move(params)});
    return imageCount() - 1;
}

void FullImageList::deleteImage(int index) {
    if (index < 0 || index >= imageCount())
        return;
    m_images.erase(m_images.begin() + index);
}

} // namespace leafrun
