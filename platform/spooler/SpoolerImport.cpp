/*
 * Does no lookup: the message is built from the requested name and kLibrary and thrown, so control
 * never returns to the caller.
 */
#include "platform/spooler/SpoolerImport.h"

#include <string>

#include "platform/system/Errors.h"

namespace platform::spooler {

void SpoolerImport::Resolve(std::string_view entryPoint) {
  throw system::EntryPointNotFoundException("Unable to find an entry point named '" +
                                            std::string(entryPoint) + "' in DLL '" +
                                            std::string(kLibrary) + "'.");
}

}  // namespace platform::spooler
