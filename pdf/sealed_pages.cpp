#include "sealed_pages.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>

#include <QByteArray>
#include <QRegularExpression>

#include <stdexcept>
#include <string>

namespace sealora::pdf {

namespace {

// The streams that draw the seals are a few hundred bytes; a longer one is
// not read.
constexpr size_t MaxSealContentBytes = 64 * 1024;
// Over a whole document no more than this is decoded, so that a file of
// very many pages costs no more than a large one; pages past it count as
// not sealed.
constexpr size_t MaxCheckedBytes = 32 * 1024 * 1024;

class SmallPipeline : public Pipeline {
public:
    struct Full {};
    SmallPipeline() : Pipeline("sealora sealed page", nullptr) {}
    void write(unsigned char const* data, size_t length) override {
        if (size_t(bytes.size()) + length > MaxSealContentBytes)
            throw Full{};
        bytes.append(reinterpret_cast<const char*>(data), qsizetype(length));
    }
    void finish() override {}
    QByteArray bytes;
};

bool IsOurStamp(QPDFObjectHandle annotation) {
    return annotation.isDictionary() && annotation.getKey("/Subtype").isNameAndEquals("/Stamp") &&
           annotation.getKey("/Name").isNameAndEquals("/SealoraSeal");
}

// The resource names of forms the page's content may draw as the seal.
bool NamesOurForm(QPDFPageObjectHelper& page, const std::string& name) {
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    if (!resources.isDictionary())
        return false;
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary())
        return false;
    QPDFObjectHandle form = xobjects.getKey(name);
    return form.isStream() && form.getDict().getKey("/Subtype").isNameAndEquals("/Form");
}

bool DrawsOurForm(QPDFPageObjectHelper& page, QPDFObjectHandle stream, size_t& budget) {
    static const QRegularExpression drawn(QStringLiteral(R"((/SealoraSeal\d*)\s+Do\b)"));
    QPDFObjectHandle length = stream.getDict().getKey("/Length");
    if (length.isInteger() && length.getIntValue() > qint64(MaxSealContentBytes))
        return false;
    if (budget < MaxSealContentBytes)
        return false;
    SmallPipeline data;
    try {
        const bool decoded = stream.pipeStreamData(&data, 0, qpdf_dl_generalized, true);
        budget -= size_t(data.bytes.size());
        if (!decoded)
            return false;
    } catch (const SmallPipeline::Full&) {
        budget -= MaxSealContentBytes;
        return false;
    }
    QRegularExpressionMatchIterator matches = drawn.globalMatch(QString::fromLatin1(data.bytes));
    while (matches.hasNext())
        if (NamesOurForm(page, matches.next().captured(1).toStdString()))
            return true;
    return false;
}

bool CarriesOurSeal(QPDFPageObjectHelper& page, size_t& budget) {
    QPDFObjectHandle object = page.getObjectHandle();
    if (!object.isDictionary())
        return false;
    QPDFObjectHandle annots = object.getKey("/Annots");
    if (annots.isArray())
        for (QPDFObjectHandle& annotation : annots.getArrayAsVector())
            if (IsOurStamp(annotation))
                return true;
    // The stamp appends the stream that draws the seals to the page's
    // content list: only that last stream is read, so that the page's own
    // content is not decoded.
    QPDFObjectHandle contents = object.getKey("/Contents");
    if (!contents.isArray() || contents.getArrayNItems() < 2)
        return false;
    QPDFObjectHandle last = contents.getArrayItem(contents.getArrayNItems() - 1);
    return last.isStream() && DrawsOurForm(page, last, budget);
}

} // namespace

bool CarriesOurSeal(QPDFPageObjectHelper& page) {
    size_t budget = MaxSealContentBytes;
    return CarriesOurSeal(page, budget);
}

std::vector<int> SealedPages(std::vector<QPDFPageObjectHelper>& pages) {
    std::vector<int> sealed;
    size_t budget = MaxCheckedBytes;
    for (size_t i = 0; i < pages.size(); ++i)
        if (CarriesOurSeal(pages[i], budget))
            sealed.push_back(int(i) + 1);
    return sealed;
}

} // namespace sealora::pdf
