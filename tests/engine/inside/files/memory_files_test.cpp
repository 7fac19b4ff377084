// The writer's temporary files are kept in memory while they are small and
// move into a scratch file once they grow past the limit. Wherever a file
// moves (at its first byte, part way through the document, or never), the
// document is the same, and no scratch file is left.
#include "engine_test_support.h"

#include "images.h"
#include "pdf_inspect.h"
#include "files/files.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace testing_support;
using namespace engine_test;

namespace {

namespace fs = std::filesystem;

// TMPDIR set for the life of the object, the memory limit put back after.
class ScratchSettings {
  public:
    explicit ScratchSettings(const std::string &folder) : tmpdir_("TMPDIR", folder) {}
    ~ScratchSettings() { xps2pdf_set_scratch_memory_limit(std::size_t(4) << 20); }

  private:
    EnvironmentGuard tmpdir_;
};

// Pages whose objects and streams fill every temporary file of the writer:
// images (streams set aside), gradients (patterns and functions) and shapes.
XpsPackage busyDocument()
{
    XpsPackage package;
    std::string photo = package.addResource("photo.png", encodePng(Bitmap::pattern(300, 200, 3)));
    std::string logo = package.addResource("logo.png", encodePng(Bitmap::pattern(64, 48, 4)));
    for (int page = 0; page < 6; ++page) {
        std::string markup = imageRectangle(photo, 300, 200, 40, 40 + page * 10, 400, 260) +
                             imageRectangle(logo, 64, 48, 500, 600, 120, 90) +
                             linearGradientRectangle(60, 700, 300, 120) +
                             filledRectangle(100 + page * 20, 400, 200, 150);
        package.addPage(markup);
    }
    return package;
}

TEST(WriterTemporaryFiles, TheDocumentIsTheSameWhereverTheFilesMove)
{
    ScratchDir scratch;
    std::string temporaries = scratch / "tmp";
    fs::create_directory(temporaries);
    ScratchSettings settings(temporaries);
    std::string input = scratch / "busy.xps";
    busyDocument().write(input);

    std::string inMemory;
    // 0: every file moves at its first byte; 1 000 and 20 000: the offsets
    // stay in memory while the streams move part way; 64 MiB: none moves.
    for (std::size_t limit : {std::size_t(64) << 20, std::size_t(0), std::size_t(1000),
                              std::size_t(20000)}) {
        SCOPED_TRACE(limit);
        xps2pdf_set_scratch_memory_limit(limit);
        std::string output = scratch / ("busy-" + std::to_string(limit) + ".pdf");
        ASSERT_EQ(runEngine(pdfSwitches(output) + std::vector<std::string>{input}), 0)
            << engine::last_messages();
        std::string report;
        EXPECT_TRUE(pdfCheckPasses(output, &report)) << report;
        std::string content = contentWithoutDatesAndIds(output);
        if (inMemory.empty())
            inMemory = content;
        else
            EXPECT_EQ(content, inMemory);
        EXPECT_TRUE(fs::is_empty(temporaries)) << "a scratch file was left";
    }
}

// A file that has to move where no scratch file can be made fails the
// document rather than leaving it short; a document whose files stay small
// needs no scratch file at all.
TEST(WriterTemporaryFiles, AFileThatCannotMoveFailsTheDocument)
{
    ScratchDir scratch;
    ScratchSettings settings(scratch / "missing");
    std::string input = scratch / "busy.xps";
    busyDocument().write(input);

    xps2pdf_set_scratch_memory_limit(1000);
    EXPECT_NE(runEngine(pdfSwitches(scratch / "moved.pdf") + std::vector<std::string>{input}), 0);

    xps2pdf_set_scratch_memory_limit(std::size_t(64) << 20);
    std::string kept = scratch / "kept.pdf";
    ASSERT_EQ(runEngine(pdfSwitches(kept) + std::vector<std::string>{input}), 0)
        << engine::last_messages();
    EXPECT_TRUE(pdfCheckPasses(kept));
}

}  // namespace
