// What a request may ask for: options strict where the letter switches are
// lenient, names for the answer's PDF that never carry a path, request ids,
// listen addresses and the bearer token.
#include "service/bearer_token.h"
#include "service/download_names.h"
#include "service/listen_address.h"
#include "service/request_id.h"
#include "service/request_options.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

using namespace xps2pdf;

namespace {

// Each refusal is compared as whole text, so the wording is part of what is tested. A fault in one
// option reads as its name, a colon and the reason; a rule between two options, such as fit
// without paper, stands without that prefix.
TEST(RequestOptions, ValuesOutsideTheirSetAreRefusedWithTheReason)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> options;
        std::string refusal;  // empty: taken
    };
    const Case cases[] = {
        {{{"rotate", "270"}}, ""},
        {{{"rotate", "45"}}, "rotate: '45' is not a rotation (0, 90, 180 or 270)"},
        {{{"rotate", "-90"}}, "rotate: '-90' is not a rotation (0, 90, 180 or 270)"},
        {{{"resolution", "300x150"}}, ""},
        {{{"resolution", "601"}}, "resolution: '601' is not a resolution from 72 to 600 (N or NxM)"},
        {{{"pdfa", ""}}, ""},
        {{{"pdfa", "4b"}}, "pdfa: '4b' is not a PDF/A level (1b, 2b or 3b)"},
        {{{"pages", "1-"}}, "pages: '1-' is not a page list (such as 1-3,7,10-N, N-1, odd or even)"},
        {{{"key-length", "64"}}, "key-length: '64' is not a key length (40, 128 or 256)"},
        {{{"permissions", "print,modify"}}, ""},
        {{{"permissions", "print,fly"}}, "permissions: 'print,fly' is not a list of print, copy and modify (or none, or 0 to 7)"},
        {{{"permissions", "8"}}, "permissions: '8' is not a permission code from 0 to 7"},
        {{{"gray", "yes"}}, "gray: 'yes' is not true or false"},
        {{{"user-password", ""}}, "user-password: needs a password"},
        {{{"colour", "red"}}, "colour: unknown option"},
        {{{"title", "a"}, {"title", "b"}}, "title: given twice"},
        {{{"fit", "shrink"}}, "fit goes with paper"},
        {{{"fit", "shrink"}, {"paper", "A4"}}, ""},
        {{{"pdfa", "1b"}, {"user-password", "u"}},
         "pdfa cannot be combined with encryption (owner-password, user-password, key-length, permissions): PDF/A forbids it"},
    };
    // Every row gets fresh settings, so nothing an earlier row set can make a later one pass or
    // fail. The failure label reads the first option's name, so a new row needs at least one
    // option.
    for (const Case &given : cases) {
        ConversionSettings settings;
        EXPECT_EQ(applyRequestOptions(given.options, settings), given.refusal) << given.options.front().first;
    }
}

TEST(RequestOptions, TakenOptionsFillTheirSettings)
{
    ConversionSettings settings;
    ASSERT_EQ(applyRequestOptions({{"title", "T"}, {"rotate", "90"}, {"resolution", "200"}, {"permissions", "print,copy"},
                                   {"key-length", "256"}, {"paper", "A4"}, {"gray", ""}, {"linearize", "false"}},
                                  settings),
              "");
    EXPECT_EQ(settings.title, "T");
    EXPECT_EQ(settings.rotation, 90);
    // A single number fills both axes: "200" becomes 200 by 200, while the NxM form gives each its
    // own.
    EXPECT_EQ(settings.resolutionX, 200);
    EXPECT_EQ(settings.resolutionY, 200);
    // The names combine into one code: print,copy gives 3, within the 0 to 7 that may also be
    // given as a number.
    EXPECT_EQ(settings.permissionCode, 3);
    EXPECT_EQ(settings.keyLength, 256);
    // No password is among the options, yet encryption has to be on, since key-length and
    // permissions belong to it.
    EXPECT_TRUE(settings.encrypt);
    // The bound is loose on purpose of rounding: A4 is 210 mm wide, and 210 / 25.4 * 72 is about
    // 595.3 points.
    EXPECT_GT(settings.paperWidth, 590);
    // A flag with an empty value counts as true, whereas "yes" is refused in the table above.
    EXPECT_TRUE(settings.gray);
    EXPECT_FALSE(settings.linearize);
    // Every name the help document lists is one a request may use.
    for (const std::string &name : requestOptionNames()) {
        // The value "x" may well be refused for its form; only the answer "unknown option" fails
        // here, so a listed name passes even when its value does not.
        ConversionSettings fresh;
        EXPECT_NE(applyRequestOption(name, "x", fresh), "unknown option") << name;
    }
}

TEST(DownloadNames, ThePdfNameIsTheUploadsLastPartWithoutControlCharacters)
{
    const std::pair<std::string, std::string> cases[] = {
        {"report.xps", "report.pdf"},
        {"C:\\Scans\\May.OXPS", "May.pdf"},
        {"../../etc/passwd", "passwd.pdf"},
        {"a\nb\x1b[31m.xps", "ab[31m.pdf"},
        {"", "document.pdf"},
        {"..", "document.pdf"},
        {"dir/", "document.pdf"},
        {".xps", ".xps.pdf"},
    };
    for (const auto &name : cases)
        EXPECT_EQ(pdfNameFor(name.first), name.second) << name.first;
    // The plain filename is an ASCII fallback: the two UTF-8 bytes of ë become two underscores,
    // and each quote one. The filename* form keeps the real name, with those bytes as %C3%AB.
    EXPECT_EQ(attachmentDisposition("Zoë \"x\".pdf"),
              "attachment; filename=\"Zo__ _x_.pdf\"; filename*=UTF-8''Zo%C3%AB%20%22x%22.pdf");
}

TEST(RequestId, APlainIdFromAProxyIsKeptAndOthersAreReplaced)
{
    EXPECT_EQ(requestId("abc-123_x.y"), "abc-123_x.y");
    // The last of these is made of permitted letters and fails on length alone, at 65 characters.
    for (const std::string &given : std::vector<std::string>{"", "has space", "new\nline", std::string(65, 'a')}) {
        std::string made = requestId(given);
        EXPECT_EQ(made.size(), 32u);
        EXPECT_EQ(made.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    // Two calls with the same empty input must differ, so a made id cannot be a constant or
    // derived from what was given.
    EXPECT_NE(requestId(""), requestId(""));
}

// An IPv6 address needs brackets, because in "::1:8080" the port could not be told from the
// address. Port 0 is taken, 65536 is one past the largest port, and a host name is refused.
TEST(ListenAddress, NumericAddressesWithAPortOnly)
{
    struct Case {
        std::string text;
        bool taken;
        bool ipv6;
        unsigned port;
    };
    const Case cases[] = {
        {"127.0.0.1:8080", true, false, 8080}, {"0.0.0.0:0", true, false, 0},  {"[::1]:8080", true, true, 8080},
        {"::1:8080", false, false, 0},         {"localhost:80", false, false, 0}, {"127.0.0.1", false, false, 0},
        {"127.0.0.1:65536", false, false, 0},  {"127.0.0.1:", false, false, 0}, {"[::1]:x", false, false, 0},
    };
    for (const Case &given : cases) {
        std::string problem;
        std::optional<ListenAddress> address = readListenAddress(given.text, problem);
        ASSERT_EQ(address.has_value(), given.taken) << given.text;
        if (address) {
            EXPECT_EQ(address->ipv6, given.ipv6);
            EXPECT_EQ(address->port, given.port);
        } else {
            EXPECT_FALSE(problem.empty());
        }
    }
    std::string problem;
    // The port shown is the second argument, not the 0 in the address, and the IPv6 brackets are
    // put back.
    EXPECT_EQ(serviceLocation(*readListenAddress("[::1]:0", problem), 4321), "http://[::1]:4321/");
}

// The scheme matches in either case, the token only exactly: "to", "tok2" and "Tok" all fail
// against "tok".
TEST(BearerToken, OnlyTheWholeTokenAfterTheSchemeMatches)
{
    EXPECT_TRUE(bearerTokenMatches("Bearer tok", "tok"));
    EXPECT_TRUE(bearerTokenMatches("bearer tok", "tok"));
    for (const char *header : {"", "Bearer", "Bearer ", "Bearer to", "Bearer tok2", "Bearer Tok", "Basic tok", "tok"})
        EXPECT_FALSE(bearerTokenMatches(header, "tok")) << header;
    EXPECT_TRUE(sameSecret("", ""));
    EXPECT_FALSE(sameSecret("a", ""));
    EXPECT_FALSE(sameSecret("", "a"));

    testing_support::ScratchDir scratch;
    // Only the first line counts, without the blanks and carriage return around the token.
    testing_support::writeFile(scratch / "token", "  s3cret \r\nsecond line\n");
    testing_support::writeFile(scratch / "empty", "\n");
    std::string problem;
    EXPECT_EQ(readTokenFile(scratch / "token", problem).value_or(""), "s3cret");
    EXPECT_FALSE(readTokenFile(scratch / "empty", problem));
    EXPECT_NE(problem.find("no token"), std::string::npos);
    EXPECT_FALSE(readTokenFile(scratch / "missing", problem));
}

}  // namespace
