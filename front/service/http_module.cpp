// The loading of the HTTP server's module (http_server.h), and the answers
// made on this side of it.
#include "service/http_server.h"

#include "build_settings.h"
#include "reporting/run_report.h"

#include "module_path.h"

#include <dlfcn.h>

namespace xps2pdf {

std::unique_ptr<HttpServer> makeHttpServer(std::string &problem)
{
    using MakeFunction = HttpServer *(*)();
    // Kept between calls, so the module is looked up once; after a failure it is still null and
    // the next call tries again.
    static MakeFunction make = nullptr;
    if (!make) {
        std::string module = platform::moduleFolder() + kHttpModuleFromProgram;
        // RTLD_NOW resolves the module's functions at once, so a missing one is reported here and
        // not in the middle of a request.
        void *handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *error = dlerror();
            problem = "the HTTP server's module cannot be loaded (" + std::string(error ? error : module) + ")";
            return nullptr;
        }
        make = reinterpret_cast<MakeFunction>(dlsym(handle, "xps2pdf_make_http_server"));
        if (!make) {
            problem = "the HTTP server's module " + module + " has no server";
            return nullptr;
        }
    }
    return std::unique_ptr<HttpServer>(make());
}

HttpResponse jsonAnswer(int status, const std::string &reason)
{
    HttpResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", "application/json");
    // No quotes are put around the reason here, so jsonString has to supply them.
    response.body = "{\"status\": " + std::to_string(status) + ", \"reason\": " + jsonString(reason) + "}\n";
    return response;
}

}  // namespace xps2pdf
