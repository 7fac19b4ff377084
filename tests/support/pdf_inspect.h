// Reads PDF files through libqpdf for tests.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPDF;

namespace testing_support {

struct PdfEncryption {
    bool encrypted = false;
    int revision = 0;
    int keyLength = 0;      // bits
    bool aes256 = false;    // streams and strings encrypted with AES-256 (AESV3)
    long long permissions = 0;  // the /P value as written
    bool ownerPasswordMatched = false;
    bool userPasswordMatched = false;
};

struct PdfImage {
    int width = 0;
    int height = 0;
    int bitsPerComponent = 0;
    int components = 0;      // of its colour space
    std::string pixels;       // decoded samples
    std::string palette;      // the colour table of an /Indexed colour space
    std::string filter;       // the stream's compression, such as "/DCTDecode"
    std::string rawData;      // the stream's data as stored
    bool hasSoftMask = false;  // an /SMask of the image itself
    std::string softMaskPixels;
    bool inSoftMask = false;   // drawn inside a soft mask (an alpha channel)
    // The size the image is drawn at on the page, in points, when the page
    // or a form draws it (0 when it is only drawn through a pattern).
    double placedWidth = 0;
    double placedHeight = 0;
};

// A PDF transformation matrix [a b c d e f].
struct PdfMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // This matrix applied first, then outer.
    PdfMatrix then(const PdfMatrix &outer) const;
};

// The matrix of six numbers, in the order PDF writes them.
PdfMatrix pdfMatrixOf(const std::vector<double> &six);

// An image's samples in its colour space's base: the indices of an /Indexed
// space (rows of 1, 2, 4 or 8 bits an index) looked up in its table of RGB
// entries, other images' samples as they are.
std::string colourSamples(const PdfImage &image);

// One bookmark of the outline, in the order a reader lists them.
struct PdfBookmark {
    std::string title;          // decoded into UTF-8
    int depth = 0;              // 0 for the top level
    int pageIndex = -1;         // the destination page, -1 without one
    std::optional<double> top;  // the destination's top, when it has one
};

// A link annotation of a page.
struct PdfLink {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // its /Rect, normalised
    std::string actionType;                 // "/URI", "/GoTo", ... or empty for a /Dest
    std::string uri;                        // of a URI action
    int pageIndex = -1;                     // the destination page of an internal link
    std::optional<double> top;
    bool borderVisible = true;  // false for a /Border with zero width
};

class PdfDocument {
public:
    explicit PdfDocument(const std::string &path, const std::string &password = "");
    ~PdfDocument();

    int pageCount();

    // The document information: key ("/Title") to text, decoded from
    // PDFDocEncoding or UTF-16 into UTF-8.
    std::map<std::string, std::string> info();
    // The keys of the document information dictionary as they stand in the file.
    std::vector<std::string> infoKeysInFileOrder();

    // The /Rotate entry of a page's own dictionary, when it has one.
    std::optional<long long> pageRotation(int pageIndex);
    bool pageTreeRootHasRotate();

    bool hasMetadataStream();

    std::vector<PdfBookmark> bookmarks();
    // Every annotation's /Subtype on a page, and its link annotations.
    std::vector<std::string> annotationTypes(int pageIndex);
    std::vector<PdfLink> links(int pageIndex);
    PdfEncryption encryption();

    // Images drawn on a page, directly or through the forms, patterns and
    // soft masks it uses; inline images included.
    std::vector<PdfImage> images(int pageIndex);
    // How many soft masks (ExtGState /SMask dictionaries) the page and the
    // forms it draws use.
    int softMaskCount(int pageIndex);
    // How many patterns of each type (1 tiling, 2 shading) the page names.
    std::map<int, int> patternTypes(int pageIndex);
    // The numeric operands of every fill-colour operator (rg, g, k, sc, scn)
    // of a page's own content, in order.
    std::vector<std::vector<double>> fillColours(int pageIndex);
    // True when the page shows text with a font (text operators in its content).
    bool pageHasText(int pageIndex);
    // The text a reader copies from a page: every string its content shows,
    // in order, each code turned into characters through its font's
    // /ToUnicode map (U+FFFD for a code the map lacks), in UTF-8.
    std::string pageText(int pageIndex);
    // True when the page's content holds path-painting operators.
    bool pageHasVectorPaths(int pageIndex);
    // The page's content streams, decoded and joined.
    std::string pageContents(int pageIndex);
    // How often each operator occurs in the page's content.
    std::map<std::string, int> operatorCounts(int pageIndex);

    QPDF &qpdf() { return *qpdf_; }

private:
    std::string path_;
    std::unique_ptr<QPDF> qpdf_;
};

// Every object of the file with its stream data, as text, in object number
// order, leaving out what differs between two writes of the same document:
// the dates of the document information, the trailer's /ID and the
// cross-reference and object streams (whose compressed bytes change with
// them). Two conversions of one document give the same text.
std::string contentWithoutDatesAndIds(const std::string &path);

// What "qpdf --check" says: true when the file has no errors or warnings.
bool pdfCheckPasses(const std::string &path, std::string *report = nullptr);

}  // namespace testing_support
