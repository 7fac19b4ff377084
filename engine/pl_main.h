// The engine entry: runs one conversion job with an argument list, as the
// engine's own command line would, and reports 0 (success) or -1 (failure).
// Besides the engine's switches it takes ours: the document information and
// rotation (-wTitle=(...), -wRotate=90 and the like), and AES-256 encryption
// of the finished document (-wAESOwnerPassword=, -wAESUserPassword= and
// -wAESPermissions= with the /P value; aes_encryption.h).
#pragma once

#include <string>

int pl_main(int argc, char **argv);

namespace engine {

// Everything the engine and the libraries under it printed during the last
// pl_main call. pl_main itself prints nothing.
const std::string &last_messages();

}  // namespace engine
