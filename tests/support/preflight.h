// Apache PDFBox's Preflight (Debian's libpdfbox2-java), the independent
// validator of PDF/A: it knows PDF/A-1b, and says for a file whether it is
// valid and which rules it breaks, by their codes ("1.4", "7.11.2").
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct PreflightReport {
    bool valid = false;
    std::vector<std::string> errors;  // the code of each error, in the order given
    std::string output;               // all it printed
};

// Why Preflight cannot run here (Java or a library missing), or nothing.
std::optional<std::string> preflightMissing();

// Validates the file as PDF/A-1b.
PreflightReport preflight(const std::string &pdf);

}  // namespace testing_support
