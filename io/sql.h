// The ODBC driver manager, loaded at run time so that the program runs without ODBC installed.
//
// The library is opened with dlopen and its entry points are bound one by one (sql_Api.h holds
// the table of function pointers). An entry point the library lacks stays empty and the
// operations that need it do nothing; when the library itself is missing every ODBC operation of
// the program is inert. This header pulls in no ODBC header, so any unit may ask whether ODBC is
// there.
#pragma once

#include <memory>
#include <string>

namespace korb {

struct OdbcApi;  // sql_Api.h

// Name of the driver manager opened by default (unixODBC, package libodbc2).
inline constexpr const char* kOdbcLibraryName = "libodbc.so.2";

// One opened driver manager. Tests make their own with another name (a missing library gives an
// inert one); the program uses the one LoadODBC keeps.
class OdbcLibrary {
public:
    explicit OdbcLibrary(const std::string& libraryName = kOdbcLibraryName);
    ~OdbcLibrary();
    OdbcLibrary(const OdbcLibrary&) = delete;
    OdbcLibrary& operator=(const OdbcLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& libraryName() const { return name_; }
    // The bound entry points; all empty when the library is not loaded.
    const OdbcApi& api() const { return *api_; }

private:
    std::string name_;
    void* handle_ = nullptr;
    std::unique_ptr<OdbcApi> api_;
};

// The program's driver manager: opened on the first call with the name given then, and kept
// until the program ends. Later calls return the same library whatever name they pass.
const OdbcLibrary& LoadODBC(const std::string& libraryName = kOdbcLibraryName);

// Whether the program's driver manager could be loaded (loads it on the first call).
bool ODBCAvailable();

}  // namespace korb
