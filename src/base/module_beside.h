// Modules opened on first use instead of at start-up (the player's GL surface, the torrent parser,
// the engine's stream relay), looked for in the folder of the file that holds the calling code
// (the application library, the engine library, or a test program) and then in lib/ next to its
// bin/. The caller looks its own symbols up in the handle it gets.
//
//   std::string errors;
//   void *lib = openModuleBeside(reinterpret_cast<const void *>(&parser), "libqv_torrent_parser.so",
//                                {"qv_torrent_parse"}, &errors);
//   auto *parse = reinterpret_cast<Parse *>(::dlsym(lib, "qv_torrent_parse"));
//
// Plain C++ without Qt: the engine library compiles its own copy.
#pragma once

#include <initializer_list>
#include <string>

namespace qv {

// Opens fileName from dir, else from dir/../lib; a file that does not open, or a module without
// one of the symbols named in required, is passed over. Returns the handle (never closed: the
// module stays for the life of the process), or null with each place's reason added to *errors.
void *openModuleIn(const std::string &dir, const std::string &fileName, std::initializer_list<const char *> required,
                   std::string *errors = nullptr);

// The same from the folder of the file (program or shared library) that holds anchor, the address
// of a function of the caller's.
void *openModuleBeside(const void *anchor, const std::string &fileName, std::initializer_list<const char *> required,
                       std::string *errors = nullptr);

} // namespace qv
