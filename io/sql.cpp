#include "io/sql.h"

#include <dlfcn.h>

#include "io/sql_Api.h"

namespace korb {

OdbcLibrary::OdbcLibrary(const std::string& libraryName)
    : name_(libraryName), api_(std::make_unique<OdbcApi>()) {
    // RTLD_NODELETE keeps the code mapped after dlclose, so that leak checkers can still name
    // the driver manager's own allocations at exit.
    handle_ = ::dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) return;
    // Each entry point alone: a driver manager without one of them still serves the rest.
#define KORB_ODBC_BIND(name) \
    api_->name = reinterpret_cast<decltype(api_->name)>(::dlsym(handle_, #name));
    KORB_ODBC_ENTRY_POINTS(KORB_ODBC_BIND)
#undef KORB_ODBC_BIND
}

OdbcLibrary::~OdbcLibrary() {
    if (handle_) ::dlclose(handle_);
}

const OdbcLibrary& LoadODBC(const std::string& libraryName) {
    static const OdbcLibrary library(libraryName);  // opened once, freed when the program ends
    return library;
}

bool ODBCAvailable() { return LoadODBC().loaded(); }

}  // namespace korb
