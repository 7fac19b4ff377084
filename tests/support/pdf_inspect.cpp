#include "pdf_inspect.h"

#include <qpdf/FileInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <set>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace {

QPDFObjectHandle page(QPDF &qpdf, int index)
{
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(qpdf).getAllPages();
    if (index < 0 || index >= static_cast<int>(pages.size()))
        throw std::out_of_range("no such page");
    return pages[index].getObjectHandle();
}

int componentsOf(QPDFObjectHandle colourSpace)
{
    if (colourSpace.isName()) {
        std::string name = colourSpace.getName();
        if (name == "/DeviceGray")
            return 1;
        if (name == "/DeviceRGB")
            return 3;
        if (name == "/DeviceCMYK")
            return 4;
    } else if (colourSpace.isArray() && colourSpace.getArrayNItems() >= 2) {
        std::string family = colourSpace.getArrayItem(0).getName();
        if (family == "/ICCBased")
            return colourSpace.getArrayItem(1).getDict().getKey("/N").getIntValueAsInt();
        if (family == "/Indexed")
            return 1;
        if (family == "/CalRGB" || family == "/Lab")
            return 3;
        if (family == "/CalGray")
            return 1;
    }
    return 0;
}

PdfImage readImage(QPDFObjectHandle stream, bool inSoftMask)
{
    QPDFObjectHandle dict = stream.getDict();
    PdfImage image;
    image.width = dict.getKey("/Width").getIntValueAsInt();
    image.height = dict.getKey("/Height").getIntValueAsInt();
    QPDFObjectHandle bits = dict.getKey("/BitsPerComponent");
    image.bitsPerComponent = bits.isInteger() ? bits.getIntValueAsInt() : 1;
    image.components = componentsOf(dict.getKey("/ColorSpace"));
    image.inSoftMask = inSoftMask;
    std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_all);
    image.pixels.assign(reinterpret_cast<char *>(data->getBuffer()), data->getSize());
    QPDFObjectHandle mask = dict.getKey("/SMask");
    if (mask.isStream()) {
        image.hasSoftMask = true;
        std::shared_ptr<Buffer> maskData = mask.getStreamData(qpdf_dl_all);
        image.softMaskPixels.assign(reinterpret_cast<char *>(maskData->getBuffer()),
                                    maskData->getSize());
    }
    return image;
}

// Collects the images drawn by a content holder (a page, a form, a tiling
// pattern or a soft mask's group), inline images included, and those of the
// holders it uses; each holder once.
void collectImages(QPDFObjectHandle holder, bool inSoftMask, std::vector<PdfImage> &images,
                   std::set<QPDFObjGen> &seen)
{
    if (!seen.insert(holder.getObjGen()).second)
        return;
    QPDFPageObjectHelper(holder).externalizeInlineImages(0, true);
    QPDFObjectHandle resources =
        holder.isStream() ? holder.getDict().getKey("/Resources") : holder.getKey("/Resources");
    if (!resources.isDictionary())
        return;

    // Soft masks first: their groups may be listed among the forms too.
    QPDFObjectHandle states = resources.getKey("/ExtGState");
    if (states.isDictionary()) {
        for (const std::string &key : states.getKeys()) {
            QPDFObjectHandle mask = states.getKey(key).getKey("/SMask");
            if (mask.isDictionary() && mask.getKey("/G").isStream())
                collectImages(mask.getKey("/G"), true, images, seen);
        }
    }
    QPDFObjectHandle objects = resources.getKey("/XObject");
    if (objects.isDictionary()) {
        for (const std::string &key : objects.getKeys()) {
            QPDFObjectHandle object = objects.getKey(key);
            if (!object.isStream())
                continue;
            if (object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) {
                if (seen.insert(object.getObjGen()).second)
                    images.push_back(readImage(object, inSoftMask));
            } else {
                collectImages(object, inSoftMask, images, seen);
            }
        }
    }
    QPDFObjectHandle patterns = resources.getKey("/Pattern");
    if (patterns.isDictionary()) {
        for (const std::string &key : patterns.getKeys()) {
            QPDFObjectHandle pattern = patterns.getKey(key);
            if (pattern.isStream())  // tiling patterns hold content
                collectImages(pattern, inSoftMask, images, seen);
        }
    }
}

// Counts the content operators of a page.
class OperatorCounter : public QPDFObjectHandle::ParserCallbacks {
public:
    void handleObject(QPDFObjectHandle object) override
    {
        if (object.isOperator())
            ++counts[object.getOperatorValue()];
    }
    void handleEOF() override {}
    std::map<std::string, int> counts;
};

std::map<std::string, int> countOperators(QPDF &qpdf, int pageIndex)
{
    OperatorCounter counter;
    QPDFPageObjectHelper(page(qpdf, pageIndex)).parseContents(&counter);
    return counter.counts;
}

}  // namespace

PdfDocument::PdfDocument(const std::string &path, const std::string &password)
    : path_(path), qpdf_(std::make_unique<QPDF>())
{
    qpdf_->setSuppressWarnings(true);
    qpdf_->processFile(path.c_str(), password.empty() ? nullptr : password.c_str());
}

PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount()
{
    return static_cast<int>(QPDFPageDocumentHelper(*qpdf_).getAllPages().size());
}

std::map<std::string, std::string> PdfDocument::info()
{
    std::map<std::string, std::string> values;
    QPDFObjectHandle info = qpdf_->getTrailer().getKey("/Info");
    if (!info.isDictionary())
        return values;
    for (const std::string &key : info.getKeys()) {
        QPDFObjectHandle value = info.getKey(key);
        values[key] = value.isString() ? value.getUTF8Value() : value.unparse();
    }
    return values;
}

std::vector<std::string> PdfDocument::infoKeysInFileOrder()
{
    QPDFObjGen id = qpdf_->getTrailer().getKey("/Info").getObjGen();
    std::map<QPDFObjGen, QPDFXRefEntry> xref = qpdf_->getXRefTable();
    auto entry = xref.find(id);
    if (entry == xref.end() || entry->second.getType() != 1)
        throw std::runtime_error("the document information is not a plain object");

    auto input = std::make_shared<FileInputSource>(path_.c_str());
    input->seek(entry->second.getOffset(), SEEK_SET);
    QPDFTokenizer tokenizer;
    std::vector<std::string> keys;
    int depth = 0;
    bool expectKey = false;
    for (;;) {
        QPDFTokenizer::Token token = tokenizer.readToken(input, path_);
        switch (token.getType()) {
        case QPDFTokenizer::tt_dict_open:
        case QPDFTokenizer::tt_array_open:
            ++depth;
            expectKey = depth == 1 && token.getType() == QPDFTokenizer::tt_dict_open;
            continue;
        case QPDFTokenizer::tt_dict_close:
        case QPDFTokenizer::tt_array_close:
            if (--depth == 0)
                return keys;
            expectKey = depth == 1;
            continue;
        case QPDFTokenizer::tt_eof:
        case QPDFTokenizer::tt_bad:
            throw std::runtime_error("unreadable document information");
        default:
            break;
        }
        if (depth != 1)
            continue;
        if (expectKey && token.getType() == QPDFTokenizer::tt_name)
            keys.push_back(token.getValue());
        expectKey = !expectKey;
    }
}

std::optional<long long> PdfDocument::pageRotation(int pageIndex)
{
    QPDFObjectHandle rotate = page(*qpdf_, pageIndex).getKey("/Rotate");
    if (!rotate.isInteger())
        return std::nullopt;
    return rotate.getIntValue();
}

bool PdfDocument::pageTreeRootHasRotate()
{
    return qpdf_->getRoot().getKey("/Pages").hasKey("/Rotate");
}

bool PdfDocument::hasMetadataStream()
{
    return qpdf_->getRoot().hasKey("/Metadata");
}

PdfEncryption PdfDocument::encryption()
{
    PdfEncryption result;
    QPDFObjectHandle encrypt = qpdf_->getTrailer().getKey("/Encrypt");
    if (!encrypt.isDictionary())
        return result;
    result.encrypted = true;
    result.revision = encrypt.getKey("/R").getIntValueAsInt();
    QPDFObjectHandle length = encrypt.getKey("/Length");
    result.keyLength = length.isInteger() ? length.getIntValueAsInt() : 40;
    result.permissions = encrypt.getKey("/P").getIntValue();
    result.ownerPasswordMatched = qpdf_->ownerPasswordMatched();
    result.userPasswordMatched = qpdf_->userPasswordMatched();
    return result;
}

std::vector<PdfImage> PdfDocument::images(int pageIndex)
{
    std::vector<PdfImage> images;
    std::set<QPDFObjGen> seen;
    collectImages(page(*qpdf_, pageIndex), false, images, seen);
    return images;
}

std::map<int, int> PdfDocument::patternTypes(int pageIndex)
{
    std::map<int, int> counts;
    QPDFObjectHandle patterns = page(*qpdf_, pageIndex).getKey("/Resources").getKey("/Pattern");
    if (!patterns.isDictionary())
        return counts;
    for (const std::string &key : patterns.getKeys()) {
        QPDFObjectHandle pattern = patterns.getKey(key);
        QPDFObjectHandle dict = pattern.isStream() ? pattern.getDict() : pattern;
        ++counts[dict.getKey("/PatternType").getIntValueAsInt()];
    }
    return counts;
}

bool PdfDocument::pageHasText(int pageIndex)
{
    std::map<std::string, int> counts = countOperators(*qpdf_, pageIndex);
    return counts["Tf"] > 0 && (counts["Tj"] + counts["TJ"] + counts["'"] + counts["\""]) > 0;
}

bool PdfDocument::pageHasVectorPaths(int pageIndex)
{
    std::map<std::string, int> counts = countOperators(*qpdf_, pageIndex);
    return counts["re"] + counts["l"] + counts["c"] > 0 &&
           counts["f"] + counts["f*"] + counts["S"] + counts["B"] + counts["b"] > 0;
}

bool pdfCheckPasses(const std::string &path, std::string *report)
{
    std::ostringstream out;
    std::ostringstream err;
    QPDFJob job;
    auto logger = QPDFLogger::create();
    logger->setOutputStreams(&out, &err);
    job.setLogger(logger);
    try {
        job.initializeFromArgv(std::vector<const char *>{"qpdf", "--check", path.c_str(), nullptr}.data());
        job.run();
    } catch (std::exception &error) {
        err << error.what();
        if (report != nullptr)
            *report = out.str() + err.str();
        return false;
    }
    if (report != nullptr)
        *report = out.str() + err.str();
    return job.getExitCode() == 0;
}

}  // namespace testing_support
