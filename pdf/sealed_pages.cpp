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
    return annotation.isDictionary() &&
           annotation.getKey("/Subtype").isNameAndEquals("/Stamp") &&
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

bool DrawsOurForm(QPDFPageObjectHelper& page, QPDFObjectHandle stream) {
    static const QRegularExpression drawn(QStringLiteral(R"((/SealoraSeal\d*)\s+Do\b)"));
    QPDFObjectHandle length = stream.getDict().getKey("/Length");
    if (length.isInteger() && length.getIntValue() > qint64(MaxSealContentBytes))
        return false;
    SmallPipeline data;
    try {
        if (!stream.pipeStreamData(&data, 0, qpdf_dl_generalized, true))
            return false;
    } catch (const SmallPipeline::Full&) {
        return false;
    }
    QRegularExpressionMatchIterator matches = drawn.globalMatch(QString::fromLatin1(data.bytes));
    while (matches.hasNext())
        if (NamesOurForm(page, matches.next().captured(1).toStdString()))
            return true;
    return false;
}

} // namespace

bool CarriesOurSeal(QPDFPageObjectHelper& page) {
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
    return last.isStream() && DrawsOurForm(page, last);
}

std::vector<int> SealedPages(std::vector<QPDFPageObjectHelper>& pages) {
    std::vector<int> sealed;
    for (size_t i = 0; i < pages.size(); ++i)
        if (CarriesOurSeal(pages[i]))
            sealed.push_back(int(i) + 1);
    return sealed;
}

} // namespace sealora::pdf
